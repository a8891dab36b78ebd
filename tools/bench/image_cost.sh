#!/usr/bin/env bash
# What an install into a disk image costs against one into a folder: a
# headless demo install (tools/sweep/accept_all.script) into a fresh folder
# as C:, and into a fresh FAT16 image of 32 MB and a FAT32 image of 2 GB
# (sparse files) mounted as a writable C:, each with its journal syncs,
# printed as medians and the ratio to the folder (goal: at most 2 x the
# folder's time plus 0.5 s, whatever the image's size).
#   tools/bench/image_cost.sh BUILD_DIR
# ROUNDS runs each (default 11), taking turns; the folders and images are
# under TMPDIR (default /tmp), so the disk measured is the one TMPDIR is on.
set -euo pipefail

if [ $# -ne 1 ] || [ "$1" = "--help" ]; then
    sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
build=$(cd "$1" && pwd)
rounds=${ROUNDS:-11}
qninst=$build/qninst
script=$(cd "$(dirname "$0")/../sweep" && pwd)/accept_all.script
[ -x "$qninst" ] || { echo "image_cost: $qninst: not built (cmake --build $build)" >&2; exit 2; }
[ -f "$build/demo/NOTES" ] ||
    { echo "image_cost: $build/demo: no demo (cmake --build $build --target demo_distribution)" >&2; exit 2; }
command -v mkfs.fat >/dev/null || { echo "image_cost: mkfs.fat: not installed (dosfstools)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/qn-image-cost.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME=$work/state
mkfs.fat -F 16 -C "$work/fat16.blank" 32768 >/dev/null
mkfs.fat -F 32 -C "$work/fat32.blank" 2097152 >/dev/null

# Wall-clock milliseconds of one install into a fresh C: (a folder, or a
# copy of a blank image).
once() {  # folder | fat16 | fat32
    local drive
    rm -rf "$work/c" "$work/c.img" "$work/c.img.qnj"
    if [ "$1" = folder ]; then
        mkdir "$work/c"
        drive=$work/c
    else
        cp --sparse=always "$work/$1.blank" "$work/c.img"
        drive=$work/c.img,rw
    fi
    sync
    local t0 t1
    t0=$EPOCHREALTIME
    (cd "$work" && "$qninst" --headless --mount "A=$build/demo" --mount "C=$drive" --start 'A:\' \
        --script "$script" >/dev/null 2>&1) || { echo "image_cost: the install into $1 failed" >&2; exit 1; }
    t1=$EPOCHREALTIME
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", (b - a) * 1000 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

kinds="folder fat16 fat32"
for kind in $kinds; do : >"$work/$kind.times"; done
for _ in $(seq "$rounds"); do
    for kind in $kinds; do
        once "$kind" >>"$work/$kind.times"
    done
done
folder=$(median <"$work/folder.times")
for kind in fat16 fat32; do
    image=$(median <"$work/$kind.times")
    awk -v f="$folder" -v i="$image" -v n="$rounds" -v k="$kind" 'BEGIN {
        size = (k == "fat16") ? "32 MB FAT16" : "2 GB FAT32"
        printf "headless demo install, median of %d: into a %s image %.2f ms, into a folder %.2f ms = %.2f x" \
               "   (goal <= 2 x + 500 ms) %s\n", n, size, i, f, i / f, (i <= 2 * f + 500) ? "met" : "not met" }'
done
