#!/usr/bin/env bash
# Times a whole hand-off: Quilmera started on a Navigator temporary file with
# a recorded URL, moving it into the saved-archives folder under the URL's
# name and starting the archiver, against coreutils mv of the same file to
# the same place and against a shell script that does the same by hand (mv,
# then the archiver started with setsid -f) and against the floor of any
# hand-off (handoff_floor.c: a rename and one posix_spawn) and that floor
# with the registry file opened and read as Quilmera does, all in the same
# run. Reports the time ratios and the peak memories; then again with 10,000
# URL records in the registry. With strace present, the system calls of one
# hand-off (all its processes) and of one mv, by kind. Last, all again with
# 2,000 archives in the saved-archives folder.
#
#   bench/handoff_bench.sh [BUILD_DIR]
#
# BUILD_DIR (default build-release/) is configured as a Release build when it
# holds no Quilmera yet. RUNS (default 500) sets the timed runs of each command,
# spread over ROUNDS (default 5) rounds.
# Targets: a hand-off at most 1.3 times the time of mv, at least twice as fast
# as the script; peak memory within 1 MB of mv's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}
runs=${RUNS:-500}
rounds=${ROUNDS:-5}
memory_runs=${MEMORY_RUNS:-30}

for tool in hyperfine /usr/bin/time awk; do
  command -v "$tool" >/dev/null || { echo "handoff_bench: $tool is missing (bash scripts/deps.sh)" >&2; exit 1; }
done
if [ ! -x "$build/bin/Quilmera" ] || [ ! -x "$build/bin/quilmera-reg" ]; then
  echo "Building a Release build in $build ..."
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILMERA_TESTS=OFF \
    -DQUILMERA_BENCH=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target Quilmera quilmera-reg >/dev/null
