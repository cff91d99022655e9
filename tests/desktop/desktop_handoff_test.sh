#!/usr/bin/env bash
# Browsers' tools hand downloads to the built program through the desktop:
# curl and wget download an archive from a local HTTP server (at a URL with a
# query) under a meaningless name, keeping the URL in user.xdg.origin.url;
# xdg-open and gio open, with quilmera.desktop the default for the type, hand
# the file to Quilmera. The archive must end up in the saved-archives folder
# under the URL's name, opened by the archive manager that
# `quilmera-archiver --register` chose: a stand-in desktop application, never
# Quilmera, although Quilmera is the desktop's default for archives.
#   desktop_handoff_test.sh BIN_DIR DESKTOP_FILE
set -euo pipefail
desktop_file=$2

for tool in curl wget xdg-open xdg-mime update-desktop-database python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/deps.sh installs it)"
    exit 77
  fi
done

. "$(dirname "$0")/private_desktop.sh"
private_desktop "$1" "$desktop_file"
# xdg-open consults the MIME defaults only when it believes there is a
# display; Quilmera looks at DISPLAY alone, so it stays on the text side.
unset DISPLAY
export WAYLAND_DISPLAY=quilmera-test-none
mkdir -p "$T/dl" "$T/www/pub"

# Quilmera's side: the saved-archives folder, and the one step that makes the
# desktop's archive manager the archiver.
"$bin/quilmera-reg" add 'HKCU\Software\Ostrella\Quilmera\Settings' /v LaunchDir /d 'C:\Saved' /f
"$bin/quilmera-archiver" --register || fail "quilmera-archiver --register"
saved=$T/data/quilmera/drive_c/Saved

# The desktop's side: Quilmera is the default for archives, and the stand-in
# archive manager handles them too.
for type in application/zip application/gzip; do
  xdg-mime default quilmera.desktop "$type"
  [ "$(xdg-mime query default "$type")" = quilmera.desktop ] || fail "quilmera.desktop is not the default for $type"
done

# The archives, served on 127.0.0.1 at a port the system picks.
python3 - "$T/www/pub" <<'EOT'
import io, sys, tarfile, zipfile
with zipfile.ZipFile(sys.argv[1] + "/desktop-kit.zip", "w") as z:
    z.writestr("readme.txt", "kit from curl\n")
with tarfile.open(sys.argv[1] + "/wget-kit.tar.gz", "w:gz") as t:
    data = b"kit from wget\n"
    info = tarfile.TarInfo("notes.txt")
    info.size = len(data)
    t.addfile(info, io.BytesIO(data))
EOT
serve "$T/www"
base=$base/pub

expect_handed() {
  local name=$1 served=$2 handed=$3 entry=$4
  expect_saved "$saved/$name" "$served" "$entry"
  [ ! -e "$handed" ] || fail "the handed file $handed is still there"
}

# curl, opened with xdg-open.
curl -sS --fail --xattr -o "$T/dl/tmp4f9x2q" "$base/desktop-kit.zip?session=9f2&lang=en"
python3 -c 'import os,sys; print(os.getxattr(sys.argv[1], "user.xdg.origin.url").decode())' \
  "$T/dl/tmp4f9x2q" | grep -qF "desktop-kit.zip?session=9f2" || fail "curl kept no URL"
xdg-open "$T/dl/tmp4f9x2q" 2>>"$T/quilmera.err" || fail "xdg-open failed"
expect_handed desktop-kit.zip "$T/www/pub/desktop-kit.zip" "$T/dl/tmp4f9x2q" readme.txt

# wget, opened with gio open where it is installed (else xdg-open again).
wget -q --xattr -O "$T/dl/dl-83hd" "$base/wget-kit.tar.gz?token=abc"
opener=(xdg-open)
command -v gio >/dev/null && opener=(gio open)
"${opener[@]}" "$T/dl/dl-83hd" 2>>"$T/quilmera.err" || fail "${opener[*]} failed"
expect_handed wget-kit.tar.gz "$T/www/pub/wget-kit.tar.gz" "$T/dl/dl-83hd" notes.txt

# Quilmera was never started as the archiver: every archiver start was the
# stand-in's, one for each download.
[ "$(grep -c '^kestro-sim started' "$log")" = 2 ] ||
  fail "the archive manager was started other than once for each download"
