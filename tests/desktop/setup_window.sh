# Driving Quilmera's windows on a display with xdotool, for the desktop tests
# that source this. Each brings its own fail; FAILED_SCREEN, when set, gets
# the screen as it was when an awaited window did not come.

# Polls for an event; the bound (two minutes, for a loaded machine) is a
# guard against what never comes, never what a check relies on.
wait_for() {
  local what=$1
  shift
  for _ in $(seq 1200); do
    "$@" && return 0
    sleep 0.1
  done
  fail "waited in vain for $what"
}

window() {  # the id of the visible window titled exactly $1, once it is there
  local id=
  visible() { id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1) && [ -n "$id" ]; }
  for _ in $(seq 1200); do
    visible "$1" && { echo "$id"; return 0; }
    sleep 0.1
  done
  [ -z "${FAILED_SCREEN:-}" ] || import -display "$DISPLAY" -window root "$FAILED_SCREEN" 2>/dev/null
  fail "no window titled $1${FAILED_SCREEN:+ (the screen: $FAILED_SCREEN)}" >&2
}
closed() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
keys() {
  local id=$1
  shift
  xdotool windowfocus --sync "$id"
  xdotool key --delay 150 "$@"
}

# In the setup window DIALOG: Browse..., FOLDER chosen in the folder chooser,
# and the chooser closed again. The chooser is GTK's where GTK 2 is there,
# else FLTK's own, which shows the current folder: the folder's name is typed
# after it, and OK taken from the next field (Return there would only open
# the folder). GTK's takes the whole path in its location field.
choose_folder_in_setup() {
  local dialog=$1 folder=$2 chooser
  keys "$dialog" alt+b
  chooser=$(window "Folder for saved archives:")
  if xprop -id "$chooser" WM_CLASS | grep -q '"FLTK"'; then
    keys "$chooser" End
    xdotool type --delay 80 "$(basename "$folder")"
    xdotool key --delay 150 Tab Return
  else
    keys "$chooser" ctrl+l
    xdotool type --delay 80 "$folder"
    xdotool key --delay 150 Return
  fi
  wait_for "the chooser to close" closed "Folder for saved archives:"
}
