# Sourced by the scripts that open qninst in a window (each first checks
# that Xvfb and xdotool are there): a scratch folder in
# $work and a virtual X display of its own in $DISPLAY; on exit the process
# in $pid (if any), the display and the folder go. $1 names the script in
# messages; $2, when given, is the screen's size (WIDTHxHEIGHTxDEPTH;
# 1280x1024x24 otherwise).
work=$(mktemp -d)
# The server picks a free display number itself and writes it out.
# -noreset: without it the server starts over whenever its last client
# goes, and a connection made meanwhile (the script's own short-lived
# xdotool calls come and go all the time) is refused: qninst would then
# find no display.
Xvfb -displayfd 3 -screen 0 "${2:-1280x1024x24}" -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# Generous bounds: a loaded machine may take long to start the server.
for _ in $(seq 1200); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
done
display=$(head -n 1 "$work/display")
[ -n "$display" ] || { echo "$1: the virtual X display did not start" >&2; exit 1; }
export DISPLAY=":$display"
# qninst starts only once the server answers a client.
for _ in $(seq 1200); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
done
xdotool getdisplaygeometry >/dev/null 2>&1 || { echo "$1: the virtual X display does not answer" >&2; exit 1; }
