#!/usr/bin/env bash
# Shows Quilmera's main job from start to end, on a fresh prefix of its own:
# Navigator downloads an archive, hands it to Quilmera, Quilmera moves it to
# the saved-archives folder and opens it in the archiver.
#
#   scripts/demo.sh          run the demo; its prefix is removed at the end
#   scripts/demo.sh --keep   keep the demo's prefix to look around in it
#
# Your own prefix (~/.local/share/quilmera) is never touched: the demo points
# XDG_DATA_HOME at a temporary folder. It needs no display.
# QUILMERA_BUILD_DIR names another build folder than build/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

keep=0
case "${1:-}" in
  "") ;;
  --keep) keep=1 ;;
  *) echo "usage: scripts/demo.sh [--keep]" >&2; exit 2 ;;
esac

if [ -t 1 ]; then
  step() { printf '\n\033[1m==> %s\033[0m\n' "$*"; }
else
  step() { printf '\n==> %s\n' "$*"; }
fi
say() { printf '    %s\n' "$*"; }
indent() { sed 's/^/    | /'; }

step "Checking that the Debian packages the build needs are installed"
bash scripts/deps.sh
say "All there."

build=${QUILMERA_BUILD_DIR:-build}
step "Building Quilmera and its helpers into $build/ (the first time takes a few minutes)"
build_log=$(mktemp "${TMPDIR:-/tmp}/quilmera-demo-build.XXXXXX")
if ! { cmake -S . -B "$build" &&
  cmake --build "$build" -j"$(nproc)" --target Quilmera navigator-sim kestro-sim quilmera-reg; } \
  >"$build_log" 2>&1; then
  tail -n 40 "$build_log" >&2
  echo "demo: the build failed; its whole output is in $build_log" >&2
  exit 1
fi
rm -f "$build_log"
bin=$(cd "$build/bin" && pwd)
for program in Quilmera navigator-sim kestro-sim quilmera-reg; do
  [ -x "$bin/$program" ] || { echo "demo: $bin/$program was not built" >&2; exit 1; }
done
say "Quilmera, navigator-sim (stands in for Netscape Navigator), kestro-sim (stands in"
say "for the Kestro archiver) and quilmera-reg (the registry tool) are in $build/bin/."

demo=$(mktemp -d "${TMPDIR:-/tmp}/quilmera-demo.XXXXXX")
if [ "$keep" -eq 0 ]; then
  trap 'rm -rf "$demo"' EXIT
fi
export XDG_DATA_HOME=$demo/data
# A home and desktop settings of the demo's own: the setup also makes
# Quilmera the desktop's application for archives, which is not the demo's
# to change for you.
export HOME=$demo/home XDG_CONFIG_HOME=$demo/config
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
unset DISPLAY WAYLAND_DISPLAY  # every question is asked on this terminal
prefix=$XDG_DATA_HOME/quilmera

step "Preparing a fresh Windows world (the prefix) in $prefix"
"$bin/navigator-sim" install | indent
say "That is what installing Netscape Navigator writes: its list of known types and"
say "the viewers it starts for them."
mkdir -p "$prefix/drive_c/Kestro"
ln -sfn "$bin/kestro-sim" "$prefix/drive_c/Kestro/kestro32.exe"
"$bin/quilmera-reg" add 'HKCR\Kestro\Shell\Open\Command' /ve /d 'C:\Kestro\kestro32.exe "%1"' /f \
  | indent
say "The archiver is installed: C:\\Kestro\\kestro32.exe (a link to kestro-sim) and its"
say "open command, C:\\Kestro\\kestro32.exe \"%1\", which Quilmera reads to find it."
"$bin/quilmera-reg" add 'HKCU\Software\Ostrella\Quilmera\Settings' /v LaunchDir /d 'C:\Download' \
  /f | indent
say "The saved-archives folder offered is C:\\Download, in the prefix (on a desktop the"
say "default is a folder in your download folder)."

step "Running Quilmera's setup and answering Yes (typed for you: \"y\")"
# The setup dialog runs on a terminal; script(1) gives it one. The answer is
# typed once the dialog is up, so that it shows after its prompt.
{ sleep 1; printf 'y\n'; } | script -qec "$(printf '%q' "$bin/Quilmera")" /dev/null | tr -d '\r' | indent \
  || true  # the setup mode has no exit status of its own: the registry tells
if ! "$bin/quilmera-reg" query 'HKCU\Software\Netscape\Netscape Navigator\Viewers' \
  /v application/x-kestro >/dev/null 2>&1; then
  echo "demo: the setup did not register Quilmera with Navigator" >&2
  exit 1
fi
say "Quilmera is now Navigator's viewer for archives; the saved-archives folder is:"
"$bin/quilmera-reg" query 'HKCU\Software\Ostrella\Quilmera\Settings' /v LaunchDir \
  | grep LaunchDir | indent

step "Making a small archive to download"
mkdir -p "$demo/site/kestro-demo"
printf 'Hello from the Quilmera demo.\n' >"$demo/site/kestro-demo/README.txt"
printf 'one\ntwo\nthree\n' >"$demo/site/kestro-demo/numbers.txt"
tar -czf "$demo/site/kestro-demo.tar.gz" -C "$demo/site" kestro-demo
url=https://archives.example.com/pub/kestro-demo.tar.gz
say "$demo/site/kestro-demo.tar.gz, to be downloaded as $url"

step "Navigator downloads it and hands it to its viewer, Quilmera"
"$bin/navigator-sim" download "$demo/site/kestro-demo.tar.gz" --url "$url" | indent

step "The archiver was started on the saved archive; this is what it showed"
log=$prefix/kestro-sim.log
for _ in $(seq 1 100); do
  [ -s "$log" ] && break
  sleep 0.1
done
if [ ! -s "$log" ]; then
  echo "demo: the archiver did not start (no $log)" >&2
  exit 1
fi
indent <"$log"

step "The archive in the saved-archives folder (C:\\Download)"
saved=$prefix/drive_c/Download/kestro-demo.tar.gz
ls -l "$prefix/drive_c/Download" | indent
[ -f "$saved" ] || { echo "demo: $saved is missing" >&2; exit 1; }

step "Closing Navigator, which deletes its temporary files"
"$bin/navigator-sim" close | indent
[ -f "$saved" ] || { echo "demo: closing Navigator deleted the saved archive" >&2; exit 1; }
say "The saved archive is still there: $saved"

step "Done"
say "Navigator's temporary file became C:\\Download\\kestro-demo.tar.gz, named after its"
say "URL, and it outlives Navigator."
if [ "$keep" -eq 1 ]; then
  say "The demo's prefix is kept in $prefix; try, for instance:"
  say "  XDG_DATA_HOME=$XDG_DATA_HOME $bin/quilmera-reg query 'HKCU\\Software\\Netscape' /s"
else
  say "The demo's prefix is removed now (run with --keep to look around in it)."
fi
