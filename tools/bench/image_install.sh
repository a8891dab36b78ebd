#!/usr/bin/env bash
# What installing into a large disk image costs: the headless demo install
# into a sparse 2 GB FAT32 image made by mkfs.fat (mounted C=IMAGE,rw) and
# the same install into an empty folder, printed as wall time per run and
# the excess of the image over twice the folder (goal: at most 500 ms).
#   tools/bench/image_install.sh BUILD_DIR
# Each side runs ROUNDS times (default 10), each into a fresh image or
# folder made before its run and not counted.
set -euo pipefail

if [ $# -ne 1 ] || [ "$1" = "--help" ]; then
    sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
build=$(cd "$1" && pwd)
rounds=${ROUNDS:-10}
qninst=$build/qninst
[ -x "$qninst" ] || { echo "image_install: $qninst: not built (cmake --build $build)" >&2; exit 2; }
command -v mkfs.fat >/dev/null || { echo "image_install: mkfs.fat not installed (dosfstools)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/qn-image-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Milliseconds of wall time that "$@" takes.
timed() {
    local t0=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 || { echo "image_install: failed: $*" >&2; exit 1; }
    local t1=$EPOCHREALTIME
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", (b - a) * 1000 }'
}

folder_total=0
image_total=0
for i in $(seq "$rounds"); do
    rm -rf "$work/c" "$work/c.img"
    mkdir "$work/c"
    folder_ms=$(timed "$qninst" --demo --headless --mount "C=$work/c")
    mkfs.fat -C -F 32 "$work/c.img" 2097152 >/dev/null
    image_ms=$(timed "$qninst" --demo --headless --mount "C=$work/c.img,rw")
    folder_total=$(awk -v t="$folder_total" -v m="$folder_ms" 'BEGIN { print t + m }')
    image_total=$(awk -v t="$image_total" -v m="$image_ms" 'BEGIN { print t + m }')
done
awk -v f="$folder_total" -v i="$image_total" -v n="$rounds" 'BEGIN {
    f /= n; i /= n
    printf "demo install, %d runs each: image %.2f ms, folder %.2f ms = %.2f x; image - 2 x folder = %.2f ms (goal <= 500 ms) %s\n",
        n, i, f, i / f, i - 2 * f, (i <= 2 * f + 500) ? "met" : "not met" }'
