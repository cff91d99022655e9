#!/usr/bin/env bash
# Quilmera.exe end to end under Wine, the registry written and read with
# Wine's own reg.exe: -uninstall closes the gaps of Navigator's type list; a
# download is moved out of Navigator's temporary folder into the saved-archives
# folder under its URL name and opened in a stand-in archiver, registered in
# quoted and unquoted form; the setup dialog (on Xvfb) writes nothing on
# Escape, lays its controls out as its template says, chooses a folder with
# the shell's Browse dialog, and on Yes writes what the Linux build writes.
#   tests/windows/e2e.sh BUILD_WIN [--screenshot]
# Run by scripts/test-windows.sh, which makes WINEPREFIX and sets WINE.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$1
screenshot=${2:-}
: "${WINE:?}" "${WINEPREFIX:?}"
hosted=build

status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}
pass() { echo "ok: $*"; }
reg() { "$WINE" reg "$@" 2>/dev/null | tr -d '\r'; }
# A key's values as "name|type|data" lines, sorted (reg.exe and quilmera-reg
# print the same layout; the order of values is each store's own).
values() {
  sed -n 's/^    \([^ ].*\)    \(REG_[A-Z_]*\)    \(.*\)$/\1|\2|\3/p; s/^    \([^ ].*\)    \(REG_[A-Z_]*\)$/\1|\2|/p' | sort
}

# Until the setup dialog, no display: a message box nobody expected then
# fails at once (the program takes its safe answer) instead of waiting.
unset DISPLAY

drive_c=$WINEPREFIX/drive_c
nav='HKCU\Software\Netscape\Netscape Navigator'
settings='HKCU\Software\Ostrella\Quilmera\Settings'
program='C:\Program Files\Quilmera\Quilmera.exe'
mkdir -p "$drive_c/Program Files/Quilmera" "$drive_c/Program Files/Kestro" "$drive_c/Kestro" \
  "$drive_c/NETSCAPE/TEMP"
cp "$build/bin/Quilmera.exe" "$drive_c/Program Files/Quilmera/Quilmera.exe"
cp "$build/tests/kestro_stand_in.exe" "$drive_c/Program Files/Kestro/kestro32.exe"
cp "$build/tests/kestro_stand_in.exe" "$drive_c/Kestro/kestro32.exe"

run_quilmera() {
  local rc=0
  timeout 60 "$WINE" "$drive_c/Program Files/Quilmera/Quilmera.exe" "$@" >/dev/null 2>&1 || rc=$?
  echo "$rc"
}

# --- -uninstall: our types leave the TYPEn list, which closes up ------------
reg add "$nav\\Viewers" /f >/dev/null
types=(application/zip image/x-photo application/x-kestro text/x-notes multipart/x-tar
  application/x-compressed video/x-clip)
for i in "${!types[@]}"; do
  reg add "$nav\\Viewers" /v "TYPE$i" /d "${types[$i]}" /f >/dev/null
done
rc=$(run_quilmera -uninstall)
got=$(reg query "$nav\\Viewers" | values | grep '^TYPE' || true)
want=$'TYPE0|REG_SZ|image/x-photo\nTYPE1|REG_SZ|text/x-notes\nTYPE2|REG_SZ|video/x-clip'
if [ "$rc" = 0 ] && [ "$got" = "$want" ]; then
  pass "-uninstall leaves TYPE0..TYPE2 without our types"
else
  fail "-uninstall: exit $rc, list:"$'\n'"$got"
fi
reg delete "$nav" /f >/dev/null

