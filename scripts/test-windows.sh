#!/usr/bin/env bash
# Builds Quilmera.exe and its tests with MinGW-w64 in build-win/ and runs them
# under Wine, in a Wine prefix made for the run and removed after it: first
# every test program (the behaviour tests against the fakes and the Windows
# backend against the system), then the end-to-end checks of
# tests/windows/e2e.sh (Wine's own reg.exe, the setup dialog on Xvfb).
#   scripts/test-windows.sh               build, test, check
#   scripts/test-windows.sh --screenshot  also write docs/setup-dialog-wine.png
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh --windows

build=build-win
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DQUILMERA_BENCH=OFF
cmake --build "$build" -j"$(nproc)"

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
exit $failed
