#!/usr/bin/env bash
# Installs the demo ROUNDS times (default 500) while another process keeps
# swapping names inside drive C: between what the installer expects and
# symbolic links to files and a folder outside the drive:
#   tools/sweep/race_installs.sh BUILD_DIR [ROUNDS]
# The swapped names are C:\QN\QNE.EXE, C:\QN\QN.BAT and C:\AUTOEXEC.BAT (a
# file, or a link to a file outside) and C:\QN itself (a folder, or a link
# to a folder outside). Whatever the installer then does, nothing outside
# the drive may change: after every round the outside files and the outside
# folder are compared with what they held before. Prints one line per
# change found and a summary line; exits 1 on any change, 2 on bad usage.
set -uo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ] || [ "$1" = "--help" ]; then
    sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
build=$(cd "$1" 2>/dev/null && pwd) || { echo "race_installs: $1: no such build folder" >&2; exit 2; }
rounds=${2:-500}
case $rounds in
    '' | *[!0-9]* | 0) echo "race_installs: ROUNDS must be a whole number above 0" >&2; exit 2 ;;
esac
qninst=$build/qninst
demo=$build/demo
# Install, Ok, Yes to the AUTOEXEC.BAT offer on C:, Enter for every box.
script=$(cd "$(dirname "$0")" && pwd)/accept_all.script
swap_names=$build/tools/sweep/swap_names
for t in "$qninst" "$swap_names"; do
    [ -x "$t" ] || { echo "race_installs: $t: not built" >&2; exit 2; }
done
[ -f "$demo/NOTES" ] || { echo "race_installs: $demo: no demo distribution" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/race-installs.XXXXXX") || exit 2
swapper=
cleanup() {
    [ -n "$swapper" ] && kill "$swapper" 2>/dev/null && wait "$swapper" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

outside=$work/outside
mkdir -p "$outside/folder"
printf 'outside program\r\n' >"$outside/program"
printf 'outside batch\r\n' >"$outside/batch"
printf 'outside autoexec\r\n' >"$outside/autoexec"
printf 'outside folder file\r\n' >"$outside/folder/QNE.EXE"
snapshot() { (cd "$outside" && find . -printf '%p %y %s %T@\n' | sort && find . -type f -exec sha256sum {} + | sort); }
snapshot >"$work/outside.before"

c=$work/c
mkdir -p "$c/QN"

"$swap_names" "$c" "$outside" &
swapper=$!

changed=0
codes=""
for round in $(seq 1 "$rounds"); do
    (cd "$work" && "$qninst" --headless --mount "A=$demo" --mount "C=$c" --start 'A:\' \
        --script "$script" >/dev/null 2>&1)
    code=$?
    case " $codes " in *" $code "*) ;; *) codes="$codes $code" ;; esac
    if ! snapshot | cmp -s - "$work/outside.before"; then
        echo "race_installs: round $round (exit code $code) changed what lies outside drive C:"
        snapshot | diff "$work/outside.before" - | head -5
        changed=$((changed + 1))
        snapshot >"$work/outside.before"
    fi
done
echo "race_installs: $rounds installs, $changed changed something outside the drive; exit codes seen:$codes"
[ $changed -eq 0 ]
