#!/usr/bin/env bash
# The 32-bit Quilmera.exe (build-win32) and its Quilmera-Setup.exe under
# Debian's 32-bit Wine, run by qemu-i386 since this kernel gives programs no
# 32-bit code segment, with Wine set to Windows 95, NT 4.0 and XP in turn: in
# a 32-bit prefix made for each version, the end-to-end checks of
# tests/windows/e2e.sh and the installer's of tests/windows/installer_test.sh.
# Not part of scripts/test-windows.sh's default run: it takes long.
#   scripts/test-windows32.sh [VERSION...]   win95 nt40 winxp when none is named
# QUILMERA_WIN32_CHECKS="e2e installer" (the default) chooses the checks;
# QUILMERA_BUILD_WIN32 (build-win32) the build folder they take.
#
# The machine's own binfmt_misc is left alone: the script goes on in a user
# and mount namespace of its own, where a private binfmt_misc hands i386 ELF
# files to qemu-i386. The wineserver is the native 64-bit one, which serves
# 32-bit clients of the same Wine; it stays up between the checks' calls (its
# persistence delay) and is killed when a version is done. WINE is
# tests/windows/wine_exit_code.sh, whose exit status is the Windows exit code.
set -euo pipefail
cd "$(dirname "$0")/.."
versions=("$@")
[ ${#versions[@]} = 0 ] && versions=(win95 nt40 winxp)
for version in "${versions[@]}"; do
  case $version in
    win95 | nt40 | winxp) ;;
    *)
      echo "test-windows32.sh: unknown version $version (win95, nt40 or winxp)" >&2
      exit 2
      ;;
  esac
done
build32=${QUILMERA_BUILD_WIN32:-build-win32}
checks=${QUILMERA_WIN32_CHECKS:-e2e installer}
clock() { date +%s; }
took() { echo "time: $1 $(($(clock) - $2)) s"; }

if [ "${QUILMERA_WIN32_NAMESPACE:-}" != 1 ]; then
  start=$(clock)
  bash scripts/deps.sh --windows
  bash scripts/deps.sh --windows32
  took "packages" "$start"
  start=$(clock)
  # The 32-bit program, its setup and the helpers of the checks (32-bit too);
  # e2e.sh compares against the Linux build, made here once for every version.
  cmake -S . -B "$build32" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
    -DQUILMERA_BENCH=OFF -DQUILMERA_WINE_HELPERS=ON >/dev/null
  cmake --build "$build32" -j"$(nproc)" --target Quilmera quilmera_import_check kestro_stand_in \
    read_only_key dialog_probe exit_status
  bash scripts/installer.sh "$build32"
  cmake -S . -B build -DQUILMERA_BENCH=OFF >/dev/null
  cmake --build build -j"$(nproc)" --target Quilmera quilmera-reg quilmera_gui >/dev/null
  took "build" "$start"
  QUILMERA_WIN32_NAMESPACE=1 exec unshare --user --map-root-user --mount --fork -- bash "$0" "${versions[@]}"
fi

# --- in the namespace: i386 ELF files to qemu-i386 ------------------------------
# F: the interpreter is opened now, so it serves in every mount namespace.
mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386:F' \
  >/proc/sys/fs/binfmt_misc/register

run=$(mktemp -d /tmp/quilmera-wine32.XXXXXX)
export WINE32=/usr/lib/wine/wine WINESERVER=/usr/lib/wine/wineserver64
export WINE=$PWD/tests/windows/wine_exit_code.sh QUILMERA_EXIT_STATUS=$PWD/$build32/tests/exit_status.exe
export TMPDIR=$run WINEARCH=win32 WINEDEBUG=-all LC_ALL=C.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  if [ -n "${WINEPREFIX:-}" ]; then
    "$WINESERVER" -k 2>/dev/null || true
  fi
  rm -rf "$run"
}
trap cleanup EXIT

# What GetVersionEx answers under each setting, as cmd's "ver" prints it
# (Windows 95: build 950 with the version in the high word).
declare -A reported=([win95]=4.0.67109814 [nt40]=4.0.1381 [winxp]=5.1.2600)

# A new prefix, set to VERSION. wineboot has been seen to hang with
# services.exe spinning: a run that has not ended in its time is killed and
# the prefix made again, three times at most.
make_prefix() {  # version
  local version=$1 try answer
  for try in 1 2 3; do
    export WINEPREFIX=$run/$version
    rm -rf "$WINEPREFIX"
    # Wine's own status may be 137 after a good run: the prefix is judged by
    # the version Windows programs are then told. A wineboot that does not
    # end leaves services.exe behind, which only the server's end stops.
    local status=0
    timeout 240 "$WINE32" wineboot -i >/dev/null 2>&1 || status=$?
    if [ $status = 124 ]; then
      echo "wineboot for $version, try $try: no end in 240 s" >&2
      "$WINESERVER" -k 2>/dev/null || true
      continue
    fi
    timeout 120 "$WINE" winecfg /v "$version" >/dev/null 2>&1 || true
    answer=$(timeout 120 "$WINE" cmd /c ver 2>/dev/null | tr -d '\r' | sed -n 's/^Microsoft Windows //p' || true)
    if [ "$answer" = "${reported[$version]}" ]; then
      return 0
    fi
    echo "wineboot for $version, try $try: the prefix answers '${answer:-nothing}', not ${reported[$version]}" >&2
    "$WINESERVER" -k 2>/dev/null || true
  done
  return 1
}

failed=0
for version in "${versions[@]}"; do
  echo "== Windows $version"
  start=$(clock)
  if ! make_prefix "$version"; then
    echo "FAILED: no Wine prefix for $version after three tries" >&2
    failed=1
    continue
  fi
  took "wineboot $version" "$start"
  start=$(clock)
  if [[ " $checks " == *" e2e "* ]] && ! bash tests/windows/e2e.sh "$build32"; then
    echo "FAILED: end-to-end checks under 32-bit Wine, $version" >&2
    failed=1
  fi
  took "e2e $version" "$start"
  start=$(clock)
  if [[ " $checks " == *" installer "* ]] &&
    ! bash tests/windows/installer_test.sh "$build32/Quilmera-Setup.exe" "$build32/tests/read_only_key.exe"; then
    echo "FAILED: the installer's checks under 32-bit Wine, $version" >&2
    failed=1
  fi
  took "installer $version" "$start"
  "$WINESERVER" -k 2>/dev/null || true
done
exit $failed
