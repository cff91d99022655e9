# Sourced by the Windows tests: a display of its own for a Wine session, on
# Xvfb, which picks a free number and writes it once it is ready. Sets xvfb
# to its process and exports DISPLAY; the caller's reg (Wine's registry
# tool) is told that there is no window manager, so that Wine draws the
# caption and frame itself. The caller ends Xvfb (kill "$xvfb").
start_wine_display() {
  local number
  number=$(mktemp)
  Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$number" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 600); do
    [ -s "$number" ] && break
    sleep 0.1
  done
  if [ ! -s "$number" ]; then
    rm -f "$number"
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=:$(head -n 1 "$number")
  rm -f "$number"
  reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null
  reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
}
