#!/usr/bin/env bash
# Installs the demo distribution with qninst.
#   tools/demo/run_demo.sh BUILD_DIR [QNINST_OPTION...]
# qninst --demo mounts a read-only copy of the demo folder BUILD_DIR/demo
# (written by the build's demo_distribution target) as drive A:; the emptied
# folder BUILD_DIR/demo-c is drive C:. With a reachable display the
# installer opens a window; otherwise it runs headless through
# tools/demo/demo.script. Screenshots go to
# BUILD_DIR/demo-shots; the installed tree is listed at the end.
# Exit code: the installer's own (0 installed or cancelled, 1 failed,
# 2 bad option or script line, 3 a headless run that waited in vain).
set -uo pipefail

if [ $# -lt 1 ] || [ "$1" = "--help" ]; then
    sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" 2>/dev/null && pwd) || { echo "run_demo: $1: no such build folder" >&2; exit 2; }
shift
qninst=$build/qninst
demo=$build/demo
drive_c=$build/demo-c
shots=$build/demo-shots

[ -x "$qninst" ] || { echo "run_demo: $qninst: not built (cmake --build $build)" >&2; exit 2; }
[ -f "$demo/NOTES" ] || { echo "run_demo: $demo: no demo distribution (cmake --build $build --target demo_distribution)" >&2; exit 2; }

rm -rf "$drive_c" "$shots"
mkdir -p "$drive_c" "$shots"

display_reachable() {
    [ -n "${DISPLAY:-}" ] || return 1
    if command -v xdpyinfo >/dev/null 2>&1; then
        xdpyinfo >/dev/null 2>&1
    elif command -v xset >/dev/null 2>&1; then
        xset q >/dev/null 2>&1
    else
        return 0  # no tool to ask: try the window
    fi
}

run_headless() {
    echo "run_demo: installing headless with $here/demo.script"
    (cd "$shots" && "$qninst" --demo --mount "C=$drive_c" --headless --script "$here/demo.script" \
        --shot 99-end.png "$@")
}

status=0
if display_reachable; then
    echo "run_demo: installing in a window (drive A: a copy of $demo, drive C: $drive_c)"
    (cd "$shots" && "$qninst" --demo --mount "C=$drive_c" --shot 99-end.png "$@")
    status=$?
    if [ $status -gt 1 ]; then
        echo "run_demo: the window run ended with code $status; trying headless" >&2
        rm -rf "$drive_c"/* "$shots"/*
        run_headless "$@"
        status=$?
    fi
else
    run_headless "$@"
    status=$?
fi

echo
echo "run_demo: qninst ended with exit code $status"
echo "run_demo: installed tree of drive C: ($drive_c):"
(cd "$drive_c" && find . -print | sort | while read -r f; do
    if [ -f "$f" ]; then printf '  %-28s %8d bytes\n' "${f#./}" "$(stat -c %s "$f")"; elif [ "$f" != . ]; then printf '  %s/\n' "${f#./}"; fi
done)
echo "run_demo: screenshots in $shots:"
ls -1 "$shots" | sed 's/^/  /'
exit $status
