#!/usr/bin/env bash
# The installed package as a new user meets it, on a display (Xvfb) with no
# Navigator: Quilmera started as the menu starts it (no argument), Yes on
# the folder it offers. Then the desktop hands archives to it: xdg-open
# and Firefox ESR (its temporary download) both reach the picked folder and
# the archive manager (a stand-in) found by the setup.
#   menu_setup_test.sh BIN_DIR SCREENSHOT
# BIN_DIR holds the stand-in (kestro-sim); the programs tested are the
# installed ones on PATH. SCREENSHOT gets the message the setup ends with.
set -eEuo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND (status $?)" >&2' ERR
shot=$(realpath -m "$2")
for tool in Xvfb xdotool import firefox-esr xdg-open update-desktop-database; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ "$(command -v Quilmera)" = /usr/bin/Quilmera ] || { echo "FAIL: Quilmera is not installed"; exit 1; }

KESTRO_SIM=$(cd "$1" && pwd)/kestro-sim
. "$(dirname "$0")/private_desktop.sh"
private_desktop /usr/bin

# A display of its own: Xvfb picks a free number and writes it once it is
# ready.
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$T/display" 2>"$T/xvfb.err" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; private_desktop_cleanup' EXIT
for _ in $(seq 300); do
  [ -s "$T/display" ] && break
  sleep 0.1
done
[ -s "$T/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(head -n 1 "$T/display") NO_AT_BRIDGE=1

. "$(dirname "$0")/setup_window.sh"
FAILED_SCREEN=${shot%.png}-failed.png

mkdir -p "$HOME/Downloads"  # as a desktop makes it at the first login
# Picked through Browse, in place of the folder the dialog offers (a folder
# in the download folder, not made yet, so the chooser starts in the current
# folder: the home folder, as a menu starts programs).
picked="$HOME/My Archives"
mkdir -p "$picked"
(cd "$HOME" && exec Quilmera </dev/null >"$T/setup.err" 2>&1) &
setup=$!
dialog=$(window "Quilmera Setup")
choose_folder_in_setup "$dialog" "$picked"
# Back in the dialog with the folder picked (Browse keeps the focus): Yes.
keys "$dialog" alt+y
box=$(window Quilmera)
import -display "$DISPLAY" -window "$box" "$shot"
keys "$box" Return
wait "$setup" || fail "the setup ended with status $?"

# Set up: the folder, the desktop's defaults, the archive manager.
reg=$(quilmera-reg query 'HKCU\Software\Ostrella\Quilmera\Settings' /v LaunchDir)
grep -qF "Z:${picked//\//\\}" <<<"$reg" || fail "LaunchDir: $reg"
[ "$(xdg-mime query default application/zip)" = quilmera.desktop ] || fail "not the default for zip"
[ "$(readlink -f "$XDG_DATA_HOME/quilmera/drive_c/Kestro/kestro32.exe")" = /usr/bin/quilmera-archiver ] ||
  fail "the archive manager's bridge is not the archiver"
echo "ok: set up from the menu, the saved-archives folder: $picked"

mkdir -p "$T/www" "$T/dl"
python3 - "$T/www" <<'EOT'
import sys, zipfile
for name in ("opened-kit.zip", "firefox-kit.zip"):
    with zipfile.ZipFile(f"{sys.argv[1]}/{name}", "w") as z:
        z.writestr(name + ".txt", "from " + name + "\n")
EOT

# xdg-open, as a file manager opens a file.
cp "$T/www/opened-kit.zip" "$T/dl/opened-kit.zip"
xdg-open "$T/dl/opened-kit.zip" 2>"$T/xdg-open.err" || fail "xdg-open failed"
expect_saved "$picked/opened-kit.zip" "$T/www/opened-kit.zip" opened-kit.zip.txt

# Firefox ESR's temporary download.
serve "$T/www"
firefox_start "$base/firefox-kit.zip" /usr/bin/Quilmera
expect_saved "$picked/firefox-kit.zip" "$T/www/firefox-kit.zip" firefox-kit.zip.txt
firefox_quit
cmp -s "$T/www/firefox-kit.zip" "$picked/firefox-kit.zip" || fail "the archive did not outlive Firefox"
echo "ok: xdg-open and Firefox reached $picked and the archive manager"
