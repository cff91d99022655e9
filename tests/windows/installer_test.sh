#!/usr/bin/env bash
# Quilmera-Setup.exe under Wine: a silent install into a folder of the user's
# choosing leaves the program, its uninstaller and the uninstall entry; the
# silent uninstall has Quilmera take its types out of Navigator's list (which
# closes up) and then removes the files and the entry; and an uninstall whose
# -uninstall cannot write Navigator's list fails, says so in its exit status,
# and leaves everything in place.
# With --screenshot, it also goes through the installer's pages on Xvfb and
# writes them side by side to docs/installer-wine.png.
#   tests/windows/installer_test.sh SETUP READ_ONLY_KEY_EXE [--screenshot]
# Run by scripts/test-windows.sh, which makes WINEPREFIX and sets WINE.
set -euo pipefail
cd "$(dirname "$0")/../.."
setup=$1
read_only_key=$2
screenshot=${3:-}
: "${WINE:?}" "${WINEPREFIX:?}" "${WINESERVER:?}"
# Silent: no window may wait for anyone. A Wine session of its own, since a
# session keeps the display it began with.
unset DISPLAY
"$WINESERVER" -k 2>/dev/null || true
"$WINESERVER" -w 2>/dev/null || true

status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}
pass() { echo "ok: $*"; }
reg() { "$WINE" reg "$@" 2>/dev/null | tr -d '\r'; }
exists() { "$WINE" reg query "$1" >/dev/null 2>&1; }
value() {  # key, value name: its data
  reg query "$1" /v "$2" | sed -n "s/^    $2    REG_[A-Z_]*    \(.*\)$/\1/p"  || true
}

