#!/usr/bin/env bash
# Times a whole hand-off: Quilmera started on a Navigator temporary file with
# a recorded URL, moving it into the saved-archives folder under the URL's
# name and starting the archiver, against coreutils mv of the same file to
# the same place and against a shell script that does the same by hand (mv,
# then the archiver started with setsid -f) and against the floor of any
# hand-off (handoff_floor.c: a rename and one posix_spawn) and that floor
# with the registry file opened and read as Quilmera does, all in the same
# run. Reports the processor time (user + system) of a hand-off against mv's,
# the script's wall time against the hand-off's and the peak memories, with
# 1, 10,000 and 100,000 URL records in the registry, then (the records kept)
# with 2,000, 20,000 and 100,000 archives in the saved-archives folder: once
# quiet (last changed an hour before) and once changed just before the
# hand-off, as a downloads folder often is. With strace present, the system
# calls of one hand-off (all its processes) and of one mv, by kind.
#
#   bench/handoff_bench.sh [BUILD_DIR [BEFORE_DIR]]
#
# BUILD_DIR (default build-release/) is configured as a Release build when it
# holds no Quilmera yet. BEFORE_DIR, a build of another version, is timed in
# the same rounds, interleaved, as "before". RUNS (default 200) sets the timed
# runs of each command, spread over ROUNDS (default 5) rounds; MEMORY_RUNS
# (default 30) the runs whose highest peak memory is taken. RECORDS (default
# "10000 100000") and FOLDER_SIZES (default "2000 20000 100000") set the
# sizes measured; NAME (default tools.zip) the name the URL gives the file (a
# name with many letters has many spellings to look up in a large folder).
# Targets: a hand-off's processor time at most 1.3 times mv's at every size,
# the script at least 1.5 times slower than the hand-off (wall time), peak
# memory within 1 MB of mv's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}
before=${2:-}
runs=${RUNS:-200}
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
before_bin=
if [ -n "$before" ]; then
  before_bin=$(cd "$before/bin" && pwd)
fi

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
name=${NAME:-tools.zip}
target="$prefix/drive_c/Download/$name"
mkdir -p "$(dirname "$temp_host")"
# A zip's signature first: a file that is no archive is not opened.
{ printf 'PK\003\004'; head -c 65532 /dev/urandom; } >"$work/sample.zip"
url_key='HKCU\Software\Netscape\Netscape Navigator\Temporary File URL Resolution'
reg add "$url_key" /v "$temp_windows" /d "http://archives.example.com/pub/$name" /f

# Before every run: the downloaded file back in Navigator's folder, no target.
cat >"$work/prepare.sh" <<EOF
rm -f '$target'
cp '$work/sample.zip' '$temp_host'
EOF
quilmera_command="'$bin/Quilmera' '$temp_windows'"
before_command="'$before_bin/Quilmera' '$temp_windows'"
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
check_handoff() {
  local program
  for program in "$bin/Quilmera" ${before_bin:+"$before_bin/Quilmera"}; do
    sh "$work/prepare.sh"
    if ! "$program" "$temp_windows" </dev/null 2>"$work/said" || [ ! -f "$target" ] ||
       [ -e "$temp_host" ] || [ -s "$work/said" ]; then
      echo "handoff_bench: $program did not move the file to $target and open it:" >&2
      cat "$work/said" >&2
      exit 1
    fi
  done
}
check_handoff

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

calls() {  # the calls of one run of a command: the total, then the most frequent by kind
  sh "$work/prepare.sh"
  strace -f -c -o "$work/calls.txt" "$@" </dev/null >/dev/null 2>&1
  awk '$NF == "total" { total = $4 } $4 ~ /^[0-9]+$/ && $NF != "total" { print $4, $NF }
    END { print total " total" }' "$work/calls.txt" | sort -rn | head -8 | tr '\n' ' '
}

