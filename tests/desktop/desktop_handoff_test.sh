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
bin=$(cd "$1" && pwd)
desktop_file=$2

for tool in curl wget xdg-open xdg-mime update-desktop-database python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/deps.sh installs it)"
    exit 77
  fi
done

T=$(mktemp -d /tmp/quilmera-desktop.XXXXXX)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  [ -n "${KEEP:-}" ] || rm -rf "$T"
}
trap cleanup EXIT

# A private desktop: its own data, configuration and applications. Only the
# shared MIME database is the machine's, so that types are recognised.
mkdir -p "$T/home" "$T/data/applications" "$T/config" "$T/sys" "$T/dl" "$T/www/pub"
ln -s /usr/share/mime "$T/sys/mime"
export HOME=$T/home XDG_DATA_HOME=$T/data XDG_CONFIG_HOME=$T/config XDG_CACHE_HOME=$T/home/.cache
export XDG_DATA_DIRS=$T/sys XDG_CONFIG_DIRS=$T/sys
unset DISPLAY XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID
unset DBUS_SESSION_BUS_ADDRESS BROWSER
# xdg-open consults the MIME defaults only when it believes there is a
# display; Quilmera looks at DISPLAY alone, so it stays on the text side.
export WAYLAND_DISPLAY=quilmera-test-none

fail() {
  echo "FAIL: $*"
  for log in "$T/data/quilmera/kestro-sim.log" "$T/quilmera.err"; do
    [ -f "$log" ] && { echo "--- $log"; cat "$log"; }
  done
  exit 1
}

# Quilmera's side: the saved-archives folder, and the one step that makes the
# desktop's archive manager the archiver.
"$bin/quilmera-reg" add 'HKCU\Software\Ostrella\Quilmera\Settings' /v LaunchDir /d 'C:\Saved' /f
"$bin/quilmera-archiver" --register || fail "quilmera-archiver --register"
saved=$T/data/quilmera/drive_c/Saved

# The desktop's side: Quilmera is the default for archives, and a stand-in
# archive manager (the project's archiver stand-in) handles them too.
sed "s|^Exec=Quilmera|Exec=$bin/Quilmera|" "$desktop_file" >"$T/data/applications/quilmera.desktop"
cat >"$T/data/applications/stand-in-archive-manager.desktop" <<EOT
[Desktop Entry]
Type=Application
Name=Stand-in Archive Manager
Exec=$bin/kestro-sim %f
MimeType=application/zip;application/gzip;application/x-compressed-tar;
EOT
# What installing a desktop file does: the type index GIO reads.
update-desktop-database "$T/data/applications"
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
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$T/www" >"$T/server.log" 2>&1 &
server=$!
port=
while [ -z "$port" ]; do
  kill -0 "$server" 2>/dev/null || fail "the HTTP server did not start: $(cat "$T/server.log")"
  sleep 0.1
  port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$T/server.log" | head -n 1)
done
base="http://127.0.0.1:$port/pub"

# Waits for the archive to be saved as name and for the archiver to have
# listed it there, as long as it takes (the test's time limit ends a wait for
# what never comes).
expect_saved() {
  local name=$1 served=$2 handed=$3 entry=$4
  until [ -f "$saved/$name" ] && grep -qF "argument 1: $saved/$name" "$T/data/quilmera/kestro-sim.log" 2>/dev/null; do
    sleep 0.1
  done
  [ -f "$saved/$name" ] || fail "$name was not saved in $saved: $(ls -A "$saved" 2>&1)"
  cmp -s "$served" "$saved/$name" || fail "$saved/$name is not what was served"
  [ ! -e "$handed" ] || fail "the handed file $handed is still there"
  grep -qF "argument 1: $saved/$name" "$T/data/quilmera/kestro-sim.log" || fail "the archive manager was not started on $name"
  grep -qF "$entry" "$T/data/quilmera/kestro-sim.log" || fail "the archive manager did not list $entry"
  echo "ok: $name"
}

# curl, opened with xdg-open.
curl -sS --fail --xattr -o "$T/dl/tmp4f9x2q" "$base/desktop-kit.zip?session=9f2&lang=en"
python3 -c 'import os,sys; print(os.getxattr(sys.argv[1], "user.xdg.origin.url").decode())' \
  "$T/dl/tmp4f9x2q" | grep -qF "desktop-kit.zip?session=9f2" || fail "curl kept no URL"
xdg-open "$T/dl/tmp4f9x2q" 2>>"$T/quilmera.err" || fail "xdg-open failed"
expect_saved desktop-kit.zip "$T/www/pub/desktop-kit.zip" "$T/dl/tmp4f9x2q" readme.txt

# wget, opened with gio open where it is installed (else xdg-open again).
wget -q --xattr -O "$T/dl/dl-83hd" "$base/wget-kit.tar.gz?token=abc"
opener=(xdg-open)
command -v gio >/dev/null && opener=(gio open)
"${opener[@]}" "$T/dl/dl-83hd" 2>>"$T/quilmera.err" || fail "${opener[*]} failed"
expect_saved wget-kit.tar.gz "$T/www/pub/wget-kit.tar.gz" "$T/dl/dl-83hd" notes.txt

# Quilmera was never started as the archiver: every archiver start was the
# stand-in's, one for each download.
[ "$(grep -c '^kestro-sim started' "$T/data/quilmera/kestro-sim.log")" = 2 ] ||
  fail "the archive manager was started other than once for each download"
