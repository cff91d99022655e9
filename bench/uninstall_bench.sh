#!/usr/bin/env bash
# Times a whole `Quilmera -uninstall` process on a registry of 100,000 values
# (1,000 keys of 100 values, plus Navigator's keys with Quilmera registered),
# with hyperfine, measures its peak memory with /usr/bin/time -v and counts
# the syncs of the disk it asks for (strace). Before
# every timed run the registry is put back as it was, so that each run really
# takes Quilmera out of Navigator's list. Then the next program's share: a run
# leaves its change in the log, and whichever program closes the registry
# next copies it into the file (a query, timed after each run).
#   bench/uninstall_bench.sh [BUILD_DIR]    default build-bench, a Release build
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

build="${1:-build-bench}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILMERA_TESTS=OFF
fi
cmake --build "$build" -j2 --target Quilmera quilmera-reg registry_bench

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data"
prefix="$XDG_DATA_HOME/quilmera"
mkdir -p -m 700 "$XDG_DATA_HOME" "$prefix"
unset DISPLAY

echo "Building a registry of 100,000 values..."
"$build/bench/registry_bench" --make-hive "$work/hive.db"
# Put back as any run leaves it: the file, and beside it its write-ahead log,
# empty, and the log's index, which the program keeps between runs.
cat >"$work/restore.sh" <<EOF
cp "$work/hive.db" "$prefix/registry.db"
: >"$prefix/registry.db-wal"
sync "$prefix/registry.db" "$prefix/registry.db-wal"
EOF
bash "$work/restore.sh"
echo "registry.db: $(du -h "$prefix/registry.db" | cut -f1)"

# A first run sets up the rest of the prefix, and shows that it is silent.
program="$(realpath "$build/bin/Quilmera")"
output="$("$program" -uninstall 2>&1)" || {
  echo "Quilmera -uninstall failed: $output" >&2
  exit 1
}
if [ -n "$output" ]; then
  echo "Quilmera -uninstall printed: $output" >&2
  exit 1
fi

hyperfine --shell=none --warmup 5 --runs 100 --prepare "bash $work/restore.sh" \
  "$program -uninstall"

bash "$work/restore.sh"
/usr/bin/time -v "$program" -uninstall 2>"$work/time.txt"
echo "Peak memory: $(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt") KiB"

bash "$work/restore.sh"
strace -f -o "$work/syncs.txt" -e trace=fsync,fdatasync,sync_file_range "$program" -uninstall
echo "Syncs of one run: $(grep -cE '(fsync|fdatasync|sync_file_range)\(' "$work/syncs.txt") ($(grep -oE '(fsync|fdatasync|sync_file_range)\(' "$work/syncs.txt" | tr -d '(' | sort | uniq -c | xargs))"

tool="$(realpath "$build/bin/quilmera-reg")"
hyperfine --shell=none --warmup 3 --runs 50 \
  --prepare "bash -c 'bash $work/restore.sh && $program -uninstall'" \
  "$tool query 'HKCU\Software\Netscape\Netscape Navigator\Viewers' /v TYPE0"
