#!/usr/bin/env bash
# Runs the lines of --emulator-config dosbox in DOSBox itself: installs the
# demo into a folder (Yes to the AUTOEXEC.BAT offer, and No with an
# AUTOEXEC.BAT of the user's own), starts DOSBox headless with the lines
# qninst printed, and has it run QUINTREL from C:\, where only the PATH
# those lines set up can find it, with its output in C:\RESULT.TXT. A run
# without the lines must not find it, so that the check can fail.
#
# Usage: tools/dosbox/check_emulator_config.sh BUILD_DIR
# Needs dosbox (Debian's package); not run by CTest or CI.
set -euo pipefail

build=${1:?usage: check_emulator_config.sh BUILD_DIR}
qninst=$build/qninst
demo=$build/demo
command -v dosbox >/dev/null || { echo "check_emulator_config: dosbox is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
started="Quintrel 3.01 demo"
status=0

# run NAME AUTOEXEC_TEXT|- WITH_LINES QNINST_OPTIONS...: whether DOSBox found Quintrel
run() {
    local name=$1 autoexec=$2 with_lines=$3
    shift 3
    local dir=$work/$name
    mkdir -p "$dir/c"
    [ "$autoexec" = - ] || printf '%s' "$autoexec" > "$dir/c/AUTOEXEC.BAT"
    "$qninst" --headless --mount "A=$demo" --mount "C=$dir/c" --emulator-config dosbox "$@" \
        > "$dir/out" 2> "$dir/err" || { echo "$name: qninst failed: $(cat "$dir/err")" >&2; return 2; }
    {
        # No window, no sound: DOSBox as a batch runner.
        printf '[sdl]\noutput=surface\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n'
        if [ "$with_lines" = yes ]; then
            sed -n '/^\[autoexec\]$/,$p' "$dir/out"
        else
            printf '[autoexec]\nmount c "%s"\nC:\n' "$dir/c"
        fi
        printf 'QUINTREL > C:\\RESULT.TXT\nexit\n'
    } > "$dir/dosbox.conf"
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf "$dir/dosbox.conf" -noconsole \
        > "$dir/dosbox.log" 2>&1 || true
    grep -q "$started" "$dir/c/RESULT.TXT" 2>/dev/null
}

expect() {  # found|missing NAME ...
    local want=$1 name=$2 got
    if run "${@:2}"; then got=found; else got=missing; fi
    if [ "$got" = "$want" ]; then
        echo "$name: Quintrel $got, as expected"
    else
        echo "FAIL: $name: Quintrel $got, expected $want" >&2
        sed -n '/^\[autoexec\]$/,$p' "$work/$name/dosbox.conf" >&2
        status=1
    fi
}

expect found edited - yes --autoexec yes
expect found left_alone $'PATH Z:\\\r\n' yes --target 'C:\QUINTREL' --autoexec no
expect missing without_the_lines - no --autoexec yes
exit $status
