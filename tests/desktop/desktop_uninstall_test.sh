#!/usr/bin/env bash
# Quilmera -uninstall gives the desktop back what quilmera-archiver --setup
# changed, and nothing else: the user's defaults, comments and other entries
# in mimeapps.list, a default they chose since, their own archiver.
#   desktop_uninstall_test.sh BIN_DIR DESKTOP_FILE
set -euo pipefail
command -v update-desktop-database >/dev/null || { echo "SKIP: desktop-file-utils"; exit 77; }
command -v xdg-mime >/dev/null || { echo "SKIP: xdg-utils"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
. "$here/private_desktop.sh"
private_desktop "$1" "$2"
key='HKCR\Kestro\Shell\Open\Command'
list=$XDG_CONFIG_HOME/mimeapps.list
link=$XDG_DATA_HOME/quilmera/drive_c/Kestro/kestro32.exe

command_now() {
  "$bin/quilmera-reg" query "$key" /ve 2>/dev/null | sed -n 's/.*REG_SZ *//p'
}
default_of() {
  xdg-mime query default "$1"
}
# The user's own entry for a type in mimeapps.list (xdg-mime would name an
# application that merely handles it when there is none).
entry_of() {
  awk -v key="$1=" '/^\[/ { group = $0 } group == "[Default Applications]" &&
    index($0, key) == 1 { print substr($0, length(key) + 1) }' "$list"
}
# A fresh prefix and the user's own mimeapps.list for each case.
fresh() {
  rm -rf "$XDG_DATA_HOME/quilmera"
  cat >"$list" <<'EOT'
# my defaults, kept by hand
[Default Applications]
application/zip=stand-in-archive-manager.desktop;
text/plain=editor.desktop;

[Added Associations]
text/plain=editor.desktop;
EOT
  cp "$list" "$T/list.before"
}
uninstall() {
  status=0
  "$bin/Quilmera" -uninstall >"$T/out" 2>"$T/uninstall.err" || status=$?
}

# Set up twice (the second must not take Quilmera's own entries for the
# user's), then uninstall: the file is the user's again, byte for byte.
fresh
"$bin/quilmera-archiver" --setup >/dev/null || fail "--setup"
"$bin/quilmera-archiver" --setup >/dev/null || fail "a second --setup"
[ "$(default_of application/zip)" = quilmera.desktop ] || fail "zip default: $(default_of application/zip)"
[ -L "$link" ] || fail "no archiver link after setup"
uninstall
[ "$status" = 0 ] || fail "-uninstall exit status $status"
[ "$(default_of application/zip)" = stand-in-archive-manager.desktop ] ||
  fail "zip default not given back: $(default_of application/zip)"
[ -z "$(entry_of application/gzip)" ] || fail "gzip has a default: $(entry_of application/gzip)"
cmp -s "$T/list.before" "$list" || fail "mimeapps.list differs: $(diff "$T/list.before" "$list")"
[ ! -e "$link" ] && [ ! -L "$link" ] || fail "the archiver link is left"
[ ! -e "$(dirname "$link")" ] || fail "the folder setup made is left"
[ -z "$(command_now)" ] || fail "the open command is left: $(command_now)"
uninstall
[ "$status" = 0 ] || fail "a second -uninstall: exit status $status"
cmp -s "$T/list.before" "$list" || fail "a second -uninstall changed mimeapps.list"

# A file with no [Added Associations] of its own gets the group setup added
# taken away again with its last entry.
fresh
sed -i '/^\[Added Associations\]$/,$d' "$list"
sed -i '${/^$/d}' "$list"
cp "$list" "$T/list.before"
"$bin/quilmera-archiver" --setup >/dev/null || fail "--setup"
grep -qx '\[Added Associations\]' "$list" || fail "setup added no association group"
uninstall
[ "$status" = 0 ] || fail "-uninstall exit status $status"
cmp -s "$T/list.before" "$list" || fail "the group setup added is left: $(diff "$T/list.before" "$list")"

# A default the user chose after setup stays; a type still Quilmera's is
# given back.
fresh
"$bin/quilmera-archiver" --setup >/dev/null || fail "--setup"
sed -i 's|^application/gzip=quilmera.desktop$|application/gzip=my-gzip.desktop;|' "$list"
uninstall
[ "$status" = 0 ] || fail "-uninstall exit status $status"
[ "$(entry_of application/gzip)" = "my-gzip.desktop;" ] ||
  fail "the user's later default was changed: $(entry_of application/gzip)"
[ "$(default_of application/zip)" = stand-in-archive-manager.desktop ] || fail "zip default not given back"

# The user's own archiver (a program, not a link to quilmera-archiver) and
# another open command are theirs: kept. So is an older setup's mimeapps.list
# entry of another application beside Quilmera's.
fresh
mkdir -p "$(dirname "$link")"
printf 'my archiver\n' >"$link"
"$bin/quilmera-reg" add "$key" /ve /d 'C:\Kestro\kestro32.exe /open "%1"' /f >/dev/null
"$bin/quilmera-archiver" --setup >/dev/null 2>&1 || fail "--setup beside another archiver"
uninstall
[ "$status" = 0 ] || fail "-uninstall exit status $status: $(cat "$T/out" "$T/uninstall.err")"
[ "$(cat "$link")" = "my archiver" ] || fail "the user's kestro32.exe was changed"
[ "$(command_now)" = 'C:\Kestro\kestro32.exe /open "%1"' ] || fail "the other command: $(command_now)"
# A link to another program with the same name is not ours either.
rm "$link"
ln -s "$bin/kestro-sim" "$link"
"$bin/quilmera-reg" add "$key" /ve /d 'C:\Kestro\kestro32.exe "%1"' /f >/dev/null
uninstall
[ "$(readlink "$link")" = "$bin/kestro-sim" ] || fail "a link to another program was removed"
[ "$(command_now)" = 'C:\Kestro\kestro32.exe "%1"' ] || fail "a command setup did not write was removed"

# No record (an older version's setup): Quilmera's defaults go, others stay.
fresh
printf '[Default Applications]\napplication/zip=quilmera.desktop;stand-in-archive-manager.desktop;\n' >"$list"
printf 'application/x-tar=quilmera.desktop\ntext/html=browser.desktop\n' >>"$list"
uninstall
[ "$status" = 0 ] || fail "-uninstall without a record: exit status $status"
[ "$(cat "$list")" = "$(printf '[Default Applications]\napplication/zip=stand-in-archive-manager.desktop;\ntext/html=browser.desktop')" ] ||
  fail "without a record: $(cat "$list")"

# mimeapps.list in a folder that cannot be written: exit 1, and the message
# names the file; the record stays for a run after the fix.
fresh
"$bin/quilmera-archiver" --setup >/dev/null || fail "--setup"
chmod a-w "$XDG_CONFIG_HOME"
if touch "$XDG_CONFIG_HOME/.probe" 2>/dev/null; then
  # Root writes anywhere: the folder is made read-only by a mount of its own.
  rm -f "$XDG_CONFIG_HOME/.probe"
  command -v unshare >/dev/null || { chmod u+w "$XDG_CONFIG_HOME"; echo "SKIP: read-only case"; echo ok; exit 0; }
  status=0
  unshare -m sh -c 'mount --bind "$1" "$1" && mount -o remount,ro,bind "$1" && exec "$2" -uninstall' \
    sh "$XDG_CONFIG_HOME" "$bin/Quilmera" >"$T/out" 2>"$T/uninstall.err" || status=$?
else
  uninstall
fi
chmod u+w "$XDG_CONFIG_HOME"
[ "$status" = 1 ] || fail "read-only folder: exit status $status"
grep -qF "$list" "$T/uninstall.err" || fail "the message does not name the file: $(cat "$T/uninstall.err")"
[ "$(default_of application/zip)" = quilmera.desktop ] || fail "the file changed anyway"
uninstall
[ "$status" = 0 ] || fail "-uninstall after the fix: $(cat "$T/uninstall.err")"
cmp -s "$T/list.before" "$list" || fail "after the fix: $(diff "$T/list.before" "$list")"
echo ok
