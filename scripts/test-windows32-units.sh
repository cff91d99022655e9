#!/usr/bin/env bash
# Builds the behaviour test programs for 32-bit Windows in build-win32-tests/
# (the toolchain, flags and objects of the shipped 32-bit Quilmera.exe, whose
# imports are checked there too) and runs each once under 32-bit Wine set to
# Windows XP.
#
# This machine runs no 32-bit code of its own, so i386 Wine runs under
# qemu-i386, through a binfmt_misc entry of a user and mount namespace made for
# the run: the machine's own binfmt_misc is not touched.
#
# Under emulation Wine often ends a finished program with Unix status 137 (the
# wineserver kills it while qemu is still tearing it down), so a program's
# result is read from its own report: GoogleTest's XML, written once every
# test has run. A program without one, or whose report shows a failure or no
# test at all, fails the run.
#   scripts/test-windows32-units.sh              build, then run every program
#   scripts/test-windows32-units.sh test_app ... build, then run these only
# Logs: $QUILMERA_W32_LOGS (default build-win32-tests/logs), units-<program>.log.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-win32-tests
logs=${QUILMERA_W32_LOGS:-$PWD/$build/logs}
# Bounds: a program that waits for what never comes, a first boot that hangs
# (it sometimes does under qemu, with services.exe spinning).
program_timeout=${QUILMERA_W32_PROGRAM_TIMEOUT:-900}
boot_timeout=${QUILMERA_W32_BOOT_TIMEOUT:-300}
boot_tries=3

if [ "${1:-}" = "--inside" ]; then
  shift
  # In the namespace: i386 ELF files go to qemu-i386. F opens the
  # interpreter now, so it is found whatever root the program sees.
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386:F' \
    >/proc/sys/fs/binfmt_misc/register

  wine=/usr/lib/wine/wine
  # The 64-bit wineserver serves 32-bit programs too, and runs natively.
  wineserver=/usr/lib/wine/wineserver64
  [ -x "$wineserver" ] || wineserver=/usr/lib/wine/wineserver32
  export WINESERVER=$wineserver
  WINEPREFIX=$(mktemp -d /tmp/quilmera-w32units.XXXXXX)
  export WINEPREFIX WINEARCH=win32 WINEDEBUG=-all LC_ALL=C.UTF-8
  # No Mono or Gecko (nothing needs them), and no debugger: a program that
  # crashes ends, rather than waiting in winedbg for someone to attach.
  export WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe="
  cleanup() {
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
  }
  trap cleanup EXIT

  now() { date +%s; }
  # The prefix, made once. A boot that hangs (timeout's 124) is ended and
  # made again; wineboot's own status may be Wine's 137, so the prefix counts
  # as made when its registry is on disk.
  made() { grep -qi '^\[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\]' "$WINEPREFIX/system.reg" 2>/dev/null; }
  t0=$(now)
  for try in $(seq 1 $boot_tries); do
    set +e
    timeout "$boot_timeout" "$wine" wineboot -i >>"$logs/units-wineboot.log" 2>&1
    status=$?
    set -e
    timeout 120 "$wineserver" -w || "$wineserver" -k 2>/dev/null || true
    if [ $status != 124 ] && made; then
      break
    fi
    echo "wineboot, try $try: status $status, no prefix; again" >>"$logs/units-wineboot.log"
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX" && mkdir "$WINEPREFIX"
  done
  if ! made; then
    echo "FAILED: no 32-bit Wine prefix after $boot_tries tries; see $logs/units-wineboot.log" >&2
    exit 1
  fi
  # One Windows version for every program (reg.exe: winecfg dies under
  # qemu), read back from the registry file rather than from reg's status.
  timeout 300 "$wine" reg add 'HKCU\Software\Wine' /v Version /d winxp /f \
    >>"$logs/units-wineboot.log" 2>&1 || true
  timeout 120 "$wineserver" -w || "$wineserver" -k 2>/dev/null || true
  if ! grep -qx '"Version"="winxp"' "$WINEPREFIX/user.reg"; then
    echo "FAILED: the prefix is not set to Windows XP; see $logs/units-wineboot.log" >&2
    exit 1
  fi
  echo "prefix: $(($(now) - t0)) s (Windows XP)"

  failed=0
  # run PROGRAM NAME [FILTER]: one run of a test program, its log and
  # report named NAME.
  run() {
    local test=$1 name=$2 filter=${3:-*}
    local xml="$logs/units-$name.xml" log="$logs/units-$name.log"
    rm -f "$xml"
    t0=$(now)
    set +e
    timeout -k 10 "$program_timeout" "$wine" "$build/tests/$test.exe" --gtest_brief=1 \
      "--gtest_filter=$filter" "--gtest_output=xml:Z:$xml" >"$log" 2>&1
    status=$?
    set -e
    took=$(($(now) - t0))
    # The report: every suite counted, none failed, none in error.
    summary=$(sed -n 's/^<testsuites tests="\([0-9]*\)" failures="\([0-9]*\)" disabled="[0-9]*" errors="\([0-9]*\)".*/\1 \2 \3/p' "$xml" 2>/dev/null || true)
    read -r ran failures errors <<<"${summary:-0 x x}"
    if [ "$ran" -gt 0 ] && [ "$failures" = 0 ] && [ "$errors" = 0 ] && grep -q '^\[  PASSED  \]' "$log"; then
      echo "passed: $name ($ran tests, ${took} s, Unix status $status)"
    else
      if [ -z "$summary" ]; then
        why="no report (Unix status $status; timeout ${program_timeout}s)"
      else
        why="$failures of $ran failed, $errors in error"
      fi
      echo "FAILED: $name: $why; see $log" >&2
      failed=1
    fi
  }
  for test in "$@"; do
    if [ "$test" != test_tables ]; then
      run "$test" "$test"
      continue
    fi
    # The device-name rows, run in one process, end it inside the host's
    # dynamic loader under qemu-i386 ("Inconsistency detected by ld.so",
    # or qemu's own segmentation fault) after their last row has passed;
    # each passes in a process of its own, as all pass under 64-bit Wine.
    # So they run one to a process, every row still checked.
    run test_tables test_tables '-DeviceNamesTable.*'
    set +e
    rows=$(timeout -k 10 "$program_timeout" "$wine" "$build/tests/test_tables.exe" \
      --gtest_list_tests '--gtest_filter=DeviceNamesTable.*' 2>/dev/null | sed -n 's/^  \([A-Za-z0-9_]*\).*/\1/p')
    set -e
    if [ -z "$rows" ]; then
      echo "FAILED: test_tables: no list of the DeviceNamesTable rows" >&2
      failed=1
    fi
    for row in $rows; do
      run test_tables "test_tables-$row" "DeviceNamesTable.$row"
    done
  done
  exit $failed
fi

bash scripts/deps.sh --windows
bash scripts/deps.sh --windows32
mkdir -p "$logs"

t0=$(date +%s)
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
  -DQUILMERA_BENCH=OFF -DQUILMERA_TESTS=ON >"$logs/units-configure.log"
cmake --build "$build" -j"$(nproc)" >"$logs/units-build.log" ||
  { echo "FAILED: the 32-bit build; see $logs/units-build.log" >&2; exit 1; }
echo "build: $(($(date +%s) - t0)) s"

if [ $# -gt 0 ]; then
  tests=("$@")
else
  mapfile -t tests < <(sed 's/\.exe$//' "$build/tests/windows-tests.txt")
fi
exec unshare --user --map-root-user --mount --fork \
  env QUILMERA_W32_LOGS="$logs" bash "$0" --inside "${tests[@]}"
