# A private desktop for the desktop tests, sourced by them: its own home,
# data, configuration and applications; only the shared MIME database (and,
# for the installed package, the system's applications) is the machine's.
# After `private_desktop BIN_DIR [DESKTOP_FILE]`:
#   $T          the test's folder (removed at exit unless KEEP is set)
#   $bin        the programs; DESKTOP_FILE, when given, is installed as the
#               user's quilmera.desktop running $bin/Quilmera (else the
#               system's installed entry is used)
#   $log        the stand-in archive manager's log (kestro-sim's; KESTRO_SIM
#               names the stand-in when it is not in BIN_DIR)
# A stand-in archive manager (the project's archiver stand-in, kestro-sim,
# as a desktop application) handles zip and gzip files.
#   serve DIR       serves DIR on 127.0.0.1; sets $base to its URL
#   expect_saved SAVED_PATH SERVED_FILE ENTRY   waits for the stand-in to
#                   list ENTRY of SAVED_PATH, then checks the saved bytes
#   firefox_start URL PROGRAM   a headless Firefox ESR with a profile of the
#                   test's, opening zip files with PROGRAM, loads URL
#   firefox_quit    quits it as a user quits it, and waits for its end

private_desktop() {
  bin=$(cd "$1" && pwd)
  local desktop_file=${2:-}
  T=$(mktemp -d /tmp/quilmera-desktop.XXXXXX)
  server=
  trap private_desktop_cleanup EXIT
  mkdir -p "$T/home" "$T/data/applications" "$T/config" "$T/sys" "$T/tmp"
  ln -s /usr/share/mime "$T/sys/mime"
  export HOME=$T/home XDG_DATA_HOME=$T/data XDG_CONFIG_HOME=$T/config XDG_CACHE_HOME=$T/home/.cache
  export TMPDIR=$T/tmp XDG_CONFIG_DIRS=$T/sys
  if [ -n "$desktop_file" ]; then
    export XDG_DATA_DIRS=$T/sys
    sed "s|^Exec=Quilmera|Exec=$bin/Quilmera|" "$desktop_file" >"$T/data/applications/quilmera.desktop"
  else
    export XDG_DATA_DIRS=$T/sys:/usr/share
  fi
  unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID
  unset DBUS_SESSION_BUS_ADDRESS BROWSER
  log=$T/data/quilmera/kestro-sim.log
  cat >"$T/data/applications/stand-in-archive-manager.desktop" <<EOT
[Desktop Entry]
Type=Application
Name=Stand-in Archive Manager
Exec=${KESTRO_SIM:-$bin/kestro-sim} %f
MimeType=application/zip;application/gzip;application/x-compressed-tar;
EOT
  # What installing a desktop file does: the type index GIO reads.
  update-desktop-database "$T/data/applications"
}

# Ends a program started with setsid, and every other process of its group:
# a browser's helper processes may still write into its profile after the
# browser itself has ended, and its profile is removed next.
end_group() {
  local leader=$1
  kill -- "-$leader" 2>/dev/null || true
  wait "$leader" 2>/dev/null || true
  # As long as one of them lives (the dead waiting to be reaped aside): the
  # test's time limit ends a wait for what never comes.
  while ps -e -o pgid=,stat= |
    awk -v group="$leader" '$1 == group && $2 !~ /^Z/ { found = 1 } END { exit !found }'; do
    sleep 0.1
  done
}

private_desktop_cleanup() {
  [ -n "${server:-}" ] && kill "$server" 2>/dev/null
  [ -z "${firefox:-}" ] || end_group "$firefox"
  [ -n "${KEEP:-}" ] || rm -rf "$T"
}

fail() {
  echo "FAIL: $*"
  for f in "$log" "$T"/*.err; do
    [ -f "$f" ] && { echo "--- $f"; cat "$f"; }
  done
  exit 1
}

serve() {
  python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$1" >"$T/server.log" 2>&1 &
  server=$!
  local port=
  # As long as the server lives: the test's time limit ends a wait for what
  # never comes.
  while [ -z "$port" ]; do
    kill -0 "$server" 2>/dev/null || fail "the HTTP server did not start: $(cat "$T/server.log")"
    sleep 0.1
    port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$T/server.log" | head -n 1)
  done
  base="http://127.0.0.1:$port"
}

expect_saved() {
  local saved=$1 served=$2 entry=$3
  # As long as it takes (a browser starts slowly on a busy machine): the
  # test's time limit ends a wait for what never comes.
  until grep -qF "argument 1: $saved" "$log" 2>/dev/null; do
    sleep 0.1
  done
  [ -f "$saved" ] || fail "$saved was not saved: $(ls -A "$(dirname "$saved")" 2>&1)"
  cmp -s "$served" "$saved" || fail "$saved is not what was served"
  grep -qF "argument 1: $saved" "$log" || fail "the archive manager was not started on $saved"
  grep -qF "$entry" "$log" || fail "the archive manager did not list $entry"
  echo "ok: $saved"
}

# The profile: zip files opened with PROGRAM without asking, downloaded into
# the temporary folder first; Marionette on a port of the system's choice,
# for quitting as a user quits.
firefox_start() {
  local url=$1 program=$2
  mkdir -p "$T/profile"
  cat >"$T/profile/user.js" <<EOT
user_pref("browser.download.start_downloads_in_tmp_dir", true);
user_pref("browser.download.always_ask_before_handling_new_types", false);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("app.update.enabled", false);
user_pref("marionette.port", 0);
EOT
  cat >"$T/profile/handlers.json" <<EOT
{"defaultHandlersVersion": {}, "schemes": {},
 "mimeTypes": {"application/zip": {"action": 2, "ask": false, "extensions": ["zip"],
   "handlers": [{"name": "Quilmera", "path": "$program"}]}}}
EOT
  # A group of its own, ended whole (end_group).
  setsid firefox-esr --headless --no-remote --marionette --profile "$T/profile" "$url" \
    >"$T/firefox.log" 2>&1 &
  firefox=$!
}

# Marionette's quit is the menu's: Firefox empties its temporary folder on
# the way out, as it does for a user.
firefox_quit() {
  for _ in $(seq 600); do
    [ -s "$T/profile/MarionetteActivePort" ] && break
    sleep 0.1
  done
  python3 - "$T/profile/MarionetteActivePort" <<'EOT' || fail "Firefox did not quit"
import json, socket, sys
sock = socket.create_connection(("127.0.0.1", int(open(sys.argv[1]).read())))
stream = sock.makefile("rb")
def receive():
    size = b""
    while (c := stream.read(1)) != b":":
        if not c:
            raise SystemExit("Marionette closed the connection")
        size += c
    return json.loads(stream.read(int(size)))
def send(number, command, parameters):
    data = json.dumps([0, number, command, parameters]).encode()
    sock.sendall(str(len(data)).encode() + b":" + data)
    reply = receive()
    if reply[2] is not None:
        raise SystemExit(f"{command}: {reply[2]}")
receive()
send(1, "WebDriver:NewSession", {})
send(2, "Marionette:Quit", {"flags": ["eAttemptQuit"]})
EOT
  wait "$firefox" || true
  end_group "$firefox"
  firefox=
}