fi
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")
[ "$build_type" = Release ] || echo "handoff_bench: note: $build is a $build_type build, not Release" >&2
bin=$(cd "$build/bin" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/quilmera-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data
unset DISPLAY WAYLAND_DISPLAY
prefix=$XDG_DATA_HOME/quilmera
reg() { "$bin/quilmera-reg" "$@" >/dev/null; }

# A prefix as after setup: the saved-archives folder, and an archiver that
# starts and ends at once, so that its own work does not count (the program
# itself: a shell's 'true' is a builtin, not a file to link to).
reg add 'HKCU\Software\Ostrella\Quilmera\Settings' /v LaunchDir /d 'C:\Download' /f
mkdir -p "$prefix/drive_c/Download" "$prefix/drive_c/Kestro"
ln -sfn "$(type -P true)" "$prefix/drive_c/Kestro/kestro32.exe"
reg add 'HKCR\Kestro\Shell\Open\Command' /ve /d 'C:\Kestro\kestro32.exe "%1"' /f

temp_folder='C:\Program Files\Netscape\Navigator\Temp'
temp_name=nsBENCH1.zip
temp_windows="$temp_folder\\$temp_name"
temp_host="$prefix/drive_c/Program Files/Netscape/Navigator/Temp/$temp_name"
target="$prefix/drive_c/Download/tools.zip"
mkdir -p "$(dirname "$temp_host")"
head -c 65536 /dev/urandom >"$work/sample.zip"
url_key='HKCU\Software\Netscape\Netscape Navigator\Temporary File URL Resolution'
reg add "$url_key" /v "$temp_windows" /d 'http://archives.example.com/pub/tools.zip' /f

# Before every run: the downloaded file back in Navigator's folder, no target.
cat >"$work/prepare.sh" <<EOF
rm -f '$target'
cp '$work/sample.zip' '$temp_host'
EOF
quilmera_command="'$bin/Quilmera' '$temp_windows'"
mv_command="mv '$temp_host' '$target'"
# The same by hand: move, then start the archiver detached.
printf '#!/bin/sh\nmv "$1" "$2"\nsetsid -f "$3" "$2" </dev/null >/dev/null 2>&1\n' >"$work/by_hand.sh"
chmod +x "$work/by_hand.sh"
script_command="'$work/by_hand.sh' '$temp_host' '$target' '$(type -P true)'"
# The floor: a small C program that only renames and starts the archiver;
# and the same opening and reading the registry file first, linked with
# SQLite as Quilmera is.
cc -O2 -o "$work/floor" "$root/bench/handoff_floor.c"
floor_command="'$work/floor' '$temp_host' '$target' '$(type -P true)'"
sqlite_archive=$(cc -print-file-name=libsqlite3.a)
[ -f "$sqlite_archive" ] || sqlite_archive=-lsqlite3
cc -O2 -DWITH_REGISTRY -o "$work/floor_registry" "$root/bench/handoff_floor.c" "$sqlite_archive" -lm -ldl -lpthread
registry_floor_command="'$work/floor_registry' '$temp_host' '$target' '$(type -P true)' '$prefix/registry.db'"

# One hand-off, checked: the file must arrive and the archiver start (with
# no terminal, a failure to start it is told on standard error), or the
# timing means nothing.
sh "$work/prepare.sh"
if ! "$bin/Quilmera" "$temp_windows" </dev/null 2>"$work/said" || [ ! -f "$target" ] ||
   [ -e "$temp_host" ] || [ -s "$work/said" ]; then
  echo "handoff_bench: the hand-off did not move the file to $target and open it:" >&2
  cat "$work/said" >&2
  exit 1
fi

peak_kb() {  # the highest peak resident size of a command over memory_runs runs, in kB
  local peak=0 kb
  for _ in $(seq "$memory_runs"); do
    sh "$work/prepare.sh"
    /usr/bin/time -o "$work/rss" -f '%M' "$@" </dev/null >/dev/null 2>&1
    kb=$(tail -1 "$work/rss")
    [ "$kb" -gt "$peak" ] && peak=$kb
  done
  echo "$peak"
}

measure() {
  local label=$1
  echo
  echo "== $label =="
  # Several short rounds, each timing both commands, so that a busy spell on
  # a shared machine weighs on both alike; the ratio is the median of the
  # rounds' ratios of medians (a few stalled runs move a mean far more).
  local round ratios="" script_ratios="" q_medians="" m_medians="" s_medians="" r_medians=""
  for round in $(seq "$rounds"); do
    hyperfine -N --warmup 10 --runs "$((runs / rounds))" --prepare "sh $work/prepare.sh" \
      --export-csv "$work/times.csv" -n quilmera "$quilmera_command" -n mv "$mv_command" \
      -n script "$script_command" -n floor "$floor_command" \
      -n floor_registry "$registry_floor_command" >/dev/null 2>&1
    local q m s f r
    q=$(awk -F, '$1 == "quilmera" { print $4 * 1000 }' "$work/times.csv")
    m=$(awk -F, '$1 == "mv" { print $4 * 1000 }' "$work/times.csv")
    s=$(awk -F, '$1 == "script" { print $4 * 1000 }' "$work/times.csv")
    f=$(awk -F, '$1 == "floor" { print $4 * 1000 }' "$work/times.csv")
    r=$(awk -F, '$1 == "floor_registry" { print $4 * 1000 }' "$work/times.csv")
    printf '  round %d: median hand-off %.3f ms, mv %.3f ms, script %.3f ms, floor %.3f ms, floor with the registry %.3f ms\n' \
      "$round" "$q" "$m" "$s" "$f" "$r"
    q_medians="$q_medians $q"
    m_medians="$m_medians $m"
    s_medians="$s_medians $s"
    r_medians="$r_medians $r"
    ratios="$ratios $(awk -v q="$q" -v m="$m" 'BEGIN { print q / m }')"
    script_ratios="$script_ratios $(awk -v q="$q" -v s="$s" 'BEGIN { print s / q }')"
  done
  local q_kb m_kb
  q_kb=$(peak_kb "$bin/Quilmera" "$temp_windows")
  m_kb=$(peak_kb mv "$temp_host" "$target")
  awk -v qs="$q_medians" -v ms="$m_medians" -v ss="$s_medians" -v rs="$ratios" -v fs="$r_medians" \
    -v srs="$script_ratios" -v qk="$q_kb" -v mk="$m_kb" -v label="$label" '
  function median(text,   values, n, i, j, t) {
    n = split(text, values, " ")
    for (i = 2; i <= n; i++) for (j = i; j > 1 && values[j - 1] + 0 > values[j] + 0; j--) {
      t = values[j]; values[j] = values[j - 1]; values[j - 1] = t
    }
    return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
  }
  BEGIN {
    ratio = median(rs); script_ratio = median(srs); extra = (qk - mk) / 1024
    printf "%s: hand-off %.3f ms, mv %.3f ms, script %.3f ms (medians)\n",
      label, median(qs), median(ms), median(ss)
    printf "%s: hand-off / mv %.2f (target <= 1.30: %s), script / hand-off %.2f (target >= 2.00: %s)\n",
      label, ratio, ratio <= 1.3 ? "met" : "MISSED", script_ratio, (script_ratio >= 2) ? "met" : "MISSED"
    printf "%s: the floor with the registry %.3f ms, %.2f times mv\n", label, median(fs),
      median(fs) / median(ms)
    printf "%s: peak memory hand-off %.2f MB, mv %.2f MB, %.2f MB more (target <= 1 MB: %s)\n",
      label, qk / 1024, mk / 1024, extra, extra <= 1 ? "met" : "MISSED"
  }' | tee -a "$work/summary.txt"
}

measure "one URL record"

# Navigator's other downloads of a long session: 10,000 more URL records.
{
  printf 'REGEDIT4\r\n\r\n[%s]\r\n' "${url_key/HKCU/HKEY_CURRENT_USER}"
  awk 'BEGIN { for (i = 1; i <= 10000; i++)
    printf "\"C:\\\\Program Files\\\\Netscape\\\\Navigator\\\\Temp\\\\ns%06d.zip\"=\"http://example.com/files/%d.zip\"\r\n", i, i }'
} >"$work/records.reg"
"$bin/quilmera-reg" import "$work/records.reg" >/dev/null
count=$("$bin/quilmera-reg" query "$url_key" | grep -c 'REG_SZ')
echo
echo "($count URL records in the registry now)"
measure "10,000 URL records"


if command -v strace >/dev/null; then
  echo
  echo "== System calls (strace -f -c), one hand-off and one mv =="
  calls() {  # the calls of one run of a command, by kind, most first
    sh "$work/prepare.sh"
    strace -f -c -o "$work/calls.txt" "$@" </dev/null >/dev/null 2>&1
    awk '$4 ~ /^[0-9]+$/ { print $4, $NF }' "$work/calls.txt" |
      sort -rn | head -12 | tr '\n' ' '
    echo
  }
  echo "hand-off: $(calls "$bin/Quilmera" "$temp_windows")"
  echo "mv:       $(calls mv "$temp_host" "$target")"
fi

# A saved-archives folder as a user's is: 2,000 archives in it, last changed
# an hour before the hand-off (put back so before every run).
for i in $(seq 2000); do : >"$prefix/drive_c/Download/archive-$i.zip"; done
echo "touch -d '1 hour ago' '$prefix/drive_c/Download'" >>"$work/prepare.sh"
echo
echo "(2,000 archives in the saved-archives folder now)"
measure "2,000 archives in the folder"

echo
echo "== Summary =="
cat "$work/summary.txt"