# --- hand-off: moved by the shell, named after its URL, opened ---------------
# Navigator passes the path as the whole command line; Wine quotes an argument
# with blanks, which would make it another text, so this folder has none.
temp='C:\NETSCAPE\TEMP'
reg add "$nav" /f >/dev/null
reg add "$settings" /v LaunchDir /d 'C:\Saved Archives' /f >/dev/null
handoff() {  # label, open command, temporary name, URL, expected saved name, archiver folder
  local label=$1 command=$2 tmp=$3 url=$4 name=$5 archiver=$6
  reg add 'HKCR\Kestro\Shell\Open\Command' /ve /d "$command" /f >/dev/null
  reg add "$nav\\Temporary File URL Resolution" /v "$temp\\$tmp" /d "$url" /f >/dev/null
  printf 'archive %s' "$label" >"$drive_c/NETSCAPE/TEMP/$tmp"
  rm -f "$archiver/started.txt"
  local rc
  rc=$(run_quilmera "$temp\\$tmp")
  local saved="$drive_c/Saved Archives/$name"
  # The stand-in's record, renamed into place when whole, is the event;
  # the bound only ends a run whose archiver never starts.
  for _ in $(seq 1200); do
    [ -e "$archiver/started.txt" ] && break
    sleep 0.1
  done
  local record
  record=$(tr -d '\r' <"$archiver/started.txt" 2>/dev/null || true)
  if [ "$rc" = 0 ] && [ "$(cat "$saved" 2>/dev/null)" = "archive $label" ] &&
    [ ! -e "$drive_c/NETSCAPE/TEMP/$tmp" ] &&
    grep -qxF "arg=C:\\Saved Archives\\$name" <<<"$record" &&
    grep -qxF 'cwd=C:\Saved Archives' <<<"$record"; then
    pass "hand-off, $label: C:\\Saved Archives\\$name, archiver started on it there"
  else
    fail "hand-off, $label: exit $rc, saved: $(ls "$drive_c/Saved Archives" 2>&1 | tr '\n' ' '), archiver record:"$'\n'"$record"
  fi
}
handoff "quoted open command" '"C:\Program Files\Kestro\kestro32.exe" "%1"' ns4K2Q7B.tmp \
  'https://archives.example.com/pub/tools.zip?version=2#top' tools.zip \
  "$drive_c/Program Files/Kestro"
handoff "unquoted open command" 'C:\Kestro\kestro32.exe "%1"' ns9X1Y2Z.tmp \
  'ftp://ftp.example.org/kits/kit.tar.gz' kit.tar.gz "$drive_c/Kestro"

# --- the setup dialog ----------------------------------------------------------

wait_window() {  # name; prints the window id
  local id=""
  for _ in $(seq 1200); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}
press() {  # window, key: typed into the window, which gets the focus first
  xdotool windowfocus --sync "$1" >/dev/null 2>&1 || true
  xdotool key "$2" >/dev/null 2>&1 || true
}

# Navigator's keys as its installation writes them: the same on both sides.
# (Not "add KEY /f" alone: Wine's reg.exe gives the key an empty default
# value there, quilmera-reg does not.)
navigator_keys() {  # the reg command to use
  "$@" add "$nav\\Viewers" /v TYPE0 /d image/x-photo /f
  "$@" add "$nav\\Viewers" /v TYPE1 /d application/x-tar /f
  "$@" add "$nav\\Suffixes" /v image/x-photo /d pho /f
}
# The setup runs on Xvfb, in a Wine session of its own: a session's desktop
# keeps the display it began with.
"${WINESERVER:-/usr/lib/wine/wineserver64}" -k 2>/dev/null || true
"${WINESERVER:-/usr/lib/wine/wineserver64}" -w 2>/dev/null || true
. "$(dirname "$0")/wine_display.sh"
start_wine_display
trap 'kill $xvfb 2>/dev/null || true' EXIT
reg delete 'HKCU\Software\Ostrella' /f >/dev/null || true
reg delete "$nav" /f >/dev/null || true
navigator_keys reg >/dev/null
before=$(reg query "$nav" /s)

