#!/usr/bin/env bash
# Times `quilmera-reg import` of big registry files and measures its peak
# memory with /usr/bin/time -v:
#   - 100 MB, one million values (1,000 keys of 1,000), UTF-16 as the registry
#     editor writes it; against the same values set by one million
#     RegSetValueExA calls through the program's own layer, in one transaction
#     (registry_bench --set-values);
#   - a key 512 levels deep (the deepest Windows allows) with 100-byte names,
#     then 1,000 values; its export;
#   - inputs that must end in an error: a key 30,000 levels deep, /dev/zero,
#     an endless line from a pipe, endless short lines from a pipe (a version
#     5 file in 8-bit text, which is read twice), and one line of the largest
#     value the registry holds (1 MiB as hex(1) of UTF-16, in a UTF-16 file).
# Targets: the big file under 64 MB plus SQLite's page cache (2 MB by
# default) and at least as fast as the calls; the deep file under 32 MB;
# every other input under 64 MB, the bound reading a file keeps to.
#   bench/import_bench.sh [BUILD_DIR]    default build-bench, a Release build
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

build="${1:-build-bench}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILMERA_TESTS=OFF
fi
cmake --build "$build" -j2 --target quilmera-reg registry_bench

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p -m 700 "$work/data"
tool="$(realpath "$build/bin/quilmera-reg")"

echo "Writing the files..."
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
lines = ["Windows Registry Editor Version 5.00", ""]
for k in range(1000):
    lines.append("[HKEY_CURRENT_USER\\Software\\Import\\Key%04d]" % k)
    for v in range(1000):
        n = k * 1000 + v
        lines.append('"Value%06d"="C:\\\\Data\\\\Archive %06d bench.zip"' % (n, n))
    lines.append("")
with open(work + "/million.reg", "wb") as f:
    f.write(b"\xff\xfe" + "\r\n".join(lines).encode("utf-16-le"))

path = "HKEY_CURRENT_USER\\Software"
for level in range(511):
    path += "\\" + ("L%04d" % level) + "x" * 95
deep = ["Windows Registry Editor Version 5.00", "", "[" + path + "]"]
for v in range(1000):
    deep.append('"Value%04d"="%s"' % (v, "v" * 5))
with open(work + "/deep.reg", "wb") as f:
    f.write(b"\xff\xfe" + "\r\n".join(deep).encode("utf-16-le"))

with open(work + "/deeper.reg", "w") as f:
    f.write("REGEDIT4\n\n[HKEY_CURRENT_USER" + "\\k" * 30000 + "]\n")

widest = ["Windows Registry Editor Version 5.00", "", "[HKEY_CURRENT_USER\\Software\\Wide]",
          '"w"=hex(1):' + ",".join(["41,00"] * (1 << 20))]
with open(work + "/widest.reg", "wb") as f:
    f.write(b"\xff\xfe" + "\r\n".join(widest).encode("utf-16-le"))
PY
echo "million.reg: $(du -h "$work/million.reg" | cut -f1), deep.reg: $(du -h "$work/deep.reg" | cut -f1)"

# Runs a command with a fresh prefix; prints seconds and peak KiB.
measure() {
  rm -rf "$work/data/quilmera"
  XDG_DATA_HOME="$work/data" "$tool" query HKCU >/dev/null
  XDG_DATA_HOME="$work/data" /usr/bin/time -v "$@" >/dev/null 2>"$work/time.txt" || {
    cat "$work/time.txt" >&2
    exit 1
  }
  local seconds kib
  seconds="$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")"
  kib="$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")"
  echo "$seconds s (m:ss), peak $kib KiB"
}

echo "import of one million values:   $(measure "$tool" import "$work/million.reg")"
echo "check: $(XDG_DATA_HOME="$work/data" "$tool" query 'HKCU\Software\Import\Key0999' /v Value999999 | grep Value999999)"
echo "1,000,000 RegSetValueExA:       $(measure "$build/bench/registry_bench" --set-values "$work/data/quilmera/registry.db")"
echo "import of the 512-level file:   $(measure "$tool" import "$work/deep.reg")"

# As measure, for a run that must fail: prints its message too.
refused() {
  rm -rf "$work/data/quilmera"
  XDG_DATA_HOME="$work/data" "$tool" query HKCU >/dev/null
  if XDG_DATA_HOME="$work/data" /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt"; then
    echo "accepted, but should fail" >&2
    exit 1
  fi
  local seconds kib
  seconds="$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")"
  kib="$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")"
  echo "$seconds s (m:ss), peak $kib KiB: $(cut -c1-110 "$work/err.txt")"
}

XDG_DATA_HOME="$work/data" "$tool" import "$work/deep.reg" >/dev/null
echo "export of the 512-level key:    $(XDG_DATA_HOME="$work/data" /usr/bin/time -f '%e s, peak %M KiB' "$tool" export 'HKCU\Software' "$work/out.reg" /y 2>&1 >/dev/null)"
echo "import of the widest line:      $(measure "$tool" import "$work/widest.reg")"
echo "30,000 levels:   $(refused "$tool" import "$work/deeper.reg")"
echo "/dev/zero:       $(refused "$tool" import /dev/zero)"
echo "endless line:    $(refused bash -c "yes x | tr -d '\\n' | \"\$0\" import /dev/stdin" "$tool")"
echo "endless lines:   $(refused bash -c "{ printf 'Windows Registry Editor Version 5.00\\n\\n[HKEY_CURRENT_USER\\\\P]\\n'; yes '\"a\"=\"b\"'; } | \"\$0\" import /dev/stdin" "$tool")"