drive_c=$WINEPREFIX/drive_c
folder='C:\Tools\Quilmera'  # Wine would quote a /D= folder with blanks
host_folder=$drive_c/Tools/Quilmera
entry='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quilmera'
viewers='HKCU\Software\Netscape\Netscape Navigator\Viewers'
version=$(sed -n 's/^project(Quilmera VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

install() {
  local rc=0
  timeout 120 "$WINE" "$setup" /S "/D=$folder" >/dev/null 2>&1 || rc=$?
  echo "$rc"
}
# Navigator's list with Quilmera's types among others, as after its setup.
navigator_list() {
  reg delete "$viewers" /f >/dev/null || true
  local types=(application/zip image/x-photo application/x-kestro text/x-notes
    multipart/x-tar application/x-compressed video/x-clip)
  for i in "${!types[@]}"; do
    reg add "$viewers" /v "TYPE$i" /d "${types[$i]}" /f >/dev/null
  done
}
list() { reg query "$viewers" | sed -n 's/^    \(TYPE[0-9]*\)    REG_SZ    \(.*\)$/\1=\2/p' | sort; }

# --- silent install -------------------------------------------------------------
rc=$(install)
if [ "$rc" = 0 ] && cmp -s "$host_folder/Quilmera.exe" "$(dirname "$setup")/staged/Quilmera.exe" &&
  [ -f "$host_folder/Uninstall.exe" ] &&
  [ "$(value "$entry" DisplayVersion)" = "$version" ] &&
  [ "$(value "$entry" UninstallString)" = "\"$folder\\Uninstall.exe\"" ] &&
  [ "$(value "$entry" InstallLocation)" = "$folder" ]; then
  pass "silent install: $folder holds Quilmera.exe and Uninstall.exe; uninstall entry $version"
else
  fail "silent install: exit $rc; folder: $(ls "$host_folder" 2>&1 | tr '\n' ' '); entry:"$'\n'"$(reg query "$entry")"
fi

# --- silent uninstall: the list closes up, then the files go ----------------------
navigator_list
# The uninstaller runs from a copy of itself in the temporary folder, so the
# one started returns at once: the Wine session ends when the copy has.
"$WINE" "$host_folder/Uninstall.exe" /S >/dev/null 2>&1 || true
timeout 120 "$WINESERVER" -w || true
got=$(list)
want=$'TYPE0=image/x-photo\nTYPE1=text/x-notes\nTYPE2=video/x-clip'
if [ "$got" = "$want" ] && [ ! -e "$host_folder" ] && ! exists "$entry"; then
  pass "silent uninstall: TYPE0..TYPE2 without Quilmera's types; folder and entry gone"
else
  fail "silent uninstall: list:"$'\n'"$got"$'\n'"folder: $(ls -A "$host_folder" 2>&1 | tr '\n' ' '); entry kept: $(exists "$entry" && echo yes || echo no)"
fi

# --- an uninstall that cannot write Navigator's list keeps everything ------------
rc=$(install)
navigator_list
before=$(list)
# Wine keeps a key's access list only while its server runs: a server of
# its own stays up from here to the end of the uninstall.
"$WINESERVER" -k 2>/dev/null || true
"$WINESERVER" -w 2>/dev/null || true
"$WINESERVER" -p
"$WINE" "$read_only_key" 'Software\Netscape\Netscape Navigator\Viewers'
# _?= runs the uninstaller in place, so that its exit status is its own.
rc=0
timeout 120 "$WINE" "$host_folder/Uninstall.exe" /S "_?=$folder" >/dev/null 2>&1 || rc=$?
after=$(list)
kept_version=$(value "$entry" DisplayVersion)
"$WINESERVER" -k 2>/dev/null || true
if [ "$rc" != 0 ] && [ "$after" = "$before" ] && [ -f "$host_folder/Quilmera.exe" ] &&
  [ -f "$host_folder/Uninstall.exe" ] && [ "$kept_version" = "$version" ]; then
  pass "uninstall with Navigator's list read-only: exit $rc, list, files and entry kept"
else
  fail "uninstall with Navigator's list read-only: exit $rc; folder: $(ls "$host_folder" 2>&1 | tr '\n' ' '); list:"$'\n'"$after"
fi

# --- the pages, on Xvfb ------------------------------------------------------------
if [ "$screenshot" = --screenshot ]; then
  . "$(dirname "$0")/wine_display.sh"
  start_wine_display
  trap 'kill $xvfb 2>/dev/null || true' EXIT
  timeout 120 "$WINE" "$setup" >/dev/null 2>&1 &
  run=$!
  pages=()
  # Welcome, folder, finish (the progress page goes on by itself once the
  # files are in): a shot of each, then Enter for the default button.
  for page in welcome folder finish; do
    if [ $page = finish ]; then
      for _ in $(seq 300); do
        [ -f "$drive_c/Program Files/Quilmera/Uninstall.exe" ] && break
        sleep 0.1
      done
    fi
    window=""
    for _ in $(seq 300); do
      # Past the first page the caption ends in a blank.
      window=$(xdotool search --onlyvisible --name "^Quilmera .* Setup ?\$" 2>/dev/null | head -1 || true)
      [ -n "$window" ] && break
      sleep 0.1
    done
    [ -z "$window" ] && break
    sleep 2  # the page drawn
    import -window "$window" "$WINEPREFIX/$page.png"
    pages+=("$WINEPREFIX/$page.png")
    xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
    xdotool key Return >/dev/null 2>&1 || true
  done
  # Finish, with the offer of the setup dialog taken (as it is ticked): the
  # dialog comes up, and Escape closes it without a change.
  dialog=""
  for _ in $(seq 300); do
    dialog=$(xdotool search --onlyvisible --name "^Kestro Netscape Helper\$" 2>/dev/null | head -1 || true)
    [ -n "$dialog" ] && break
    sleep 0.1
  done
  if [ -n "$dialog" ]; then
    pass "installer's finish page starts the setup dialog"
    sleep 1
    xdotool windowfocus --sync "$dialog" >/dev/null 2>&1 || true
    xdotool key Escape >/dev/null 2>&1 || true
  else
    fail "installer's finish page: no setup dialog"
  fi
  wait $run || true
  if [ ${#pages[@]} = 3 ]; then
    convert "${pages[@]}" +append docs/installer-wine.png && echo "wrote docs/installer-wine.png"
  else
    fail "installer pages: ${#pages[@]} of 3 shown"
  fi
fi
exit $status
