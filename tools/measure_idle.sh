#!/usr/bin/env bash
# CPU use of qninst idling in a window under a virtual X display, as a
# percentage of one core from /proc/PID/stat: on the welcome screen (goal
# <= 0.1 %) and with the target field open, blinking (goal <= 0.5 %).
#   tools/measure_idle.sh [QNINST_BINARY] [SECONDS]
#   tools/measure_idle.sh build/qninst 20
# Exit codes: 0 measured, 1 a needed program is missing or qninst ended early.
set -euo pipefail

binary=$(realpath "${1:-build/qninst}")
seconds=${2:-20}
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "measure_idle: $tool is not installed" >&2; exit 1; }
done
[ -x "$binary" ] || { echo "measure_idle: $binary: no such program" >&2; exit 1; }

# shellcheck source=tools/virtual_display.sh
. "$(dirname "$0")/virtual_display.sh" measure_idle

mkdir -p "$work/a" "$work/c"
(cd "$work/a" && exec "$binary" --mount "A=$work/a" --mount "C=$work/c") >"$work/log" 2>&1 &
pid=$!
sleep 2  # start-up and the welcome screen

ticks() {  # user + system time of the process, in clock ticks
    [ -r "/proc/$pid/stat" ] || { echo "measure_idle: qninst ended early:" >&2; cat "$work/log" >&2; exit 1; }
    # Fields after the command name, which may hold spaces: utime is 14, stime 15.
    sed 's/^.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'
}
hz=$(getconf CLK_TCK)
# measure WHAT GOAL: the share of a core over $seconds.
measure() {
    local start_ticks start_ns end_ticks end_ns
    start_ticks=$(ticks)
    start_ns=$(date +%s%N)
    sleep "$seconds"
    end_ticks=$(ticks)
    end_ns=$(date +%s%N)
    awk -v t=$((end_ticks - start_ticks)) -v hz="$hz" -v ns=$((end_ns - start_ns)) -v what="$1" -v goal="$2" \
        'BEGIN { printf "qninst idle %s: %.2f %% of one core over %.1f s (goal <= %s %%)\n", what, 100 * t / hz / (ns / 1e9), ns / 1e9, goal }'
}
measure "on the welcome screen" 0.1

window=$(xdotool search --onlyvisible --name Quintrel | head -n 1)
xdotool windowfocus --sync "$window" key i
sleep 1
xdotool key t
sleep 1
measure "with the text field open" 0.5
[ -n "${MEASURE_SHOT:-}" ] && import -window "$window" "$MEASURE_SHOT"
: 
