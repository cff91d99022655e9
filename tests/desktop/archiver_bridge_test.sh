#!/usr/bin/env bash
# quilmera-archiver: --register never replaces another archiver's program or
# open command; started on an archive for which the desktop has nothing but
# Quilmera, it starts no Quilmera and shows the archive's folder instead.
#   archiver_bridge_test.sh BIN_DIR DESKTOP_FILE
set -euo pipefail
bin=$(cd "$1" && pwd)
desktop_file=$2
command -v update-desktop-database >/dev/null || { echo "SKIP: desktop-file-utils"; exit 77; }

T=$(mktemp -d /tmp/quilmera-bridge.XXXXXX)
trap 'rm -rf "$T"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
key='HKCR\Kestro\Shell\Open\Command'

# A fresh prefix for each case, in its own XDG_DATA_HOME.
use_prefix() {
  export XDG_DATA_HOME=$T/$1
  mkdir -p "$XDG_DATA_HOME"
  "$bin/quilmera-reg" query 'HKCU' >/dev/null 2>&1 || true  # makes the prefix
  prefix=$XDG_DATA_HOME/quilmera
  mkdir -p "$prefix/drive_c/Kestro"
}
command_now() {
  "$bin/quilmera-reg" query "$key" /ve 2>/dev/null | sed -n 's/.*REG_SZ *//p'
}

# Fresh: linked and registered; again: nothing to do, still fine.
use_prefix fresh
"$bin/quilmera-archiver" --register >/dev/null || fail "fresh --register"
[ "$(readlink -f "$prefix/drive_c/Kestro/kestro32.exe")" = "$(readlink -f "$bin/quilmera-archiver")" ] ||
  fail "kestro32.exe does not lead to quilmera-archiver"
[ "$(command_now)" = 'C:\Kestro\kestro32.exe "%1"' ] || fail "open command: $(command_now)"
"$bin/quilmera-archiver" --register >/dev/null || fail "a second --register"

# Another archiver's program is there: nothing changes.
use_prefix program
printf 'real archiver\n' >"$prefix/drive_c/Kestro/kestro32.exe"
if "$bin/quilmera-archiver" --register 2>"$T/err"; then fail "replaced another archiver's program"; fi
grep -q "rm '" "$T/err" || fail "no word on what to remove: $(cat "$T/err")"
[ "$(cat "$prefix/drive_c/Kestro/kestro32.exe")" = "real archiver" ] || fail "the program was changed"
[ -z "$(command_now)" ] || fail "a command was registered anyway"

# A link to another program is another archiver too.
use_prefix link
ln -s "$bin/kestro-sim" "$prefix/drive_c/Kestro/kestro32.exe"
if "$bin/quilmera-archiver" --register 2>/dev/null; then fail "replaced a link to another archiver"; fi
[ "$(readlink "$prefix/drive_c/Kestro/kestro32.exe")" = "$bin/kestro-sim" ] || fail "the link was changed"

# Another archiver's open command is registered: nothing changes.
use_prefix command
"$bin/quilmera-reg" add "$key" /ve /d 'D:\Tools\Kestro\kestro32.exe "%1"' /f >/dev/null
if "$bin/quilmera-archiver" --register 2>"$T/err"; then fail "replaced another archiver's command"; fi
grep -q "quilmera-reg delete" "$T/err" || fail "no word on what to remove: $(cat "$T/err")"
[ "$(command_now)" = 'D:\Tools\Kestro\kestro32.exe "%1"' ] || fail "the command was changed"
[ ! -e "$prefix/drive_c/Kestro/kestro32.exe" ] || fail "a link was made anyway"

