#!/usr/bin/env bash
# Kills an uninstall at every step and runs it again: the demo installed
# headless over an AUTOEXEC.BAT and a file of the user's on drive C:, then
# for every system call that can change a drive or the record (each
# invocation of openat, write, close, fsync, rename, unlink, rmdir, ...,
# counted per call as strace counts them), a --uninstall that strace kills
# with SIGKILL as it enters that call, then a second --uninstall. After
# each pair:
#   - the second run exits with 0, or the first one had finished (its
#     record gone: the second then refuses, as it must, with 1);
#   - drive C: is the drive as it was before the installation: the same
#     names, contents, permission bits and file times, nothing left over.
#   tools/sweep/kill_uninstall_sweep.sh BUILD_DIR [STEP]
# STEP (default 1) kills at every STEP-th invocation of each call only.
# Prints one line per violation and a summary line; exits 1 on any
# violation, 2 on bad usage. Needs strace.
set -uo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ] || [ "$1" = "--help" ]; then
    sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
build=$(cd "$1" 2>/dev/null && pwd) || { echo "kill_uninstall_sweep: $1: no such build folder" >&2; exit 2; }
step=${2:-1}
case $step in
    '' | *[!0-9]* | 0) echo "kill_uninstall_sweep: STEP must be a whole number above 0" >&2; exit 2 ;;
esac
qninst=$build/qninst
demo=$build/demo
script=$(cd "$(dirname "$0")" && pwd)/accept_all.script
[ -x "$qninst" ] || { echo "kill_uninstall_sweep: $qninst: not built" >&2; exit 2; }
[ -f "$demo/NOTES" ] || { echo "kill_uninstall_sweep: $demo: no demo distribution" >&2; exit 2; }
command -v strace >/dev/null || { echo "kill_uninstall_sweep: strace: not installed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kill-uninstall-sweep.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
# The records live in the sweep's own state folder.
export XDG_STATE_HOME=$work/state
# The leak checker of a sanitizer build cannot work under ptrace, and a
# killed run has no say in it anyway.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
calls=openat,open,creat,write,pwrite64,writev,fsync,fdatasync,close,rename,renameat,renameat2,unlink,unlinkat,rmdir,mkdir,mkdirat,utimensat,futimesat,fchmod,fchmodat,ftruncate,fallocate,linkat,symlinkat,flock

# state FOLDER: every entry below FOLDER (and FOLDER itself) with its kind,
# permission bits, size and, for a file, its time and its SHA-256.
state() {
    (cd "$1" && find . -printf '%p %y %m\n' -type f -printf '%p size %s time %T@\n' |
        LC_ALL=C sort && find . -type f -print0 | LC_ALL=C sort -z | xargs -0r sha256sum)
}

uninstall() {
    (cd "$work" && "$qninst" --uninstall --headless --mount "A=$demo" --mount "C=$work/c" --target 'C:\QN')
}

# The drive before the installation: the user's AUTOEXEC.BAT and a file of
# theirs, from long ago (an even second: DOS keeps two-second steps).
mkdir -p "$work/c/DOS" "$work/state"
printf '@ECHO OFF\r\nPATH C:\\DOS\r\nSET TEMP=C:\\TEMP\r\n' >"$work/c/AUTOEXEC.BAT"
printf 'the user'"'"'s own\r\n' >"$work/c/DOS/MINE.TXT"
touch -d '1994-03-05 10:20:30' "$work/c/AUTOEXEC.BAT" "$work/c/DOS/MINE.TXT"
state "$work/c" >"$work/before"

(cd "$work" && "$qninst" --headless --mount "A=$demo" --mount "C=$work/c" --start 'A:\' \
    --script "$script" >/dev/null 2>&1)
status=$?
if [ $status -ne 0 ]; then
    echo "kill_uninstall_sweep: the installation ended with exit code $status" >&2
    exit 2
fi
record=$(ls "$work/state/qninst/"*.record 2>/dev/null)
[ -f "$record" ] || { echo "kill_uninstall_sweep: the installation left no record" >&2; exit 2; }
cp -a "$work/c" "$work/installed"
cp -a "$record" "$work/installed.record"

# put_back: the installed drive and its record, as the installation left them.
put_back() {
    rm -rf "$work/c" "$work/state/qninst"
    mkdir -p "$work/state/qninst"
    cp -a "$work/installed" "$work/c"
    cp -a "$work/installed.record" "$record"
}

# How often an uninstall makes each call, from one whole run under strace.
put_back
(cd "$work" && strace -f -qq -o "$work/trace" -e trace="$calls" "$qninst" --uninstall --headless --mount "A=$demo" \
    --mount "C=$work/c" --target 'C:\QN' >/dev/null 2>&1)
status=$?
if [ $status -ne 0 ] || ! cmp -s "$work/before" <(state "$work/c"); then
    echo "kill_uninstall_sweep: an uninstall left alone does not finish (exit code $status)" >&2
    exit 2
fi
counts=$(sed -n 's/^[0-9]* *\([a-z0-9_]*\)(.*/\1/p' "$work/trace" | LC_ALL=C sort | uniq -c)

violations=0
runs=0
while read -r count call; do
    for ((n = 1; n <= count; n += step)); do
        put_back
        (cd "$work" && strace -f -qq -o /dev/null -e trace="$call" -e inject="$call:signal=KILL:when=$n" \
            "$qninst" --uninstall --headless --mount "A=$demo" --mount "C=$work/c" --target 'C:\QN' >/dev/null 2>&1) 2>/dev/null
        killed=$?
        finished=no
        [ -f "$record" ] || finished=yes
        uninstall >"$work/out" 2>&1
        status=$?
        runs=$((runs + 1))
        where="killed entering $call number $n of $count (exit code $killed)"
        if [ $killed -ne 137 ]; then
            echo "$where: the first uninstall was not killed"
            violations=$((violations + 1))
        elif [ $status -ne 0 ] && ! { [ $finished = yes ] && [ $status -eq 1 ]; }; then
            echo "$where: the second uninstall ended with exit code $status: $(tr '\n' ' ' <"$work/out")"
            violations=$((violations + 1))
        elif ! state "$work/c" | cmp -s "$work/before" -; then
            echo "$where: drive C: is not as it was before the installation:"
            state "$work/c" | diff "$work/before" - | sed -n 's/^[<>] /  /p' | head -8
            violations=$((violations + 1))
        elif [ -f "$record" ]; then
            echo "$where: the record is left after the second uninstall"
            violations=$((violations + 1))
        fi
    done
done <<<"$counts"

echo "kill_uninstall_sweep: $runs interrupted uninstalls, $violations violations"
[ $violations -eq 0 ]