measure() {
  local label=$1
  check_handoff
  echo
  echo "== $label =="
  # Several short rounds, each timing every command, so that a busy spell on
  # a shared machine weighs on all alike; a ratio is the median of the
  # rounds' ratios (a few stalled runs move a mean far more). Processor time
  # is hyperfine's mean user + system time of the process (the archiver,
  # started detached, is not waited for and does not count).
  local round cpu_ratios="" before_ratios="" script_ratios="" q_cpus="" m_cpus="" b_cpus=""
  local q_walls="" s_walls="" r_cpus=""
  local -a named=(-n quilmera "$quilmera_command" -n mv "$mv_command" -n script "$script_command"
    -n floor_registry "$registry_floor_command")
  [ -n "$before_bin" ] && named+=(-n before "$before_command")
  for round in $(seq "$rounds"); do
    hyperfine -N --warmup 3 --runs "$((runs / rounds))" --prepare "sh $work/prepare.sh" \
      --export-csv "$work/times.csv" "${named[@]}" >/dev/null 2>&1
    local q m s r b=0 qw sw
    cpu() { awk -F, -v n="$1" '$1 == n { print ($5 + $6) * 1000 }' "$work/times.csv"; }
    wall() { awk -F, -v n="$1" '$1 == n { print $4 * 1000 }' "$work/times.csv"; }
    q=$(cpu quilmera); m=$(cpu mv); r=$(cpu floor_registry)
    qw=$(wall quilmera); sw=$(wall script)
    [ -n "$before_bin" ] && b=$(cpu before)
    printf '  round %d: CPU hand-off %.3f ms, mv %.3f ms, floor with the registry %.3f ms%s; wall hand-off %.3f ms, script %.3f ms\n' \
      "$round" "$q" "$m" "$r" "$([ -n "$before_bin" ] && printf ', before %.3f ms' "$b")" "$qw" "$sw"
    q_cpus="$q_cpus $q"; m_cpus="$m_cpus $m"; b_cpus="$b_cpus $b"; r_cpus="$r_cpus $r"
    q_walls="$q_walls $qw"; s_walls="$s_walls $sw"
    cpu_ratios="$cpu_ratios $(awk -v q="$q" -v m="$m" 'BEGIN { print q / m }')"
    before_ratios="$before_ratios $(awk -v q="$b" -v m="$m" 'BEGIN { print q / m }')"
    script_ratios="$script_ratios $(awk -v q="$qw" -v s="$sw" 'BEGIN { print s / q }')"
  done
  local q_kb m_kb b_kb=0
  q_kb=$(peak_kb "$bin/Quilmera" "$temp_windows")
  m_kb=$(peak_kb mv "$temp_host" "$target")
  [ -n "$before_bin" ] && b_kb=$(peak_kb "$before_bin/Quilmera" "$temp_windows")
  awk -v qs="$q_cpus" -v ms="$m_cpus" -v bs="$b_cpus" -v rs="$r_cpus" -v cr="$cpu_ratios" \
    -v br="$before_ratios" -v sr="$script_ratios" -v qw="$q_walls" -v sw="$s_walls" \
    -v qk="$q_kb" -v mk="$m_kb" -v bk="$b_kb" -v label="$label" -v compare="$before_bin" '
  function median(text,   values, n, i, j, t) {
    n = split(text, values, " ")
    for (i = 2; i <= n; i++) for (j = i; j > 1 && values[j - 1] + 0 > values[j] + 0; j--) {
      t = values[j]; values[j] = values[j - 1]; values[j - 1] = t
    }
    return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
  }
  BEGIN {
    ratio = median(cr); script_ratio = median(sr); extra = (qk - mk) / 1024
    printf "%s: CPU hand-off %.3f ms, mv %.3f ms, floor with the registry %.3f ms; wall hand-off %.3f ms, script %.3f ms (medians)\n",
      label, median(qs), median(ms), median(rs), median(qw), median(sw)
    printf "%s: CPU hand-off / mv %.2f (target <= 1.30: %s), wall script / hand-off %.2f (target >= 1.50: %s)\n",
      label, ratio, ratio <= 1.3 ? "met" : "MISSED", script_ratio, (script_ratio >= 1.5) ? "met" : "MISSED"
    printf "%s: peak memory hand-off %.2f MB, mv %.2f MB, %.2f MB more (target <= 1 MB: %s)\n",
      label, qk / 1024, mk / 1024, extra, extra <= 1 ? "met" : "MISSED"
    if (compare != "")
      printf "%s: before: CPU %.3f ms, %.2f times mv; peak memory %.2f MB more than mv\n",
        label, median(bs), median(br), (bk - mk) / 1024
  }' | tee -a "$work/summary.txt"
  if command -v strace >/dev/null; then
    echo "$label: system calls, hand-off: $(calls "$bin/Quilmera" "$temp_windows")" | tee -a "$work/summary.txt"
    [ -n "$before_bin" ] &&
      echo "$label: system calls, before:   $(calls "$before_bin/Quilmera" "$temp_windows")" | tee -a "$work/summary.txt"
    echo "$label: system calls, mv:       $(calls mv "$temp_host" "$target")" | tee -a "$work/summary.txt"
  fi
}

measure "1 URL record, empty folder"

# Navigator's other downloads of a long session: more URL records.
have=1
for count in ${RECORDS:-10000 100000}; do
  {
    printf 'REGEDIT4\r\n\r\n[%s]\r\n' "${url_key/HKCU/HKEY_CURRENT_USER}"
    awk -v from="$have" -v to="$count" 'BEGIN { for (i = from; i < to; i++)
      printf "\"C:\\\\Program Files\\\\Netscape\\\\Navigator\\\\Temp\\\\ns%06d.zip\"=\"http://example.com/files/%d.zip\"\r\n", i, i }'
  } >"$work/records.reg"
  "$bin/quilmera-reg" import "$work/records.reg" >/dev/null
  have=$count
  echo
  echo "($("$bin/quilmera-reg" query "$url_key" | grep -c 'REG_SZ') URL records in the registry now)"
  measure "$count URL records, empty folder"
done

# A saved-archives folder as a user's is: many archives in it. Quiet: last
# changed an hour before the hand-off (put back so before every run); just
# changed: the target removed before every run, as a downloads folder that a
# browser writes in, or Navigator's temporary folder, is.
folder="$prefix/drive_c/Download"
cp "$work/prepare.sh" "$work/prepare_changed.sh"
made=0
for size in ${FOLDER_SIZES:-2000 20000 100000}; do
  (cd "$folder" && seq "$((made + 1))" "$size" | sed 's/^/archive-/; s/$/.zip/' | xargs touch)
  made=$size
  { cat "$work/prepare_changed.sh"; echo "touch -d '1 hour ago' '$folder'"; } >"$work/prepare.sh"
  echo
  echo "($(ls -U "$folder" | wc -l) entries in the saved-archives folder now)"
  measure "$size archives in the folder, $have records, quiet"
  cp "$work/prepare_changed.sh" "$work/prepare.sh"
  measure "$size archives in the folder, $have records, changed just now"
done

echo
echo "== Summary =="
cat "$work/summary.txt"
