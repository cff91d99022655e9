#!/usr/bin/env bash
# Whole-process time and peak memory of the two runs that show no window,
# "Quilmera -uninstall" and a download hand-off, with a display present.
# The window module is loaded only when a window is needed, so these runs
# should never map the toolkit; for comparison each is also run with the
# module preloaded (LD_PRELOAD), as a program linked with FLTK would start.
#
#   bench/front_end_bench.sh [build-dir]     (default: build)
#
# Needs hyperfine and GNU time (/usr/bin/time); starts Xvfb when DISPLAY is
# not set. Everything happens in a temporary prefix.
set -euo pipefail

build=${1:-build}
bin=$(cd "$build/bin" && pwd)
module=$bin/libquilmera_gui.so
for tool in hyperfine /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "front_end_bench: $tool is missing" >&2; exit 1; }
done
[ -x "$bin/Quilmera" ] && [ -x "$bin/quilmera-reg" ] ||
  { echo "front_end_bench: build Quilmera and quilmera-reg in $build first" >&2; exit 1; }
[ -f "$module" ] || { echo "front_end_bench: $module is missing (FLTK not found?)" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  command -v Xvfb >/dev/null || { echo "front_end_bench: no DISPLAY and no Xvfb" >&2; exit 1; }
  exec 3<> "$work/display"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$work/display")"
fi

export XDG_DATA_HOME=$work/data HOME=$work/home
mkdir -p "$HOME" "$work/downloads"
reg() { "$bin/quilmera-reg" "$@" >/dev/null; }
# Navigator is there (so -uninstall has keys to look at), the saved-archives
# folder exists, and the archiver is a program that does nothing.
reg add 'HKCU\Software\Netscape\Netscape Navigator\Viewers' /f
reg add 'HKCU\Software\Ostrella\Quilmera\Settings' /v LaunchDir /d 'C:\Saved' /f
reg add 'HKCR\Kestro\Shell\Open\Command' /ve /d 'C:\Kestro\kestro32.exe "%1"' /f
prefix=$XDG_DATA_HOME/quilmera
mkdir -p "$prefix/drive_c/Saved" "$prefix/drive_c/Kestro"
ln -sf /bin/true "$prefix/drive_c/Kestro/kestro32.exe"
head -c 1048576 /dev/urandom > "$work/seed.zip"
download=$work/downloads/archive.zip
prepare="rm -f $prefix/drive_c/Saved/archive.zip; cp $work/seed.zip $download"

# Whether a run maps the toolkit at all.
maps_fltk() {
  local trace
  trace=$(env LD_PRELOAD="$1" LD_DEBUG=files "${@:2}" 2>&1 >/dev/null || true)
  if grep -q 'libfltk' <<<"$trace"; then
    echo yes
  else
    echo no
  fi
}

# Median peak resident set (KiB) of 15 runs.
peak_kib() {
  local preload=$1; shift
  for _ in $(seq 15); do
    eval "$prepare"
    env LD_PRELOAD="$preload" /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n1
  done | sort -n | sed -n 8p
}

echo "Quilmera front-end bench: $bin (DISPLAY=$DISPLAY)"
echo
printf '%-28s %-8s %-12s\n' "run" "fltk" "peak RSS"
for preload in "" "$module"; do
  label=lazy; [ -n "$preload" ] && label=preloaded
  eval "$prepare"
  printf '%-28s %-8s %-12s\n' "uninstall ($label)" \
    "$(maps_fltk "$preload" "$bin/Quilmera" -uninstall)" \
    "$(peak_kib "$preload" "$bin/Quilmera" -uninstall) KiB"
  eval "$prepare"
  printf '%-28s %-8s %-12s\n' "download ($label)" \
    "$(maps_fltk "$preload" "$bin/Quilmera" "$download")" \
    "$(peak_kib "$preload" "$bin/Quilmera" "$download") KiB"
done
echo

hyperfine -N --warmup 5 --runs "${RUNS:-50}" --prepare "sh -c '$prepare'" \
  -n 'uninstall (lazy)' "env LD_PRELOAD= $bin/Quilmera -uninstall" \
  -n 'uninstall (preloaded)' "env LD_PRELOAD=$module $bin/Quilmera -uninstall" \
  -n 'download (lazy)' "env LD_PRELOAD= $bin/Quilmera $download" \
  -n 'download (preloaded)' "env LD_PRELOAD=$module $bin/Quilmera $download"
