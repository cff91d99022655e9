#!/usr/bin/env bash
# Builds Quilmera.exe and its tests with MinGW-w64 in build-win/ and runs them
# under Wine, in a Wine prefix made for the run and removed after it: first
# every test program (the behaviour tests against the fakes and the Windows
# backend against the system), then the end-to-end checks of
# tests/windows/e2e.sh (Wine's own reg.exe, the setup dialog on Xvfb) and
# the installer's (tests/windows/installer_test.sh). It also builds the
# 32-bit program and build-win32/Quilmera-Setup.exe.
#   scripts/test-windows.sh               build, test, check
#   scripts/test-windows.sh --screenshot  also write docs/setup-dialog-wine.png and
#                                         docs/installer-wine.png
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh --windows

build=build-win
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DQUILMERA_BENCH=OFF
cmake --build "$build" -j"$(nproc)"
# The 32-bit program (its imports checked against what Windows 95 and NT 4.0
# have as it is linked) and Quilmera-Setup.exe around it. This Wine runs no
# 32-bit program: the installer's checks below run the same NSIS script built
# around the 64-bit program.
build32=build-win32
cmake -S . -B "$build32" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
  -DQUILMERA_BENCH=OFF -DQUILMERA_TESTS=OFF
cmake --build "$build32" -j"$(nproc)"
bash scripts/installer.sh "$build32"
bash scripts/installer.sh "$build" amd64-unicode

export WINE=${WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
export WINESERVER=${WINESERVER:-$(command -v wineserver || echo /usr/lib/wine/wineserver64)}
WINEPREFIX=$(mktemp -d /tmp/quilmera-wine.XXXXXX)
export WINEPREFIX WINEDEBUG=-all
# Wine names host files in the locale's character set: without a UTF-8 one it
# cannot make a file named with a letter beyond A to Z, which the platform
# tables need. Its ANSI code page stays 1252 under C.UTF-8.
export LC_ALL=C.UTF-8
# No Mono or Gecko: nothing here needs them, and asking for them would wait.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  "$WINESERVER" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
"$WINE" wineboot -i >/dev/null 2>&1

failed=0
while read -r test; do
  echo "== $test"
  if ! "$WINE" "$build/tests/$test" --gtest_brief=1; then
    echo "FAILED: $test" >&2
    failed=1
  fi
done <"$build/tests/windows-tests.txt"

if ! bash tests/windows/e2e.sh "$build" "${1:-}"; then
  echo "FAILED: end-to-end checks under Wine" >&2
  failed=1
fi
if ! bash tests/windows/installer_test.sh "$build/Quilmera-Setup.exe" "$build/tests/read_only_key.exe" "${1:-}"; then
  echo "FAILED: the installer's checks under Wine" >&2
  failed=1
fi
exit $failed
