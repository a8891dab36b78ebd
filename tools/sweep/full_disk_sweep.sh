#!/usr/bin/env bash
# Re-installs the demo over an earlier complete installation on a drive C:
# that has only FREE kilobytes left, for FREE = 0, STEP, 2 STEP ... 460.
#   tools/sweep/full_disk_sweep.sh BUILD_DIR [STEP]
# Every run is headless (BUILD_DIR/qninst, the demo in BUILD_DIR/demo as
# drive A:) and accepts the AUTOEXEC.BAT edit. After each run:
#   - every file of the earlier installation is there, either unchanged or
#     replaced whole by what a re-install with room to spare leaves;
#   - a file that is new is whole: the re-install's own, or a packed file of
#     the distribution kept after a failed extraction;
#   - AUTOEXEC.BAT and AUTOEXEC.QN are among those files (never lost or cut);
#   - no temporary file is left (no name starting with ".");
#   - the exit code is 0 or 1, and 0 only when the drive holds exactly
#     what the re-install with room to spare leaves.
# Prints one line per violation and a summary line; exits 1 on any
# violation, 2 on bad usage.
set -uo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ] || [ "$1" = "--help" ]; then
    sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
build=$(cd "$1" 2>/dev/null && pwd) || { echo "full_disk_sweep: $1: no such build folder" >&2; exit 2; }
step=${2:-1}
case $step in
    '' | *[!0-9]* | 0) echo "full_disk_sweep: STEP must be a whole number above 0" >&2; exit 2 ;;
esac
qninst=$build/qninst
demo=$build/demo
# Install, Ok, Yes to the AUTOEXEC.BAT offer on C:, Enter for every box.
script=$(cd "$(dirname "$0")" && pwd)/accept_all.script
[ -x "$qninst" ] || { echo "full_disk_sweep: $qninst: not built" >&2; exit 2; }
[ -f "$demo/NOTES" ] || { echo "full_disk_sweep: $demo: no demo distribution" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/full-disk-sweep.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT

# install C_FOLDER [FREE_KB]: one headless run; its exit code.
install() {
    local drive_c="C=$1"
    [ $# -gt 1 ] && drive_c="$drive_c,free=$2"
    (cd "$work" && "$qninst" --headless --mount "A=$demo" --mount "$drive_c" --start 'A:\' \
        --script "$script" >/dev/null 2>&1)
}

# The earlier installation: a complete one, over an AUTOEXEC.BAT of the
# user's, whose files are then made an older version of themselves.
mkdir -p "$work/earlier"
printf '@ECHO OFF\r\nPATH C:\\DOS\r\nSET TEMP=C:\\TEMP\r\n' >"$work/earlier/AUTOEXEC.BAT"
install "$work/earlier"
status=$?
if [ $status -ne 0 ]; then
    echo "full_disk_sweep: the earlier installation ended with exit code $status" >&2
    exit 2
fi
for f in "$work"/earlier/QN/*; do
    case ${f##*/} in
        QN.BAT | QUINTREL.DAT | CONFIG.QN) ;;  # kept as usable by a re-install
        *) printf 'an older version\r\n' >>"$f" ;;
    esac
done
printf 'REM the user'"'"'s own line\r\n' >>"$work/earlier/AUTOEXEC.BAT"

# What a re-install with room to spare leaves.
cp -a "$work/earlier" "$work/complete"
install "$work/complete"
status=$?
if [ $status -ne 0 ]; then
    echo "full_disk_sweep: the re-install with room to spare ended with exit code $status" >&2
    exit 2
fi

files_of() {
    (cd "$1" && find . -type f | sed 's|^\./||' | sort)
}

violations=0
runs=0
complete_runs=0
violation() {
    echo "free=$1 KB: $2"
    violations=$((violations + 1))
}

for ((free = 0; free <= 460; free += step)); do
    runs=$((runs + 1))
    run=$work/run
    rm -rf "$run"
    cp -a "$work/earlier" "$run"
    install "$run" "$free"
    code=$?
    while IFS= read -r f; do
        [ -n "$f" ] && violation "$free" "temporary file left: $f"
    done < <(cd "$run" && find . -name '.*' ! -name . | sed 's|^\./||')
    while IFS= read -r f; do
        if [ ! -f "$run/$f" ]; then
            violation "$free" "$f lost"
        elif ! cmp -s "$run/$f" "$work/earlier/$f" && ! { [ -f "$work/complete/$f" ] && cmp -s "$run/$f" "$work/complete/$f"; }; then
            violation "$free" "$f is neither the old file nor the new one ($(stat -c %s "$run/$f") bytes)"
        fi
    done < <(files_of "$work/earlier")
    while IFS= read -r f; do
        [ -f "$work/earlier/$f" ] && continue
        if [ -f "$work/complete/$f" ] && cmp -s "$run/$f" "$work/complete/$f"; then
            continue
        fi
        name=${f##*/}
        if [ "${name%_}" != "$name" ] && [ -f "$demo/$name" ] && cmp -s "$run/$f" "$demo/$name"; then
            continue
        fi
        violation "$free" "$f is new and not whole ($(stat -c %s "$run/$f") bytes)"
    done < <(files_of "$run")
    is_complete=0
    if [ "$(files_of "$run")" = "$(files_of "$work/complete")" ] && diff -rq "$run" "$work/complete" >/dev/null 2>&1; then
        is_complete=1
        complete_runs=$((complete_runs + 1))
    fi
    if [ "$code" -ne 0 ] && [ "$code" -ne 1 ]; then
        violation "$free" "exit code $code"
    elif [ "$code" -eq 0 ] && [ $is_complete -eq 0 ]; then
        violation "$free" "exit code 0 for an incomplete installation"
    fi
done

echo "full_disk_sweep: $runs runs (free 0 to 460 KB, step $step), $complete_runs complete, $violations violations"
[ $violations -eq 0 ]
