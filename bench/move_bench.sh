#!/usr/bin/env bash
# A large file moved across file systems (a tmpfs to the disk and back) by
# the hosted shell's move and by coreutils mv, on the same folders; then a
# move within one file system counted by system call.
#   bench/move_bench.sh [build-dir]      (default build-bench)
# Environment: RUNS (5), BYTES (1 GiB), TMPFS (/dev/shm), DISK (the build dir).
# Not run in CI: it writes several GiB.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build-bench}"
runs="${RUNS:-5}"
bytes="${BYTES:-1073741824}"
tmpfs="${TMPFS:-/dev/shm}"

cmake -S . -B "$build" -DQUILMERA_BENCH=ON -DQUILMERA_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target shell_move_bench -j2 >/dev/null
bench="$build/bench/shell_move_bench"
disk="${DISK:-$build}"
if [ "$(stat -c %d "$tmpfs")" = "$(stat -c %d "$disk")" ]; then
  echo "move_bench: $tmpfs and $disk are on one file system" >&2
  exit 1
fi

now() { date +%s%N; }
mib_per_s() { awk -v b="$bytes" -v ns="$1" 'BEGIN { printf "%.0f", b / 1048576 / (ns / 1e9) }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

work_t="$(mktemp -d -p "$tmpfs" quilmera-mv-XXXXXX)"
work_d="$(mktemp -d -p "$disk" quilmera-mv-XXXXXX)"
trap 'rm -rf "$work_t" "$work_d"' EXIT
head -c "$bytes" /dev/urandom >"$work_t/original"

shell_in=() shell_out=() mv_in=() mv_in_sync=() mv_out=()
for run in $(seq "$runs"); do
  # The hosted shell: one process per run, each move timed inside it.
  csv="$(QUILMERA_BENCH_BYTES="$bytes" QUILMERA_BENCH_TMPFS="$tmpfs" QUILMERA_BENCH_DISK="$disk" \
    "$bench" --benchmark_filter='Tmpfs|Disk' --benchmark_format=csv 2>/dev/null)"
  shell_in+=("$(echo "$csv" | awk -F, '/MoveTmpfsToDisk/ { printf "%.0f", $3 * 1e6 }')")
  shell_out+=("$(echo "$csv" | awk -F, '/MoveDiskToTmpfs/ { printf "%.0f", $3 * 1e6 }')")

  # coreutils mv on a file of the same size, from a flushed start each way.
  cp "$work_t/original" "$work_t/a"
  sync
  t0="$(now)"; mv "$work_t/a" "$work_d/a"; t1="$(now)"; sync; t2="$(now)"
  mv_in+=("$((t1 - t0))") mv_in_sync+=("$((t2 - t0))")
  t0="$(now)"; mv "$work_d/a" "$work_t/a"; t1="$(now)"
  mv_out+=("$((t1 - t0))")
  rm -f "$work_t/a"
  echo "run $run: to disk shell $(mib_per_s "${shell_in[-1]}") MiB/s, mv $(mib_per_s "${mv_in[-1]}")" \
    "(mv+sync $(mib_per_s "${mv_in_sync[-1]}")); back shell $(mib_per_s "${shell_out[-1]}")," \
    "mv $(mib_per_s "${mv_out[-1]}") MiB/s"
done

report() {
  local name="$1" shell mv
  shell="$(printf '%s\n' "${!2}" | median)"
  mv="$(printf '%s\n' "${!3}" | median)"
  printf '%-28s shell %5s MiB/s   %-8s %5s MiB/s   ratio %s\n' "$name" "$(mib_per_s "$shell")" \
    "$4" "$(mib_per_s "$mv")" "$(awk -v a="$mv" -v b="$shell" 'BEGIN { printf "%.2f", a / b }')"
}
echo "median of $runs runs, $((bytes / 1048576)) MiB, $tmpfs <-> $disk (the shell flushes its copy, mv does not):"
report "tmpfs -> disk" 'shell_in[@]' 'mv_in[@]' "mv"
report "tmpfs -> disk" 'shell_in[@]' 'mv_in_sync[@]' "mv+sync"
report "disk -> tmpfs" 'shell_out[@]' 'mv_out[@]' "mv"

# Within one file system: one rename per move, no data copied.
if command -v strace >/dev/null; then
  echo "one file system, 1000 moves of a $((bytes / 1048576)) MiB file:"
  QUILMERA_BENCH_BYTES="$bytes" QUILMERA_BENCH_DISK="$disk" strace -f -c \
    -e trace=rename,renameat,renameat2,sendfile,copy_file_range,splice \
    "$bench" --benchmark_filter=SameFileSystem 2>&1 >/dev/null | grep -E 'calls|rename|sendfile|copy_file|splice|total'
fi
