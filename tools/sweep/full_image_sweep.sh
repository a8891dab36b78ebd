#!/usr/bin/env bash
# Re-installs the demo into a FAT16 disk image mounted as a writable C:,
# over an earlier complete installation (its files an older version), with
# the image filled by a file of the user's until only FREE kilobytes are
# left, for FREE = 0, STEP, 2 STEP ... up to what the re-install writes in
# all (the distribution's copies and every file it writes). Every run is
# headless and accepts the AUTOEXEC.BAT edit. After each:
#   - fsck.fat -n finds the image clean, and no journal is left beside it;
#   - every earlier file is there, unchanged or replaced whole by what a
#     re-install with room to spare leaves; every new file is whole;
#     AUTOEXEC.BAT, AUTOEXEC.QN and the filling file are never lost or cut;
#   - the exit code is 0 or 1, and 0 only when the image holds exactly what
#     the re-install with room to spare leaves.
#   tools/sweep/full_image_sweep.sh BUILD_DIR [STEP]
# Prints one line per violation and a summary line; exits 1 on any
# violation, 2 on bad usage. Needs dosfstools and mtools.
set -uo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ] || [ "$1" = "--help" ]; then
    sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
build=$(cd "$1" 2>/dev/null && pwd) || { echo "full_image_sweep: $1: no such build folder" >&2; exit 2; }
step=${2:-1}
case $step in
    '' | *[!0-9]* | 0) echo "full_image_sweep: STEP must be a whole number above 0" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
qninst=$build/qninst
demo=$build/demo
script=$here/accept_all.script
# shellcheck source=tools/sweep/image_sweep_lib.sh
. "$here/image_sweep_lib.sh"
sweep_start full_image_sweep

make_earlier "$work/earlier" || { echo "full_image_sweep: the earlier installation failed" >&2; exit 2; }
image_of "$work/earlier" "$work/earlier.img" 8192 || { echo "full_image_sweep: cannot make the image" >&2; exit 2; }
tree_of "$work/earlier.img" "$work/earlier.tree"
room=$(free_kb "$work/earlier.img")

# What a re-install with room to spare leaves.
cp --sparse=always "$work/earlier.img" "$work/complete.img"
install_into "$work/complete.img"
status=$?
faults=$(fsck_faults "$work/complete.img")
if [ $status -ne 0 ] || [ -n "$faults" ]; then
    echo "full_image_sweep: the re-install with room to spare ends with exit code $status $faults" >&2
    exit 2
fi
tree_of "$work/complete.img" "$work/complete.tree"
# Everything it writes, in kilobytes: the distribution's copies and the
# files it leaves.
most=$(du -s --block-size=1K --apparent-size "$demo" "$work/complete.tree" | awk '{ kb += $1 } END { print kb }')

violations=0
runs=0
complete_runs=0
violation() {
    echo "free=$1 KB: $2"
    violations=$((violations + 1))
}

for ((free = 0; free <= most && free <= room; free += step)); do
    runs=$((runs + 1))
    run=$work/run.img
    rm -f "$run" "$run.qnj" "$work/FILLER.BIN"
    cp --sparse=always "$work/earlier.img" "$run"
    truncate -s "$((room - free))K" "$work/FILLER.BIN"
    mt mcopy -i "$run" "$work/FILLER.BIN" ::FILLER.BIN || { violation "$free" "cannot fill the image"; continue; }
    left=$(free_kb "$run")
    [ "$left" = "$free" ] || violation "$free" "the filled image has $left KB free"
    install_into "$run"
    code=$?
    [ -e "$run.qnj" ] && violation "$free" "a journal is left beside the image"
    faults=$(fsck_faults "$run")
    [ -n "$faults" ] && violation "$free" "fsck.fat: $faults"
    tree_of "$run" "$work/run.tree"
    if ! cmp -s "$work/run.tree/FILLER.BIN" "$work/FILLER.BIN"; then
        violation "$free" "the filling file is lost or changed"
    fi
    rm -f "$work/run.tree/FILLER.BIN"
    while IFS= read -r fault; do
        [ -n "$fault" ] && violation "$free" "$fault"
    done < <(tree_faults "$work/run.tree" "$work/earlier.tree" "$work/complete.tree")
    is_complete=0
    if same_tree "$work/run.tree" "$work/complete.tree"; then
        is_complete=1
        complete_runs=$((complete_runs + 1))
    fi
    if [ "$code" -ne 0 ] && [ "$code" -ne 1 ]; then
        violation "$free" "exit code $code"
    elif [ "$code" -eq 0 ] && [ $is_complete -eq 0 ]; then
        violation "$free" "exit code 0 for an incomplete installation"
    fi
done

echo "full_image_sweep: $runs runs (free 0 to $most KB, step $step), $complete_runs complete, $violations violations"
[ $violations -eq 0 ]
