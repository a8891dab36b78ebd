#!/usr/bin/env bash
# Timing of qninst in a window under a virtual X display, against its goals:
# the text field's pass (median over 50 blinks, goal 100 +- 5 ms), keys typed
# ahead (goal 10 a second), the idle figures (tools/measure_idle.sh) and the
# time from SIGTERM to the end of the run during a large copy (goal < 0.5 s).
# A measurement, not a test: the figures depend on the machine.
#   tools/measure_window.sh [QNINST_BINARY] [DEMO_DIR] [IDLE_SECONDS]
#   tools/measure_window.sh build/qninst build/demo 20
# Exit codes: 0 measured, 1 a needed program or file is missing, or qninst
# ended early.
set -euo pipefail

binary=$(realpath "${1:-build/qninst}")
demo=$(realpath "${2:-build/demo}")
idle_seconds=${3:-20}
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdotool import strace; do
    command -v "$tool" >/dev/null || { echo "measure_window: $tool is not installed" >&2; exit 1; }
done
[ -x "$binary" ] || { echo "measure_window: $binary: no such program" >&2; exit 1; }
[ -f "$demo/NOTES" ] || { echo "measure_window: $demo: no demo distribution" >&2; exit 1; }

# shellcheck source=tools/virtual_display.sh
. "$(dirname "$0")/virtual_display.sh" measure_window

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# start A_DIR: the installer at scale 1 without aspect correction, its window in $window.
start() {
    rm -rf "$work/c"
    mkdir -p "$work/c"
    (cd "$1" && exec "$binary" --mount "A=$1" --mount "C=$work/c" --scale 1 --no-aspect) >"$work/log" 2>&1 &
    pid=$!
    window=
    for _ in $(seq 200); do
        window=$(xdotool search --onlyvisible --name Quintrel 2>/dev/null | head -n 1) && [ -n "$window" ] && break
        sleep 0.05
    done
    [ -n "$window" ] || { echo "measure_window: no window:" >&2; cat "$work/log" >&2; exit 1; }
    sleep 1
}
pixel() {  # pixel X Y: the window's colour there, as "R,G,B"
    import -window "$window" -depth 8 -crop "1x1+$1+$2" txt:- 2>/dev/null | sed -n 's/^[^(]*(\([0-9]*,[0-9]*,[0-9]*\).*/\1/p' | tail -n 1
}
# Welcome screen, I, T: the target field open.
open_field() {
    xdotool windowfocus --sync "$window" key i
    sleep 1
    xdotool key t
    sleep 1
}
stop() {
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
}

# The field's pass: each pass begins with the 100 ms wait, the poll of the
# window's connection with a timeout near 100 ms; the median of the times
# between those.
start "$work/c"
open_field
timeout 8 strace -tt -e trace=poll,ppoll -p "$pid" -o "$work/trace" 2>/dev/null || true
stop
awk '
    /poll\(/ {
        n = split($0, part, ", ");
        timeout = part[n]; sub(/\).*/, "", timeout);
        if (timeout + 0 < 90) next;
        split($1, hms, ":"); t = (hms[1] * 3600 + hms[2] * 60 + hms[3]) * 1000;
        if (last != "") pass[++count] = t - last;
        last = t;
    }
    END {
        if (count < 50) { printf "field pass: only %d passes seen\n", count; exit }
        # the last 50, sorted
        for (i = 1; i <= 50; ++i) p[i] = pass[count - 50 + i];
        for (i = 1; i <= 50; ++i) for (j = i + 1; j <= 50; ++j) if (p[j] < p[i]) { s = p[i]; p[i] = p[j]; p[j] = s }
        printf "field pass: median %.1f ms over 50 blinks, %.1f to %.1f (goal 100 +- 5 ms)\n", (p[25] + p[26]) / 2, p[1], p[50]
    }' "$work/trace"

# Keys typed ahead: 20 at once. The field takes one a pass, so the rate is
# the 19 passes from the first character's showing to the 20th's.
shown() {  # shown X: whether the cell at X shows its character (white in its upper rows)
    import -window "$window" -depth 8 -crop "6x4+$1+160" txt:- 2>/dev/null | grep -q '(255,255,255)'
}
start "$work/c"
open_field
xdotool type --delay 5 abcdefghijklmnopqrst
first= last=
for _ in $(seq 2000); do
    if [ -z "$first" ] && shown 323; then first=$(now_ms); fi
    if [ -n "$first" ] && shown 475; then last=$(now_ms); break; fi
done
stop
if [ -n "$last" ]; then
    awk -v ms=$((last - first)) 'BEGIN { printf "keys typed ahead: the 1st to the 20th in %.2f s, %.1f a second (goal 10 a second)\n", ms / 1000, 19 * 1000 / ms }'
else
    echo "keys typed ahead: the 20th never showed"
fi

# SIGTERM during the copy of a 1 GiB file.
mkdir -p "$work/a"
cp -p "$demo"/* "$work/a/"
truncate -s 1G "$work/a/NOTES"
start "$work/a"
xdotool windowfocus --sync "$window" key i
sleep 1
xdotool key Return
for _ in $(seq 100); do
    ls -A "$work/c/QN" 2>/dev/null | grep -q . && break
    sleep 0.02
done
sleep 0.2
sent=$(now_ms)
kill -TERM "$pid"
wait "$pid" 2>/dev/null || code=$?
ended=$(now_ms)
pid=
awk -v ms=$((ended - sent)) -v code="${code:-0}" \
    'BEGIN { printf "interruption during a copy: ended %.3f s after SIGTERM with exit code %d (goal < 0.5 s, 1)\n", ms / 1000, code }'
left=$(ls -A "$work/c/QN" 2>/dev/null | wc -l)
echo "files left in C:\\QN after it: $left (goal 0)"

"$here/measure_idle.sh" "$binary" "$idle_seconds"
