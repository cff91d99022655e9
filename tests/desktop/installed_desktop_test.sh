#!/usr/bin/env bash
# The installed package as a new user of this machine meets it: a fresh user
# (home under /home, so that only what lies in a temporary folder is at risk)
# on a display of its own (Xvfb) with a private session bus, sets Quilmera up
# from the menu (no argument, Browse... to "~/My Archives", Yes), then opens
# archives as a file manager's double-click does (xdg-open) and as a
# browser's "open with" does (Quilmera FILE). Each file's place and bytes are
# checked afterwards, and what the archive manager (a recording stand-in)
# was given; a "wrong handler", the default for pages, desktop entries and
# scripts, must never be started. Last, Quilmera -uninstall gives the user's
# defaults back.
#   installed_desktop_test.sh SCREENSHOT   (as root, the package installed)
# SCREENSHOT gets the setup window as the user sees it; a failure leaves the
# screen beside it (-failed.png).
# The question asked about a saved folder that cannot take the file is
# answered by a run without a display: No, the safe answer, is taken and the
# message goes to standard error, where it is read whole.
set -eEuo pipefail

# --- As the test's user --------------------------------------------------------

fail() {
  echo "FAIL: $*" >&2
  for f in "$HOME"/*.log "$HOME"/*.err; do
    [ -s "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }
  done
  import -display "$DISPLAY" -window root "$HOME/shots/failed.png" 2>/dev/null || true
  exit 1
}

# The window helpers: beside this script, or copied into the user's home
# beside the copy the user runs.
for helpers in "$(dirname "$0")/setup_window.sh" "$(dirname "$0")/.setup_window.sh"; do
  if [ -f "$helpers" ]; then
    . "$helpers"
    break
  fi
done
ended() { ! kill -0 "$1" 2>/dev/null; }
sha() { sha256sum <"$1" | cut -d ' ' -f 1; }
zip_to() {  # zip_to FILE ENTRY: a small zip archive, whatever FILE's name
  python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1], "w").writestr(sys.argv[2], "in " + sys.argv[2] + "\n")' "$1" "$2"
}
# Whoever is started writes it down: the archive manager (one more line in
# its log than the N before) or a wrong handler.
opened() { if [ -f "$HOME/manager.log" ]; then wc -l <"$HOME/manager.log"; else echo 0; fi; }
started() { [ "$(opened)" -gt "$1" ] || [ -s "$HOME/wrong.log" ]; }

# Runs "$@" (xdg-open or Quilmera) to its end and sets $status. A question
# window would keep it running: no window may be needed here.
run_to_end() {
  "$@" 2>>"$HOME/handoff.err" </dev/null &
  local pid=$!
  wait_for "$* to end (a window left open?)" ended "$pid"
  status=0
  wait "$pid" || status=$?
}

# Hands SOURCE over with OPENER and checks that the archive manager, and
# nothing else, was given TARGET with SOURCE's bytes; SOURCE is gone when it
# was moved, whole where it lies when not.
expect_opened() {
  local source=$1 target=$2
  shift 2
  local bytes before
  bytes=$(sha "$source")
  before=$(opened)
  run_to_end "$@" "$source"
  [ "$status" = 0 ] || fail "$* $source: exit status $status"
  wait_for "the archive manager or the wrong handler" started "$before"
  [ ! -s "$HOME/wrong.log" ] || fail "$source reached the wrong handler: $(cat "$HOME/wrong.log")"
  [ "$(tail -n 1 "$HOME/manager.log")" = "open $bytes $target" ] ||
    fail "the archive manager was not given $target: $(tail -n 1 "$HOME/manager.log")"
  [ -f "$target" ] && [ "$(sha "$target")" = "$bytes" ] || fail "$target is not $source's bytes"
  if [ "$source" != "$target" ] && [ -e "$source" ]; then
    fail "$source was saved as $target but is still there"
  fi
  [ "$(grep -cF " $target" "$HOME/manager.log")" = 1 ] || fail "$target was opened more than once"
  echo "ok: $source -> $target"
}

user_part() {
  trap 'fail "line $LINENO: $BASH_COMMAND (status $?)"' ERR
  local saved="$HOME/My Archives"
  mkdir -p "$HOME/bin" "$HOME/shots" "$HOME/Downloads" "$HOME/Documents/project" "$saved" \
    "$HOME/.local/share/applications" "$HOME/.config"
  cd "$HOME"

  # The stand-ins: an archive manager that writes down each file it is
  # given with its bytes' digest, and a handler that must never be started.
  cat >"$HOME/bin/archive-manager" <<'EOT'
#!/bin/sh
printf 'open %s %s\n' "$(sha256sum <"$1" | cut -d ' ' -f 1)" "$1" >>"$HOME/manager.log"
EOT
  cat >"$HOME/bin/wrong-handler" <<'EOT'
#!/bin/sh
echo "wrong handler: $*" >>"$HOME/wrong.log"
EOT
  # xdg-open offers a file to $BROWSER when the application it started
  # fails; it writes down that it was asked and does not open it.
  cat >"$HOME/bin/browser" <<'EOT'
#!/bin/sh
echo "browser: $*" >>"$HOME/browser.log"
exit 1
EOT
  chmod +x "$HOME/bin/archive-manager" "$HOME/bin/wrong-handler" "$HOME/bin/browser"
  local apps=$HOME/.local/share/applications
  cat >"$apps/stand-in-archive-manager.desktop" <<EOT
[Desktop Entry]
Type=Application
Name=Stand-in Archive Manager
Exec=$HOME/bin/archive-manager %f
MimeType=application/zip;application/gzip;application/x-compressed-tar;application/x-tar;
EOT
  cat >"$apps/wrong-handler.desktop" <<EOT
[Desktop Entry]
Type=Application
Name=Wrong Handler
Exec=$HOME/bin/wrong-handler %f
MimeType=text/html;application/x-desktop;application/x-shellscript;text/x-python;
EOT
  update-desktop-database "$apps"
  # The user's own defaults from before Quilmera.
  cat >"$HOME/.config/mimeapps.list" <<'EOT'
[Default Applications]
application/zip=stand-in-archive-manager.desktop
text/html=wrong-handler.desktop
application/x-desktop=wrong-handler.desktop
application/x-shellscript=wrong-handler.desktop
text/x-python=wrong-handler.desktop
EOT
  cp "$HOME/.config/mimeapps.list" "$HOME/mimeapps.before"

  # Setup as from the menu: no argument, started in the home folder; the
  # folder picked through Browse...
  Quilmera </dev/null >"$HOME/setup.err" 2>&1 &
  local setup=$!
  local dialog box
  dialog=$(window "Quilmera Setup")
  import -display "$DISPLAY" -window "$dialog" "$HOME/shots/setup.png"
  choose_folder_in_setup "$dialog" "$saved"
  keys "$dialog" alt+y
  box=$(window Quilmera)
  import -display "$DISPLAY" -window "$box" "$HOME/shots/setup-done.png"
  keys "$box" Return
  wait_for "the setup to end" ended "$setup"
  wait "$setup" || fail "the setup ended with status $?"
  local dir
  dir=$(quilmera-reg query 'HKCU\Software\Ostrella\Quilmera\Settings' /v LaunchDir)
  grep -qF "Z:${saved//\//\\}" <<<"$dir" || fail "LaunchDir: $dir"
  [ "$(xdg-mime query default application/zip)" = quilmera.desktop ] || fail "not the default for zip"
  echo "ok: set up from the menu, the saved-archives folder: $saved"

  # Archives where the user keeps them open where they lie; so does one
  # already saved, with no question.
  mkdir -p "$HOME/release-1.0"
  echo "release notes" >"$HOME/release-1.0/NOTES"
  tar -czf "$HOME/Documents/project/release-1.0.tar.gz" -C "$HOME" release-1.0
  zip_to "$HOME/Downloads/plain.zip" plain.txt
  zip_to "$saved/kept.zip" kept.txt
  local file
  for file in "$HOME/Documents/project/release-1.0.tar.gz" "$HOME/Downloads/plain.zip" \
    "$saved/kept.zip"; do
    expect_opened "$file" "$file" xdg-open
  done

  # Downloads at risk, in each kind of temporary folder: moved into the
  # saved folder, then opened there.
  local shm=/dev/shm/$USER-e2e vartmp=/var/tmp/$USER-e2e
  mkdir -p "$shm" "$vartmp"
  zip_to "$TMPDIR/fetched.zip" fetched.txt
  zip_to "$shm/shared.zip" shared.txt
  cp "$HOME/Documents/project/release-1.0.tar.gz" "$vartmp/kit.tar.gz"
  expect_opened "$TMPDIR/fetched.zip" "$saved/fetched.zip" xdg-open
  expect_opened "$shm/shared.zip" "$saved/shared.zip" xdg-open
  expect_opened "$vartmp/kit.tar.gz" "$saved/kit.tar.gz" xdg-open

  # Zips under names of other types, handed over as a browser's "open with"
  # does: saved under the zip suffix, opened by the archive manager.
  local name
  for name in page.html run.desktop run.sh tool.py; do
    zip_to "$TMPDIR/$name" inside.txt
    expect_opened "$TMPDIR/$name" "$saved/$name.zip" Quilmera
  done

  # A wrapper loop: an "archive manager" that hands the file to xdg-open
  # again, which hands it to Quilmera. Without a display, so that the
  # second run's message goes to standard error; every run of Quilmera
  # writes down its exit status.
  cat >"$HOME/bin/loop-manager" <<'EOT'
#!/bin/sh
echo "loop manager: $1" >>"$HOME/loop.log"
xdg-open "$1" 2>>"$HOME/loop.err"
echo "xdg-open ended: $?" >>"$HOME/loop.log"
EOT
  cat >"$HOME/bin/Quilmera" <<'EOT'
#!/bin/sh
/usr/bin/Quilmera "$@"
status=$?
echo "Quilmera ended: $status" >>"$HOME/runs.log"
exit $status
EOT
  chmod +x "$HOME/bin/loop-manager" "$HOME/bin/Quilmera"
  sed -i "s|^Exec=.*|Exec=$HOME/bin/loop-manager %f|" "$apps/stand-in-archive-manager.desktop"
  zip_to "$TMPDIR/loop.zip" loop.txt
  local bytes
  bytes=$(sha "$TMPDIR/loop.zip")
  (
    unset DISPLAY
    export WAYLAND_DISPLAY=quilmera-test-none  # xdg-open asks the defaults only on a display
    run_to_end xdg-open "$TMPDIR/loop.zip"
    [ "$status" = 0 ] || fail "the first xdg-open: exit status $status"
    loop_ended() { grep -q '^xdg-open ended' "$HOME/loop.log" 2>/dev/null; }
    wait_for "the loop's xdg-open to end" loop_ended
  )
  [ "$(grep -c '^loop manager' "$HOME/loop.log")" = 1 ] || fail "the loop went round more than once"
  [ "$(sort "$HOME/runs.log" | tr '\n' ' ')" = "Quilmera ended: 0 Quilmera ended: 2 " ] ||
    fail "Quilmera's runs in the loop: $(cat "$HOME/runs.log")"
  [ "$(grep -c 'Quilmera was asked to open this file again' "$HOME/loop.err")" = 1 ] ||
    fail "the loop's message: $(cat "$HOME/loop.err")"
  [ -f "$saved/loop.zip" ] && [ "$(sha "$saved/loop.zip")" = "$bytes" ] || fail "loop.zip not saved"
  [ ! -e "$TMPDIR/loop.zip" ] || fail "loop.zip is still in $TMPDIR"
  if [ -s "$HOME/browser.log" ]; then
    # xdg-open's own fallback, once the application it started failed.
    echo "note: after the loop's exit status 2, xdg-open offered the file to \$BROWSER"
  fi
  rm "$HOME/bin/Quilmera"
  sed -i "s|^Exec=.*|Exec=$HOME/bin/archive-manager %f|" "$apps/stand-in-archive-manager.desktop"
  echo "ok: the wrapper loop ended after one round"

  # Saved folders that cannot take the file (made by root: a read-only
  # mount, a full tmpfs): nothing moved, the question's No taken without a
  # display, the message on standard error names the folder, the cause,
  # where the file still is, and that it lies in a temporary folder.
  local folder cause
  for folder in "$HOME/Read-only Archives:it is on a read-only file system" \
    "$HOME/Full Archives:its disk is full"; do
    cause=${folder#*:}
    folder=${folder%%:*}
    quilmera-reg add 'HKCU\Software\Ostrella\Quilmera\Settings' /v LaunchDir \
      /d "Z:${folder//\//\\}" /f >/dev/null
    head -c 200000 /dev/urandom >"$HOME/big.bin"
    python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1], "w").write(sys.argv[2], "big.bin")' \
      "$TMPDIR/stuck.zip" "$HOME/big.bin"
    bytes=$(sha "$TMPDIR/stuck.zip")
    : >"$HOME/stuck.err"
    status=0
    env -u DISPLAY Quilmera "$TMPDIR/stuck.zip" </dev/null 2>"$HOME/stuck.err" || status=$?
    [ "$status" = 1 ] || fail "$folder: exit status $status"
    [ -f "$TMPDIR/stuck.zip" ] && [ "$(sha "$TMPDIR/stuck.zip")" = "$bytes" ] ||
      fail "$folder: the file is not whole at its source"
    [ -z "$(ls -A "$folder")" ] || fail "$folder holds: $(ls -A "$folder")"
    for text in "$folder" "$cause" "$TMPDIR/stuck.zip" "It lies in a temporary folder"; do
      grep -qF "$text" "$HOME/stuck.err" || fail "$folder: the message lacks $text: $(cat "$HOME/stuck.err")"
    done
    rm "$TMPDIR/stuck.zip"
    echo "ok: $folder ($cause): not moved, exit status 1"
  done
  quilmera-reg add 'HKCU\Software\Ostrella\Quilmera\Settings' /v LaunchDir \
    /d "Z:${saved//\//\\}" /f >/dev/null

  # Uninstall: the user's defaults from before setup and no archive manager
  # registered, twice.
  local link=$HOME/.local/share/quilmera/drive_c/Kestro/kestro32.exe
  [ "$(readlink -f "$link")" = /usr/bin/quilmera-archiver ] || fail "setup registered no archive manager"
  for run in first second; do
    status=0
    Quilmera -uninstall </dev/null >"$HOME/uninstall.log" 2>&1 || status=$?
    [ "$status" = 0 ] || fail "the $run Quilmera -uninstall: exit status $status"
    [ "$(xdg-mime query default application/zip)" = stand-in-archive-manager.desktop ] ||
      fail "after the $run -uninstall, zip opens with $(xdg-mime query default application/zip)"
    # The user's file as it was, byte for byte: the group setup added to it
    # goes with its last entry.
    cmp -s "$HOME/mimeapps.before" "$HOME/.config/mimeapps.list" ||
      fail "mimeapps.list differs after the $run -uninstall: $(diff "$HOME/mimeapps.before" "$HOME/.config/mimeapps.list")"
    [ ! -e "$link" ] && [ ! -L "$link" ] || fail "the archive manager's link is left after the $run -uninstall"
  done
  echo "ok: Quilmera -uninstall gave back the defaults from before setup"
  [ ! -s "$HOME/wrong.log" ] || fail "the wrong handler was started: $(cat "$HOME/wrong.log")"
}

# --- As root, in a mount namespace of its own ----------------------------------

# The folders that cannot take a file, seen by the user's processes only.
namespace_part() {
  local user=$1
  shift
  local home
  home=$(getent passwd "$user" | cut -d : -f 6)
  mount --bind "$home/Read-only Archives" "$home/Read-only Archives"
  mount -o remount,ro,bind "$home/Read-only Archives"
  mount -t tmpfs -o "size=64k,mode=0755,uid=$(id -u "$user"),gid=$(id -g "$user")" tmpfs \
    "$home/Full Archives"
  exec runuser -u "$user" -- "$@"
}

# --- As root --------------------------------------------------------------------

main() {
  shot=$(realpath -m "$1")
  self=$(realpath "$0")
  rm -f "${shot%.png}-failed.png"  # a failure's screen is this run's only
  [ "$(id -u)" = 0 ] || { echo "SKIP: not root (a user is made for the test)"; exit 77; }
  for tool in Xvfb xdotool import xprop xdg-open xdg-mime update-desktop-database python3 \
    dbus-run-session useradd userdel runuser unshare; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
  [ "$(command -v Quilmera)" = /usr/bin/Quilmera ] || { echo "FAIL: Quilmera is not installed"; exit 1; }

  user=qe2e$$$RANDOM
  home=/home/$user
  R=$(mktemp -d)
  xvfb= leader=
  trap 'echo "FAIL: line $LINENO: $BASH_COMMAND (status $?)" >&2' ERR
  trap cleanup EXIT
  useradd -m -d "$home" -s /bin/bash "$user"
  uid=$(id -u "$user")
  install -d -o "$user" -m 0700 "/tmp/$user-tmp"
  install -d -o "$user" "$home/Read-only Archives" "$home/Full Archives"
  install -o "$user" -m 0755 "$self" "$home/.installed_desktop_test.sh"
  install -o "$user" -m 0644 "$(dirname "$self")/setup_window.sh" "$home/.setup_window.sh"

  # A display of its own: Xvfb picks a free number and writes it once ready.
  Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$R/display" 2>"$R/xvfb.err" &
  xvfb=$!
  for _ in $(seq 300); do
    [ -s "$R/display" ] && break
    sleep 0.1
  done
  [ -s "$R/display" ] || { echo "FAIL: Xvfb did not start: $(cat "$R/xvfb.err")"; exit 1; }

  # A session of its own (ended whole at the end): the user's clean
  # environment, a private session bus.
  status=0
  setsid unshare -m --propagation private -- bash "$self" --namespace "$user" \
    env -i HOME="$home" USER="$user" LOGNAME="$user" SHELL=/bin/bash LANG=C.UTF-8 \
    PATH="$home/bin:/usr/local/bin:/usr/bin:/bin" DISPLAY=":$(head -n 1 "$R/display")" \
    TMPDIR="/tmp/$user-tmp" NO_AT_BRIDGE=1 BROWSER="$home/bin/browser" \
    dbus-run-session -- bash "$home/.installed_desktop_test.sh" --user &
  leader=$!
  wait "$leader" || status=$?
  return "$status"
}

cleanup() {
  local status=$?
  set +e  # every step of the cleanup is taken, whatever one of them says
  trap - ERR
  if [ -n "${leader:-}" ]; then
    kill -- "-$leader" 2>/dev/null || true
  fi
  # What the user's programs left running (the session bus, a stand-in),
  # one by one, before the user goes.
  # A chain that goes round starts new ones meanwhile: until none is left.
  local pids
  for _ in $(seq 100); do
    pids=$(ps -u "$user" -o pid= 2>/dev/null)
    [ -z "$pids" ] && break
    for pid in $pids; do
      kill "$pid" 2>/dev/null
    done
    sleep 0.1
  done
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  local f
  for f in "setup:" "setup-done:-done" "failed:-failed"; do
    [ -f "$home/shots/${f%%:*}.png" ] && cp "$home/shots/${f%%:*}.png" "${shot%.png}${f#*:}.png"
  done
  userdel -r "$user" 2>/dev/null || true
  rm -rf "/tmp/$user-tmp" "/dev/shm/$user-e2e" "/var/tmp/$user-e2e" "$R"
  exit "$status"
}

case ${1:-} in
  --user) user_part ;;
  --namespace) shift && namespace_part "$@" ;;
  *) main "$@" ;;
esac
