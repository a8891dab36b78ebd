# Sourced by the scripts that open qninst in a window: a scratch folder in
# $work and a virtual X display of its own in $DISPLAY; on exit the process
# in $pid (if any), the display and the folder go. $1 names the script in
# messages; $2, when given, is the screen's size (WIDTHxHEIGHTxDEPTH;
# 1280x1024x24 otherwise).
work=$(mktemp -d)
# The server picks a free display number itself and writes it out.
Xvfb -displayfd 3 -screen 0 "${2:-1280x1024x24}" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display=$(head -n 1 "$work/display")
[ -n "$display" ] || { echo "$1: the virtual X display did not start" >&2; exit 1; }
export DISPLAY=":$display"
