#!/usr/bin/env bash
# quilmera-archiver FILE opens an archive in the archive manager chosen by the
# type of its content: a zip named like a web page, a desktop entry or a
# script never reaches a browser, a shell or an interpreter; a dispatcher
# (xdg-open and its kind) is never taken for the archive manager.
#   archive_opener_test.sh BIN_DIR DESKTOP_FILE
set -euo pipefail
command -v update-desktop-database >/dev/null || { echo "SKIP: desktop-file-utils"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
. "$here/private_desktop.sh"
private_desktop "$1" "$2"
apps=$XDG_DATA_HOME/applications
mkdir -p "$T/saved" "$XDG_DATA_HOME/quilmera"

# A stand-in for the handler of each type the names suggest; it writes down
# that it was started, which must never happen.
printf '#!/bin/sh\necho "wrong: $*" >>"%s/wrong.log"\n' "$T" >"$T/wrong-handler"
chmod +x "$T/wrong-handler"
cat >"$apps/wrong-handler.desktop" <<EOT
[Desktop Entry]
Type=Application
Name=Wrong Handler
Exec=$T/wrong-handler %f
MimeType=text/html;application/x-desktop;application/x-shellscript;text/x-python;
EOT
update-desktop-database "$apps"
cat >"$XDG_CONFIG_HOME/mimeapps.list" <<EOT
[Default Applications]
application/zip=quilmera.desktop
text/html=wrong-handler.desktop
application/x-desktop=wrong-handler.desktop
application/x-shellscript=wrong-handler.desktop
text/x-python=wrong-handler.desktop
EOT

for name in page.html run.desktop run.sh tool.py; do
  file=$T/saved/$name
  python3 -c 'import zipfile,sys; zipfile.ZipFile(sys.argv[1],"w").writestr("inside.txt","a")' "$file"
  "$bin/quilmera-archiver" "$file" 2>"$T/opener.err" || fail "$name: exit status $?"
  # Whichever was started writes down that it was: wait for either.
  until grep -qF "argument 1: $file" "$log" 2>/dev/null || [ -s "$T/wrong.log" ]; do
    sleep 0.1
  done
  [ ! -e "$T/wrong.log" ] || fail "$name reached $(cat "$T/wrong.log")"
  grep -qF "inside.txt" "$log" || fail "$name: the archive manager did not list it"
  echo "ok: $name"
done

# Only a regular file is opened: not a link (even to an archive), a folder
# or a device.
ln -s "$T/saved/page.html" "$T/saved/link.zip"
for path in "$T/saved/link.zip" "$T/saved" /dev/zero; do
  status=0
  "$bin/quilmera-archiver" "$path" 2>"$T/opener.err" || status=$?
  [ "$status" = 1 ] || fail "$path: exit status $status"
  grep -q "not a file" "$T/opener.err" || fail "$path: $(cat "$T/opener.err")"
done

# A dispatcher as the default for zip files, run directly, through sh -c or
# env: the archive manager named is still the stand-in.
n=0
for exec in 'xdg-open %f' "sh -c 'gio open \"\$1\"' sh %f" 'env LANG=C exo-open %f' \
  '/usr/bin/kioclient5 exec %f'; do
  n=$((n + 1))
  cat >"$apps/dispatcher$n.desktop" <<EOT
[Desktop Entry]
Type=Application
Name=Dispatcher $n
Exec=$exec
MimeType=application/zip;
EOT
  update-desktop-database "$apps"
  printf '[Default Applications]\napplication/zip=dispatcher%s.desktop\n' "$n" \
    >"$XDG_CONFIG_HOME/mimeapps.list"
  manager=$("$bin/quilmera-archiver" --archive-manager) || fail "--archive-manager with $exec"
  [ "$manager" = "Stand-in Archive Manager" ] || fail "$exec chosen: $manager"
done
manager=$("$bin/quilmera-archiver" --setup) || fail "--setup"
[ "$manager" = "Stand-in Archive Manager" ] || fail "--setup chose $manager"

# No archive manager at all: exit 3. No file manager, then one.
rm "$apps/stand-in-archive-manager.desktop" "$apps"/dispatcher*.desktop
update-desktop-database "$apps"
status=0
"$bin/quilmera-archiver" --archive-manager >/dev/null || status=$?
[ "$status" = 3 ] || fail "--archive-manager with none: exit status $status"
status=0
"$bin/quilmera-archiver" --file-manager >/dev/null || status=$?
[ "$status" = 3 ] || fail "--file-manager with none: exit status $status"
cat >"$apps/files.desktop" <<EOT
[Desktop Entry]
Type=Application
Name=Stand-in Files
Exec=$T/wrong-handler %f
MimeType=inode/directory;
EOT
update-desktop-database "$apps"
[ "$("$bin/quilmera-archiver" --file-manager)" = "Stand-in Files" ] || fail "--file-manager"

# Usage: asked for, on standard output; a wrong option, on standard error.
for option in --help -h; do
  "$bin/quilmera-archiver" "$option" | grep -q -- "--uninstall" || fail "$option"
done
status=0
"$bin/quilmera-archiver" --frobnicate >"$T/out" 2>"$T/usage.err" || status=$?
[ "$status" = 2 ] && [ ! -s "$T/out" ] && grep -q usage "$T/usage.err" || fail "wrong option"
echo ok
