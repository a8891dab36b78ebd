#!/usr/bin/env bash
# Boots the drive in DOSBox after an uninstall: installs the demo over an
# AUTOEXEC.BAT of the user's own (Yes to the offer, so it is edited), takes
# the installation back with --uninstall, then has DOSBox run C:\AUTOEXEC.BAT
# and QUINTREL. The user's AUTOEXEC.BAT must be at work again (its PATH
# set) and Quintrel gone. Before the uninstall the same boot finds
# Quintrel, so that the check can fail.
#
# Usage: tools/dosbox/check_uninstall.sh BUILD_DIR
# Needs dosbox (Debian's package); not run by CTest or CI.
set -euo pipefail

build=${1:?usage: check_uninstall.sh BUILD_DIR}
qninst=$build/qninst
demo=$build/demo
command -v dosbox >/dev/null || { echo "check_uninstall: dosbox is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME=$work/state
drive=$work/c
mkdir -p "$drive"
printf '@ECHO OFF\r\nPATH Z:\\\r\nECHO %%PATH%% > C:\\MARK.TXT\r\n' > "$drive/AUTOEXEC.BAT"
status=0

# boot NAME: runs the boot drive's AUTOEXEC.BAT, then QUINTREL, in DOSBox;
# prints the PATH the file set (the user's writes it into C:\MARK.TXT) and
# "quintrel" when QUINTREL ran.
boot() {
    rm -f "$drive/MARK.TXT" "$drive/RESULT.TXT"
    printf '[sdl]\noutput=surface\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[autoexec]\nmount c "%s"\nC:\ncall C:\\AUTOEXEC.BAT\nQUINTREL > C:\\RESULT.TXT\nexit\n' \
        "$drive" > "$work/$1.conf"
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf "$work/$1.conf" -noconsole \
        > "$work/$1.log" 2>&1 || true
    [ -f "$drive/MARK.TXT" ] && echo "path=$(tr -d '\r\n ' < "$drive/MARK.TXT")"
    grep -q "Quintrel 3.01 demo" "$drive/RESULT.TXT" 2>/dev/null && echo quintrel
    rm -f "$drive/MARK.TXT" "$drive/RESULT.TXT"
}

expect() {  # NAME WANT
    local got
    got=$(boot "$1" | tr '\n' ' ')
    if [ "$got" = "$2" ]; then
        echo "$1: found ${got:-nothing}, as expected"
    else
        echo "FAIL: $1: found ${got:-nothing}, expected $2" >&2
        status=1
    fi
}

"$qninst" --headless --mount "A=$demo" --mount "C=$drive" --autoexec yes > /dev/null
# The edited file calls QN.BAT at its end, which starts the menu and waits:
# the boot before the uninstall runs the installed PATH line alone.
grep -iv '^QN.BAT' "$drive/AUTOEXEC.BAT" > "$work/installed.bat" || true
cp "$drive/AUTOEXEC.BAT" "$work/as_installed.bat"
cp "$work/installed.bat" "$drive/AUTOEXEC.BAT"
expect installed "path=C:\\QN;Z:\\ quintrel "
cp "$work/as_installed.bat" "$drive/AUTOEXEC.BAT"
touch -r "$work/as_installed.bat" "$drive/AUTOEXEC.BAT"
"$qninst" --uninstall --headless --mount "C=$drive"
expect uninstalled "path=Z:\\ "
exit $status
