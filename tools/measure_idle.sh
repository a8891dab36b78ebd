#!/usr/bin/env bash
# CPU use of qninst idling on its welcome screen in a window, as a
# percentage of one core, measured from /proc/PID/stat under a virtual X
# display.
#   tools/measure_idle.sh [QNINST_BINARY] [SECONDS]
#   tools/measure_idle.sh build/qninst 5
# Exit codes: 0 measured, 1 a needed program is missing or qninst ended early.
set -euo pipefail

binary=$(realpath "${1:-build/qninst}")
seconds=${2:-5}
for tool in Xvfb; do
    command -v "$tool" >/dev/null || { echo "measure_idle: $tool is not installed" >&2; exit 1; }
done
[ -x "$binary" ] || { echo "measure_idle: $binary: no such program" >&2; exit 1; }

work=$(mktemp -d)
# The server picks a free display number itself and writes it out.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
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
[ -n "$display" ] || { echo "measure_idle: the virtual X display did not start" >&2; exit 1; }

mkdir -p "$work/a" "$work/c"
(cd "$work/a" && DISPLAY=":$display" exec "$binary" --mount "A=$work/a" --mount "C=$work/c") \
    >"$work/log" 2>&1 &
pid=$!
sleep 2  # start-up and the welcome screen

ticks() {  # user + system time of the process, in clock ticks
    [ -r "/proc/$pid/stat" ] || { echo "measure_idle: qninst ended early:" >&2; cat "$work/log" >&2; exit 1; }
    # Fields after the command name, which may hold spaces: utime is 14, stime 15.
    sed 's/^.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'
}
hz=$(getconf CLK_TCK)
start_ticks=$(ticks)
start_ns=$(date +%s%N)
sleep "$seconds"
end_ticks=$(ticks)
end_ns=$(date +%s%N)
awk -v t=$((end_ticks - start_ticks)) -v hz="$hz" -v ns=$((end_ns - start_ns)) \
    'BEGIN { printf "qninst idle on the welcome screen: %.1f %% of one core over %.1f s\n", 100 * t / hz / (ns / 1e9), ns / 1e9 }'