# Only Quilmera handles zip files, under its own desktop id and under others
# whose entries run it (by its name, or through a link of another name): it
# is not started, the folder is shown (by a stand-in file manager that writes
# down what it was given, then says so through a pipe the test waits on).
use_prefix open
mkdir -p "$T/home" "$T/config" "$T/sys" "$XDG_DATA_HOME/applications" "$T/saved" "$T/links"
ln -s /usr/share/mime "$T/sys/mime"
export HOME=$T/home XDG_CONFIG_HOME=$T/config XDG_DATA_DIRS=$T/sys XDG_CONFIG_DIRS=$T/sys
unset DBUS_SESSION_BUS_ADDRESS DISPLAY
sed "s|^Exec=Quilmera|Exec=$bin/Quilmera|" "$desktop_file" >"$XDG_DATA_HOME/applications/quilmera.desktop"
ln -s "$bin/Quilmera" "$T/links/open-archive"
for entry in "archive-saver:$bin/Quilmera" "archive-opener:$T/links/open-archive"; do
  cat >"$XDG_DATA_HOME/applications/${entry%%:*}.desktop" <<EOT
[Desktop Entry]
Type=Application
Name=${entry%%:*}
Exec=${entry#*:} %f
MimeType=application/zip;
EOT
done
mkfifo "$T/shown"
printf '#!/bin/sh\n"%s/kestro-sim" "$@"\necho shown >"%s/shown"\n' "$bin" "$T" >"$T/file-manager"
chmod +x "$T/file-manager"
cat >"$XDG_DATA_HOME/applications/stand-in-file-manager.desktop" <<EOT
[Desktop Entry]
Type=Application
Name=Stand-in File Manager
Exec=$T/file-manager %f
MimeType=inode/directory;
EOT
update-desktop-database "$XDG_DATA_HOME/applications"
python3 -c 'import zipfile,sys; zipfile.ZipFile(sys.argv[1],"w").writestr("a.txt","a")' "$T/saved/kit.zip"
# Any application started on the archive (Quilmera among them) would have
# made the status 0 and said nothing of a missing one.
status=0
"$bin/quilmera-archiver" "$T/saved/kit.zip" 2>"$T/err" || status=$?
[ "$status" = 1 ] || fail "exit status $status with no archive manager"
grep -q "no application" "$T/err" || fail "no word on the missing application: $(cat "$T/err")"
read -r _ <"$T/shown"
grep -q "argument 1: $T/saved$" "$prefix/kestro-sim.log" || fail "the folder was not shown"

# A D-Bus activated archive manager (as file-roller is) is asked over the
# session bus; the request must have left before quilmera-archiver ends.
if command -v dbus-run-session >/dev/null; then
  use_prefix dbus
  mkdir -p "$XDG_DATA_HOME/applications" "$XDG_DATA_HOME/dbus-1/services"
  cat >"$XDG_DATA_HOME/applications/org.example.StandInArchiver.desktop" <<EOT
[Desktop Entry]
Type=Application
Name=Stand-in D-Bus Archiver
Exec=/bin/false %f
DBusActivatable=true
MimeType=application/zip;
EOT
  cat >"$XDG_DATA_HOME/dbus-1/services/org.example.StandInArchiver.service" <<EOT
[D-BUS Service]
Name=org.example.StandInArchiver
Exec=/bin/sh -c 'echo activated >"$T/activated"'
EOT
  printf '[Default Applications]\napplication/zip=org.example.StandInArchiver.desktop\n' \
    >"$XDG_CONFIG_HOME/mimeapps.list"
  update-desktop-database "$XDG_DATA_HOME/applications"
  # The bus lives until the stand-in has been started and said so through
  # the pipe; a request that never left leaves the test waiting (and the
  # test's time limit ends it).
  mkfifo "$T/activated"
  XDG_DATA_DIRS=$XDG_DATA_HOME:$T/sys dbus-run-session -- \
    sh -c '"$1" "$2" && read -r _ <"$3"' sh "$bin/quilmera-archiver" "$T/saved/kit.zip" \
    "$T/activated" 2>"$T/err" || fail "D-Bus start: $(cat "$T/err")"
fi
echo "ok"
