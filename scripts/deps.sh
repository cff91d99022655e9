#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need
# (with --windows, those of the Windows build and its tests instead; with
# --windows32, those that run the 32-bit build under emulation).
# As root it installs what is missing; otherwise it prints the command to run.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3
  # The registry tests make a code page 1252 locale of their own with localedef.
  locales
  libfltk1.3-dev libarchive-dev
  xvfb xauth xdotool x11-utils x11-apps imagemagick fonts-liberation2
  hyperfine time tmux
  # The -uninstall test reads its system calls; the benchmarks count them.
  strace
  clang libclang-rt-14-dev
  # The desktop: the archive-manager bridge, the package and its checks, and
  # the real download tools and openers of the end-to-end test.
  libglib2.0-dev zlib1g-dev libglib2.0-bin shared-mime-info file xdg-utils desktop-file-utils
  lintian curl wget attr python3 dbus-daemon
  # Real browsers: one hands a download over from its temporary folder, the
  # other opens a finished one through xdg-open.
  firefox-esr chromium
  # File systems in user space for the move's tests: bindfs, and FAT through
  # fusefat (an image made with mkfs.fat).
  fuse3 bindfs fusefat dosfstools
)

# The Windows build and its tests under Wine (scripts/test-windows.sh) need
# more; they are asked for with --windows, so the plain build stays quick.
if [ "${1:-}" = "--windows" ]; then
  packages=(
    cmake googletest
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64
    xvfb xauth xdotool x11-utils imagemagick
    # The 32-bit program and its installer.
    g++-mingw-w64-i686-win32 binutils-mingw-w64-i686 nsis
  )
fi
# The 32-bit program under 32-bit Wine (scripts/test-windows32.sh): Debian's
# i386 Wine run by qemu-i386, since this kernel gives programs no 32-bit code
# segment. Without the preloader Wine's loader never starts under qemu.
if [ "${1:-}" = "--windows32" ]; then
  packages=(qemu-user wine32:i386 wine32-preloader:i386 xvfb xauth xdotool x11-utils)
  if [ "$(id -u)" -eq 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386  # the update below then lists i386 too
  fi
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "These Debian packages are missing: ${missing[*]}" >&2
  echo "Install them as root with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "Installing Debian packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
