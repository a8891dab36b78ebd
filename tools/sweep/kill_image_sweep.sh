#!/usr/bin/env bash
# Kills a re-install into a disk image at every moment of its run: the demo
# installed headless into a FAT16 image mounted as a writable C: (over an
# earlier installation, its files an older version, accepting the
# AUTOEXEC.BAT edit), SIGKILL-ed
#   - T ms after it starts, for T = 0, STEP, 2 STEP ... up to the length of
#     a whole run;
#   - and, where strace is installed, as it enters a call that writes or
#     syncs (pwrite64, write, fdatasync, fsync, unlinkat, ... as strace
#     counts them), every CALL_STEP-th of each kind: every step of every
#     commit, which a timed kill rarely hits;
# then the image mounted again, writable (qninst --check-source), which
# recovers it. After each:
#   - no journal is left beside the image, and fsck.fat -n finds it clean;
#   - its tree is one the run passed through: every earlier file whole, old
#     or new; every new file whole; AUTOEXEC.BAT and AUTOEXEC.QN there;
#   - a run that ended before the kill ended with 0 and left the whole
#     re-install.
#   tools/sweep/kill_image_sweep.sh BUILD_DIR [STEP [CALL_STEP]]
# STEP in milliseconds, both 1 by default. Prints one line per violation and
# a summary line; exits 1 on any violation, 2 on bad usage. Needs dosfstools
# and mtools.
set -uo pipefail

if [ $# -lt 1 ] || [ $# -gt 3 ] || [ "$1" = "--help" ]; then
    sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
build=$(cd "$1" 2>/dev/null && pwd) || { echo "kill_image_sweep: $1: no such build folder" >&2; exit 2; }
step=${2:-1}
call_step=${3:-1}
for n in "$step" "$call_step"; do
    case $n in
        '' | *[!0-9]* | 0) echo "kill_image_sweep: STEP and CALL_STEP must be whole numbers above 0" >&2; exit 2 ;;
    esac
done
here=$(cd "$(dirname "$0")" && pwd)
qninst=$build/qninst
demo=$build/demo
script=$here/accept_all.script
# shellcheck source=tools/sweep/image_sweep_lib.sh
. "$here/image_sweep_lib.sh"
sweep_start kill_image_sweep
# A killed run has no say in the leak checker of a sanitizer build.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

make_earlier "$work/earlier" || { echo "kill_image_sweep: the earlier installation failed" >&2; exit 2; }
image_of "$work/earlier" "$work/earlier.img" 16384 || { echo "kill_image_sweep: cannot make the image" >&2; exit 2; }
tree_of "$work/earlier.img" "$work/earlier.tree"

# The whole re-install, three times: what it leaves, and how long it runs.
lengths=()
for _ in 1 2 3; do
    cp --sparse=always "$work/earlier.img" "$work/complete.img"
    t0=$EPOCHREALTIME
    install_into "$work/complete.img"
    status=$?
    t1=$EPOCHREALTIME
    faults=$(fsck_faults "$work/complete.img")
    if [ $status -ne 0 ] || [ -n "$faults" ]; then
        echo "kill_image_sweep: the re-install left alone ends with exit code $status $faults" >&2
        exit 2
    fi
    lengths+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%d\n", (b - a) * 1000 + 1 }')")
done
tree_of "$work/complete.img" "$work/complete.tree"
longest=$(printf '%s\n' "${lengths[@]}" | sort -n | tail -1)

violations=0
runs=0
killed_runs=0
violation() {
    echo "killed $1: $2"
    violations=$((violations + 1))
}

# check_after WHEN CODE: the next mount of the killed run's image, and what
# it must then hold.
check_after() {
    local when=$1 code=$2 run=$work/run.img faults fault
    runs=$((runs + 1))
    [ "$code" -eq 137 ] && killed_runs=$((killed_runs + 1))
    recover_image "$run"
    [ -e "$run.qnj" ] && violation "$when" "the journal is left after the next mount"
    faults=$(fsck_faults "$run")
    [ -n "$faults" ] && violation "$when" "fsck.fat: $faults"
    tree_of "$run" "$work/run.tree"
    while IFS= read -r fault; do
        [ -n "$fault" ] && violation "$when" "$fault"
    done < <(tree_faults "$work/run.tree" "$work/earlier.tree" "$work/complete.tree")
    if [ "$code" -ne 137 ]; then
        if [ "$code" -ne 0 ]; then
            violation "$when" "the run ended by itself with exit code $code"
        elif ! same_tree "$work/run.tree" "$work/complete.tree"; then
            violation "$when" "exit code 0 for an incomplete installation"
        fi
    fi
}

fresh_run() {
    rm -f "$work/run.img" "$work/run.img.qnj"
    cp --sparse=always "$work/earlier.img" "$work/run.img"
    install_args "$work/run.img"
}

for ((ms = 0; ms <= longest; ms += step)); do
    fresh_run
    (cd "$work" && exec "$qninst" "${args[@]}" >/dev/null 2>&1) &
    pid=$!
    sleep "$(printf '%d.%03d' $((ms / 1000)) $((ms % 1000)))"
    kill -KILL "$pid" 2>/dev/null
    # The shell's own line about the killed job is no news here.
    { wait "$pid"; } 2>/dev/null
    check_after "at $ms ms" $?
done
summary="$runs runs killed at 0 to $longest ms (step $step)"

if command -v strace >/dev/null; then
    # A sanitizer build's leak checker cannot work under ptrace.
    export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
    calls=pwrite64,pwritev,write,writev,fdatasync,fsync,unlink,unlinkat,ftruncate,fallocate
    fresh_run
    (cd "$work" && strace -f -qq -o "$work/trace" -e trace="$calls" "$qninst" "${args[@]}" >/dev/null 2>&1)
    counts=$(sed -n 's/^[0-9]* *\([a-z0-9_]*\)(.*/\1/p' "$work/trace" | LC_ALL=C sort | uniq -c)
    timed_runs=$runs
    while read -r count call; do
        for ((n = 1; n <= count; n += call_step)); do
            fresh_run
            (cd "$work" && strace -f -qq -o /dev/null -e trace="$call" -e inject="$call:signal=KILL:when=$n" \
                "$qninst" "${args[@]}" >/dev/null 2>&1) 2>/dev/null
            check_after "entering $call number $n of $count" $?
        done
    done <<<"$counts"
    summary="$summary, $((runs - timed_runs)) killed entering a call (every $call_step of each kind)"
fi

echo "kill_image_sweep: $summary; $killed_runs killed midway, $violations violations"
[ $violations -eq 0 ]
