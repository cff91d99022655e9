#!/usr/bin/env bash
# Chromium, set to open zip files when they are downloaded ("Always open
# files of this type"), finishes the download in its download folder and
# hands it to xdg-open, which hands it to Quilmera, the desktop's default for
# zip files. Quilmera moves it into the default saved-archives folder
# (~/Downloads/Archives) under its own name (Chromium keeps no URL with the
# file) and the desktop's archive manager (a stand-in) opens it.
#   chromium_test.sh BIN_DIR DESKTOP_FILE
set -euo pipefail

for tool in chromium xdg-open update-desktop-database python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/deps.sh installs it)"
    exit 77
  fi
done

. "$(dirname "$0")/private_desktop.sh"
private_desktop "$1" "$2"
# xdg-open consults the MIME defaults only when it believes there is a
# display; Quilmera looks at DISPLAY alone, so it stays on the text side.
unset DISPLAY
export WAYLAND_DISPLAY=quilmera-test-none

manager=$("$bin/quilmera-archiver" --setup) || fail "quilmera-archiver --setup: $manager"
[ "$manager" = "Stand-in Archive Manager" ] || fail "the archive manager found: $manager"

mkdir -p "$T/www" "$HOME/Downloads" "$T/chromium/Default"
python3 - "$T/www" <<'EOT'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1] + "/chromium-kit.zip", "w") as z:
    z.writestr("from-chromium.txt", "kit from Chromium\n")
EOT
serve "$T/www"
cat >"$T/chromium/Default/Preferences" <<EOT
{"download": {"default_directory": "$HOME/Downloads", "prompt_for_download": false,
              "extensions_to_open": "zip", "directory_upgrade": true}}
EOT
# A group of its own: ended, with its helper processes, before its profile
# is removed.
setsid chromium --headless --no-sandbox --disable-gpu --user-data-dir="$T/chromium" \
  "$base/chromium-kit.zip" >"$T/chromium.log" 2>&1 &
chromium=$!
trap 'end_group "$chromium"; private_desktop_cleanup' EXIT

# The private home is under /tmp, a folder the system empties: the download
# in its ~/Downloads is at risk, so it is moved. (A user's own ~/Downloads is
# not, and opens where it lies: installed_desktop_test.sh.)
saved=$HOME/Downloads/Archives/chromium-kit.zip
expect_saved "$saved" "$T/www/chromium-kit.zip" from-chromium.txt
[ ! -e "$HOME/Downloads/chromium-kit.zip" ] || fail "the download is still in ~/Downloads"
echo "ok: Chromium's finished download reached $saved"
