#!/usr/bin/env bash
# Writes the user guide's pair of window pictures into docs/screens/: the
# same patch of the welcome screen (four lines of its text) shown
# at --scale 1 and at --scale 2 with the 4:3 shape, enlarged alike, as
# rows_scale1.png and rows_scale2.png.
#   tools/docs/make_window_screenshots.sh BUILD_DIR [OUT_DIR]
# OUT_DIR, when given, takes them instead. The demo distribution
# (BUILD_DIR/demo) opens in windows of BUILD_DIR/qninst on a virtual X
# display of its own; needs Xvfb, xdotool and ImageMagick.
# Exit code: 0 both pictures written, 1 a step failed (no display, no
# window or welcome screen, a screenshot), 2 bad usage, no build or a
# missing program.
set -uo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ] || [ "$1" = "--help" ]; then
    sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
me=make_window_screenshots
# shellcheck source=tools/docs/build_folder.sh
. "$(dirname "$0")/build_folder.sh" "$me" "$@"
for tool in Xvfb xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "$me: $tool is not installed" >&2; exit 2; }
done
mkdir -p "$screens" || exit 1

# A screen large enough for the 1280 x 1050 window of scale 2.
# shellcheck source=tools/virtual_display.sh
. "$here/../virtual_display.sh" "$me" 1600x1200x24

# The patch: screen columns 88..207, rows 99..138, the start of the first
# four lines of the paragraph. Each picture shows it 720 x 360, a screen
# pixel 6 x 9 at scale 2 (a window pixel 3 x 3).
left=88 top=99 columns=120 rows=40
out_size=$((6 * columns))x$((9 * rows))!
# How long the window and the welcome screen may take to come, in tenths
# of a second: far more than they need, also on a busy machine.
patience=1200

# window_row HEIGHT Y: the first row of a window HEIGHT rows high that shows
# screen row Y (a window row shows the screen row under its centre).
window_row() {
    echo $(((2 * $1 * $2 + 349) / 700))
}

# colours FILE X,Y...: the window picture's size and the colours at the
# given window pixels, as "W H RRGGBB...".
colours() {
    local file=$1 format='%w %h' at
    shift
    for at in "$@"; do format="$format %[hex:p{$at}]"; done
    convert "$file" -format "$format" info: 2>/dev/null
}

# shoot SCALE HEIGHT NAME: the welcome screen in a window at SCALE, HEIGHT
# window rows high; the patch from it enlarged into $screens/NAME.
shoot() {
    local scale=$1 height=$2 name=$3 window='' shot=$work/scale$1.ppm tries want got
    mkdir -p "$work/c$scale"
    "$qninst" --scale "$scale" --mount "A=$demo" --mount "C=$work/c$scale" --start 'A:\' \
        > "$work/log$scale" 2>&1 &
    pid=$!
    for ((tries = 0; tries < patience; ++tries)); do
        window=$(xdotool search --onlyvisible --name Quintrel 2>/dev/null | head -n 1)
        [ -n "$window" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        echo "$me: no window at --scale $scale: $(head -c 300 "$work/log$scale")" >&2
        return 1
    fi
    # The title strip is blue, the work area under it light grey.
    want="$((640 * scale)) $height 0000AA AAAAAA"
    for ((tries = 0; tries < patience; ++tries)); do
        got=
        if import -window "$window" -depth 8 "ppm:$shot" 2>/dev/null; then
            got=$(colours "$shot" "$((100 * scale)),$(window_row "$height" 40)" \
                "$((60 * scale)),$(window_row "$height" 80)")
        fi
        [ "$got" = "$want" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
    if [ "$got" != "$want" ]; then
        echo "$me: no welcome screen at --scale $scale (window and colours: ${got:-none}, not $want)" >&2
        return 1
    fi
    # Written beside the picture it replaces, which stays until it is whole.
    local y0 y1 part=$screens/.$name.part
    y0=$(window_row "$height" $top)
    y1=$(window_row "$height" $((top + rows)))
    if ! convert "$shot" -crop "$((columns * scale))x$((y1 - y0))+$((left * scale))+$y0" +repage \
        -filter point -resize "$out_size" -strip "PNG8:$part" || ! mv -f "$part" "$screens/$name"; then
        rm -f "$part"
        echo "$me: $screens/$name could not be written" >&2
        return 1
    fi
    echo "$me: $screens/$name"
}

status=0
shoot 1 480 rows_scale1.png || status=1
shoot 2 1050 rows_scale2.png || status=1
exit $status