timeout 60 "$WINE" "$drive_c/Program Files/Quilmera/Quilmera.exe" >/dev/null 2>&1 &
setup=$!
dialog=$(wait_window "Kestro Netscape Helper")
if [ -z "$dialog" ]; then
  fail "setup dialog: no window; there are: $(xdotool search --name . getwindowname %@ 2>&1 | tr '\n' ' ')"
else
  sleep 1  # the first paint
  if [ "$screenshot" = --screenshot ]; then
    import -window "$dialog" docs/setup-dialog-wine.png && echo "wrote docs/setup-dialog-wine.png"
  fi
  press "$dialog" Escape
fi
# Escape closes the dialog: the program ends (well before its time-out).
closed=no
for _ in $(seq 1200); do
  if ! kill -0 $setup 2>/dev/null; then
    closed=yes
    break
  fi
  sleep 0.1
done
wait $setup || true
if [ -n "$dialog" ] && [ $closed = yes ] && [ "$(reg query "$nav" /s)" = "$before" ] &&
  [ -z "$(reg query "$settings" /v LaunchDir 2>/dev/null | values)" ]; then
  pass "setup dialog: Escape closes it and writes nothing"
else
  fail "setup dialog: Escape: closed $closed, or the registry changed"
fi

# --- the setup dialog as the system lays it out, and its Browse button ---------
# Every control's place and size, read from the real window, against the
# template in dialog units (x y width height, creation order). The dialog
# manager makes pixels of them with the base units of the dialog's font,
# rounding as MulDiv does; the icon control takes the size of its icon.
template='Static 36 5 156 30
Static 7 35 188 1
Static 7 40 185 8
Static 14 48 178 25
Static 7 79 185 8
Static 14 87 178 27
Static 7 116 188 1
Static 7 122 185 8
Edit 7 132 146 14
Button 157 132 38 14
Static 7 152 188 1
Button 80 175 50 14
Button 142 175 50 14
Static 7 160 188 8
Static 7 7 - -'
probe() { { "$WINE" "$build/tests/dialog_probe.exe" "Kestro Netscape Helper" 2>&1 || true; } | tr -d '\r'; }
# A saved-archives folder that exists, which the folder dialog opens at: its
# drive's folders, C:\Kestro among them, are then in sight.
mkdir -p "$drive_c/Kestro/Archives"
reg add "$settings" /v LaunchDir /d 'C:\Kestro\Archives' /f >/dev/null
timeout 90 "$WINE" "$drive_c/Program Files/Quilmera/Quilmera.exe" >/dev/null 2>&1 &
setup=$!
dialog=$(wait_window "Kestro Netscape Helper")
layout=""
[ -n "$dialog" ] && sleep 1 && layout=$(probe)
# The base units are those that give the client area the template's 199 by
# 196 units; each control must then sit where they put it.
misplaced=$(awk -v template="$template" '
  function muldiv(a, b, c) { return int((2 * a * b + c) / (2 * c)) }
  BEGIN { n = split(template, rows, "\n") }
  /^client / {
    for (b = 1; b <= 40; ++b) { if (muldiv(199, b, 4) == $2) bx = b; if (muldiv(196, b, 8) == $3) by = b }
    next
  }
  /\|/ {
    split($0, f, "|"); split(f[3], got, " "); split(rows[++i], want, " ")
    if (bx == "" || by == "") { print "client area fits no base units"; exit }
    expect = f[2] " " muldiv(want[2], bx, 4) " " muldiv(want[3], by, 8)
    if (want[4] != "-") expect = expect " " muldiv(want[4], bx, 4) " " muldiv(want[5], by, 8)
    else expect = expect " " got[3] " " got[4]
    if (f[2] " " f[3] != expect) print "control " i ": " f[2] " " f[3] ", template gives " expect
  }
  END { if (i != n) print i " controls, the template has " n }' <<<"$layout")
if [ -n "$layout" ] && [ -z "$misplaced" ]; then
  pass "setup dialog: its $(grep -c '|' <<<"$layout") controls sit where the template puts them"
else
  fail "setup dialog layout:"$'\n'"$misplaced"$'\n'"$layout"
fi
# Browse: the shell's folder dialog; a click into its tree, the folder typed
# (the tree finds it by name), Enter for OK.
press "$dialog" alt+b
browse=$(wait_window "Browse for Folder")
chosen=""
if [ -n "$browse" ]; then
  sleep 1
  xdotool mousemove --window "$browse" 60 90 click 1 >/dev/null 2>&1 || true
  xdotool type Kestro >/dev/null 2>&1 || true
  xdotool key Return >/dev/null 2>&1 || true
  for _ in $(seq 1200); do
    chosen=$(probe | sed -n 's/^1012|Edit|[^|]*|//p')
    [ "$chosen" = 'C:\Kestro' ] && break
    sleep 0.1
  done
fi
press "$dialog" Escape
wait $setup || true
saved=$(reg query "$settings" /v LaunchDir 2>/dev/null | values)
reg delete "$settings" /v LaunchDir /f >/dev/null
if [ -n "$browse" ] && [ "$chosen" = 'C:\Kestro' ] && [ "$saved" = 'LaunchDir|REG_SZ|C:\Kestro\Archives' ]; then
  pass "setup dialog: Browse chooses C:\Kestro in the shell's folder dialog; Escape then saves nothing"
else
  fail "setup dialog: Browse: dialog ${browse:-not shown}, folder field '$chosen', saved '$saved'"
fi

# Yes (Enter), then OK on the message that says it is registered.
setup_yes() {  # the program to run, then its arguments
  timeout 60 "$@" >/dev/null 2>&1 &
  local pid=$!
  local window
  window=$(wait_window "Kestro Netscape Helper")
  [ -n "$window" ] && sleep 1 && press "$window" Return
  window=$(wait_window "Quilmera")
  [ -n "$window" ] && sleep 0.5 && press "$window" Return
  wait $pid || true
}
setup_yes "$WINE" "$drive_c/Program Files/Quilmera/Quilmera.exe"
wine_after=$(reg query "$nav" /s | sed 's/\r//' | values |
  sed "s/$(printf '%s' "$program" | sed 's/[\\.]/\\&/g')/PROGRAM/Ig")

# The Linux build on the same keys, in a prefix of its own.
if [ ! -x "$hosted/bin/Quilmera" ] || [ ! -x "$hosted/bin/quilmera-reg" ]; then
  cmake -S . -B "$hosted" -DQUILMERA_BENCH=OFF >/dev/null
  cmake --build "$hosted" -j"$(nproc)" --target Quilmera quilmera-reg quilmera_gui >/dev/null
fi
XDG_DATA_HOME=$(mktemp -d /tmp/quilmera-e2e-hosted.XXXXXX)
export XDG_DATA_HOME
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$XDG_DATA_HOME"' EXIT
qreg() { "$hosted/bin/quilmera-reg" "$@"; }
navigator_keys qreg >/dev/null
mkdir -p "$XDG_DATA_HOME/quilmera/drive_c/Download"
setup_yes "$hosted/bin/Quilmera"
hosted_program=$(qreg query "$nav\\Viewers" /v application/x-zip-compressed | values | cut -d'|' -f3)
hosted_after=$(qreg query "$nav" /s | values |
  sed "s/$(printf '%s' "$hosted_program" | sed 's/[\\.]/\\&/g')/PROGRAM/Ig")
rm -rf "$XDG_DATA_HOME"

if [ -n "$wine_after" ] && grep -q 'PROGRAM' <<<"$wine_after" && [ "$wine_after" = "$hosted_after" ]; then
  pass "setup dialog: Yes registers, as the Linux build does ($(wc -l <<<"$wine_after") values)"
else
  fail "setup dialog: Yes wrote under Wine / under Linux:"$'\n'"$(diff <(echo "$wine_after") <(echo "$hosted_after") || true)"
fi

exit $status
