#!/usr/bin/env bash
# Firefox ESR, set to download what it opens with another application into
# its temporary folder (browser.download.start_downloads_in_tmp_dir), hands
# an archive served on 127.0.0.1 to the built Quilmera, its choice for zip
# files in handlers.json. Quilmera saves it in the default saved-archives
# folder (~/Downloads/Archives) and the desktop's archive manager (a
# stand-in) opens it. Firefox then quits as a user quits it and empties its
# temporary folder: the saved archive is still there.
#   firefox_test.sh BIN_DIR DESKTOP_FILE
set -euo pipefail

for tool in firefox-esr update-desktop-database python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/deps.sh installs it)"
    exit 77
  fi
done

. "$(dirname "$0")/private_desktop.sh"
private_desktop "$1" "$2"
unset DISPLAY WAYLAND_DISPLAY

# Quilmera's own setup step for the desktop: the defaults for its types and
# the archive manager found.
manager=$("$bin/quilmera-archiver" --setup) || fail "quilmera-archiver --setup: $manager"
[ "$manager" = "Stand-in Archive Manager" ] || fail "the archive manager found: $manager"

mkdir -p "$T/www" "$HOME/Downloads"  # as a desktop makes it at the first login
python3 - "$T/www" <<'EOT'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1] + "/firefox-kit.zip", "w") as z:
    z.writestr("from-firefox.txt", "kit from Firefox\n")
EOT
serve "$T/www"

firefox_start "$base/firefox-kit.zip" "$bin/Quilmera"

saved=$HOME/Downloads/Archives/firefox-kit.zip
expect_saved "$saved" "$T/www/firefox-kit.zip" from-firefox.txt

firefox_quit

temp=$(ls -d "$TMPDIR"/mozilla_* 2>/dev/null | head -n 1)
[ -n "$temp" ] || fail "Firefox made no temporary folder in $TMPDIR"
[ -z "$(ls -A "$temp")" ] || fail "Firefox left files in $temp: $(ls -A "$temp")"
cmp -s "$T/www/firefox-kit.zip" "$saved" || fail "the saved archive did not outlive Firefox"
[ "$(ls -A "$HOME/Downloads/Archives")" = firefox-kit.zip ] ||
  fail "the saved-archives folder holds: $(ls -A "$HOME/Downloads/Archives")"
echo "ok: the archive outlived Firefox's temporary folder ($temp)"
