#!/usr/bin/env bash
# Builds every fuzz/NAME_fuzz.cpp as a libFuzzer target (clang, AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs each for a bounded time.
#   scripts/fuzz.sh          every target, FUZZ_SECONDS each (default 30)
#   scripts/fuzz.sh NAME     one target (NAME or NAME_fuzz)
#
# A target lists the repository sources it links on lines of their own,
#   // sources: handoff/url_name.cpp platform/registry_hive.cpp
# (several such lines add up), and may list libraries (// libraries: sqlite3). Includes are relative
# to the repository root. Seeds are in fuzz/seeds/NAME/ (small, committed);
# fuzz/NAME.dict, if present, is its dictionary. What a run finds goes to
# build-fuzz/corpus/NAME/, kept between runs; a crash, a leak or a failed
# check leaves its input in build-fuzz/crashes/NAME/, and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

seconds="${FUZZ_SECONDS:-30}"
out=build-fuzz
cxx="${FUZZ_CXX:-}"
if [ -z "$cxx" ]; then
  for candidate in clang++ clang++-19 clang++-16 clang++-15 clang++-14; do
    if command -v "$candidate" >/dev/null; then
      cxx="$candidate"
      break
    fi
  done
fi
if [ -z "$cxx" ]; then
  echo "fuzz: no clang++ found; scripts/deps.sh installs Debian's clang" >&2
  exit 1
fi

targets=()
if [ $# -gt 0 ]; then
  name="${1%_fuzz}"
  name="${name%.cpp}"
  name="${name##*/}"
  if [ ! -f "fuzz/${name}_fuzz.cpp" ]; then
    echo "fuzz: no target fuzz/${name}_fuzz.cpp" >&2
    exit 1
  fi
  targets=("$name")
else
  for source in fuzz/*_fuzz.cpp; do
    name="$(basename "$source" _fuzz.cpp)"
    targets+=("$name")
  done
fi

# The words after "// FIELD:" on the target's lines of that field.
field() {
  sed -n "s|^// $2:[[:space:]]*||p" "$1" | tr '\n' ' '
}

flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer -Wall -Wextra -Werror -I.
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)

# Whether the binary is missing or older than its sources or any header.
stale() {
  local binary="$1" file
  shift
  [ -x "$binary" ] || return 0
  for file in "$@"; do
    [ "$file" -nt "$binary" ] && return 0
  done
  [ -n "$(find app framework handoff navigator platform resources tests/support -name '*.h' \
    -newer "$binary" -print -quit 2>/dev/null)" ]
}

build() {
  local name="$1" source="fuzz/$1_fuzz.cpp" binary="$out/fuzz/$1"
  local sources libraries
  read -r -a sources <<<"$(field "$source" sources)"
  read -r -a libraries <<<"$(field "$source" libraries)"
  local file
  for file in "${sources[@]}"; do
    if [ ! -f "$file" ]; then
      echo "fuzz: $source lists $file, which does not exist" >&2
      return 1
    fi
  done
  if ! stale "$binary" "$source" "${sources[@]}"; then
    return 0
  fi
  echo "fuzz: building $name"
  mkdir -p "$out/fuzz"
  "$cxx" "${flags[@]}" "$source" "${sources[@]}" "${libraries[@]/#/-l}" -o "$binary"
}

run() {
  local name="$1" binary="$out/fuzz/$1"
  local corpus="$out/corpus/$name" crashes="$out/crashes/$name/" seeds="fuzz/seeds/$name"
  mkdir -p "$corpus" "$crashes"
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048
    -print_final_stats=1 -artifact_prefix="$crashes")
  [ -f "fuzz/$name.dict" ] && options+=(-dict="fuzz/$name.dict")
  local dirs=("$corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  echo "fuzz: running $name for ${seconds}s"
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
    "$binary" "${options[@]}" "${dirs[@]}" >"$out/fuzz/$name.log" 2>&1
}

mkdir -p "$out/fuzz"
passed=0
failed=0
for name in "${targets[@]}"; do
  if ! build "$name"; then
    echo "fuzz: $name does not build" >&2
    failed=$((failed + 1))
    continue
  fi
  if run "$name"; then
    grep -E '^stat::number_of_executed_units|^#[0-9]+ +DONE' "$out/fuzz/$name.log" | tail -n 2 |
      sed "s|^|fuzz: $name: |"
    passed=$((passed + 1))
  else
    echo "fuzz: $name FAILED; the end of its log ($out/fuzz/$name.log):" >&2
    tail -n 40 "$out/fuzz/$name.log" >&2
    echo "fuzz: the input is in $out/crashes/$name/; rerun it with $out/fuzz/$name FILE" >&2
    failed=$((failed + 1))
  fi
done

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
