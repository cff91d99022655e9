#!/usr/bin/env bash
# The Debian package, checked as a user gets it: built with CPack from the
# build (configured and built first where it is not), checked by lintian,
# installed into this machine with apt-get, run from PATH, set up from the
# menu on a display (also by a user made for the test), and removed again.
#   scripts/desktop_package.sh [BUILD_DIR]   (default build/; run as root)
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD

bash scripts/deps.sh
build=${1:-build}
cmake -S . -B "$build"
cmake --build "$build" -j"$(nproc)"
build=$(cd "$build" && pwd)
rm -f "$build"/quilmera_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/quilmera_*.deb)

echo "== lintian $(basename "$deb")"
# quilmera-archiver holds the name sensible-browser only in its list of
# dispatchers that are never taken for the archive manager; it never runs it,
# so the package needs no sensible-utils.
lintian --fail-on error --display-level '>=warning' \
  --suppress-tags missing-depends-on-sensible-utils "$deb" || {
  echo "lintian: errors in the package" >&2
  exit 1
}
echo "lintian: no errors"

if [ "$(id -u)" -ne 0 ]; then
  echo "Not root: the package is built and checked, but not installed." >&2
  exit 0
fi

# One installation on this machine at a time, whoever runs this.
exec 9>/tmp/quilmera-package.lock
flock 9
work=$(mktemp -d)
export DEBIAN_FRONTEND=noninteractive
apt=(apt-get -y -q -o DPkg::Lock::Timeout=600)
# A failed check still takes the package off the machine.
installed=no
cleanup() {
  if [ "$installed" = yes ]; then
    "${apt[@]}" purge quilmera >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== apt-get install $deb"
installed=yes
"${apt[@]}" install "$deb"
dpkg -L quilmera >"$work/files"
[ "$(command -v Quilmera)" = /usr/bin/Quilmera ] || { echo "Quilmera is not on PATH" >&2; exit 1; }

mkdir -p "$work/home"
export HOME=$work/home  # the saved-archives folder's default is in the home folder
XDG_DATA_HOME=$work/data Quilmera -uninstall
echo "Quilmera -uninstall from PATH: exit status 0"
desktop-file-validate /usr/share/applications/quilmera.desktop
echo "desktop-file-validate: quilmera.desktop is valid"
grep -q 'quilmera\.desktop' /usr/share/applications/mimeinfo.cache
echo "the desktop's type index lists quilmera.desktop"
# The installed program finds its window module in ../lib/quilmera: loaded,
# it fails only on the display that is not there.
status=0
XDG_DATA_HOME=$work/data DISPLAY=:9999 Quilmera /nonexistent/a.zip </dev/null 2>"$work/err" || status=$?
if [ "$status" -ne 1 ] || ! grep -q 'cannot open the display' "$work/err"; then
  echo "the installed program did not load its window module (status $status):" >&2
  cat "$work/err" >&2
  exit 1
fi
echo "the installed program loads its window module from /usr/lib/quilmera"
man -w Quilmera quilmera-reg quilmera-archiver >/dev/null
# The installed desktop entry at work: with quilmera.desktop the default for
# zip files, xdg-open hands a download to the installed program, which saves
# it under the name from the URL kept with it (no archiver is registered, so
# it says so and exits 2).
mkdir -p "$work/config" "$work/dl"
printf 'PK\005\006%018d' 0 | tr 0 '\000' >"$work/dl/tmp9a7"
setfattr -n user.xdg.origin.url -v 'https://example.org/pub/pkg-kit.zip?ref=ci' "$work/dl/tmp9a7"
(
  export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config WAYLAND_DISPLAY=none
  unset DISPLAY XDG_CURRENT_DESKTOP DESKTOP_SESSION
  xdg-mime default quilmera.desktop application/zip
  xdg-open "$work/dl/tmp9a7" </dev/null 2>"$work/err" || true
)
if [ ! -f "$HOME/Downloads/Archives/pkg-kit.zip" ] || [ -e "$work/dl/tmp9a7" ]; then
  echo "xdg-open did not hand the download to the installed Quilmera:" >&2
  cat "$work/err" >&2
  exit 1
fi
echo "xdg-open handed a download to the installed Quilmera: saved as ~/Downloads/Archives/pkg-kit.zip"

# The setup from the menu on a display, and the roads it opens; the message
# it ends with is the picture in docs/.
status=0
bash "$source/tests/desktop/menu_setup_test.sh" "$build/bin" "$build/linux-setup.png" || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 77 ] || exit 1
# The same package as a new user of this machine meets it: archives where
# the user keeps them open there, downloads at risk are saved first.
status=0
bash "$source/tests/desktop/installed_desktop_test.sh" "$build/installed-setup.png" || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 77 ] || exit 1

echo "== apt-get remove quilmera"
"${apt[@]}" remove quilmera
installed=no
if dpkg-query -W -f='${Status}' quilmera 2>/dev/null | grep -q 'ok installed'; then
  echo "quilmera is still installed" >&2
  exit 1
fi
while read -r path; do
  if [ -f "$path" ] || [ -L "$path" ]; then
    echo "left behind after removal: $path" >&2
    exit 1
  fi
done <"$work/files"
echo "removed cleanly"
# CPack's ldconfig call (for the module under /usr/lib) gives the package a
# postrm, so dpkg keeps its record until it is purged; no file is left.
dpkg --purge quilmera >/dev/null
