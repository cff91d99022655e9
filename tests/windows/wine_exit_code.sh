#!/usr/bin/env bash
# WINE for the checks under emulated 32-bit Wine (scripts/test-windows32.sh):
# runs a Windows program as "wine PROGRAM ARGUMENTS" would, but through
# exit_status.exe, and exits with the program's Windows exit code. Under
# qemu the server may kill a process whose threads have ended before the
# process has ended itself (Unix status 137), so Wine's own status is no
# answer. An exit code above 255, or none at all, is told on stderr and
# gives 255 or 125.
#   WINE32=LOADER QUILMERA_EXIT_STATUS=exit_status.exe wine_exit_code.sh PROGRAM [ARGUMENTS]
set -u
: "${WINE32:?}" "${QUILMERA_EXIT_STATUS:?}" "${WINEPREFIX:?}"
if [ $# = 0 ]; then
  echo "usage: wine_exit_code.sh PROGRAM [ARGUMENTS]" >&2
  exit 2
fi
# As Wine names host files: the prefix's drive C:, every other path on Z:.
windows_path() {
  local path=$1
  case $path in
    "$WINEPREFIX"/drive_c/*) path='C:/'${path#"$WINEPREFIX"/drive_c/} ;;
    /*) path=Z:$path ;;
  esac
  printf '%s' "${path//\//\\}"
}
program=$1
shift
record=$(mktemp "${TMPDIR:-/tmp}/quilmera-exit.XXXXXX")
trap 'rm -f "$record"' EXIT
unix=0
# Bounded: a session whose services hang under emulation must not hold the
# checks (QUILMERA_WINE_TIMEOUT seconds, 300 unless set).
QUILMERA_EXIT_FILE=$(windows_path "$record") timeout "${QUILMERA_WINE_TIMEOUT:-300}" \
  "$WINE32" "$QUILMERA_EXIT_STATUS" "$(windows_path "$program")" "$@" || unix=$?
code=$(tr -d '\r\n' <"$record")
case $code in
  '' | *[!0-9]*)
    echo "wine_exit_code.sh: $program ended with no Windows exit code (Unix status $unix${code:+; $code})" >&2
    exit 125
    ;;
esac
if [ "$code" -gt 255 ]; then
  printf 'wine_exit_code.sh: %s exited with 0x%08X\n' "$program" "$code" >&2
  exit 255
fi
exit "$code"
