#!/usr/bin/env bash
# Writes the user guide's screenshots into docs/screens/, one PNG per screen.
#   tools/docs/make_screenshots.sh BUILD_DIR [OUT_DIR]
# OUT_DIR, when given, takes them instead (the tests compare them there).
# Runs headless installations of the demo distribution (BUILD_DIR/demo,
# built by the demo_distribution target) with BUILD_DIR/qninst; time is
# virtual, so every run, and every PNG, comes out the same each time.
# Exit code: 0 all screenshots written, 1 a run or a screenshot failed,
# 2 bad usage or no build.
set -uo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ] || [ "$1" = "--help" ]; then
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
# shellcheck source=tools/docs/build_folder.sh
. "$(dirname "$0")/build_folder.sh" make_screenshots "$@"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$screens"
status=0

# install NAME SOURCE_DIR EXPECTED_CODE: one installation from SOURCE_DIR as
# drive A: onto an empty drive C:, driven by the script on standard input;
# its shot lines write into $work/NAME.
install() {
    local name=$1 source=$2 expected=$3
    mkdir -p "$work/$name/c" "$work/$name/shots"
    cat > "$work/$name/input.script"
    (cd "$work/$name/shots" && "$qninst" --headless --mount "A=$source" --mount "C=$work/$name/c" \
        --start 'A:\' --script "$work/$name/input.script" > "$work/$name/out" 2> "$work/$name/err")
    local code=$?
    if [ "$code" -ne "$expected" ]; then
        echo "make_screenshots: run $name ended with code $code, not $expected: $(head -c 300 "$work/$name/err")" >&2
        status=1
    fi
}

# Declining the offer, with a refused target on the way. Times are virtual
# milliseconds; the copy pass pauses a second after each of the eleven files.
install declined "$demo" 0 <<'SCRIPT'
wait 300
shot welcome.png
key i
wait 500
shot location.png
# Target: typing replaces the shown value.
key t
wait 300
key D:\QUINTREL
# A moment when the blinking cursor is drawn.
wait 2150
shot field.png
# A:\QN is on a floppy drive: refused.
key {Esc}
wait 300
key t
wait 300
key A:\QN{Enter}
wait 1000
key {Enter}
wait 500
shot refused.png
key {Enter}
wait 500
# The Target edit abandoned with Esc: back at C:\QN; Ok.
key t
wait 300
key {Esc}
wait 500
key {Enter}
wait 4000
shot copy.png
wait 7600
shot extract.png
wait 1000
shot autoexec_offer.png
key n
wait 500
shot manual_change.png
key {Enter}
wait 500
SCRIPT

# Accepting the offer: the boot drive prompt.
install accepted "$demo" 0 <<'SCRIPT'
key i
wait 500
key {Enter}
wait 14000
key y
wait 500
shot boot_drive.png
key {Enter}
wait 500
SCRIPT

# A damaged packed file: its row says Error, the others are extracted; the
# installation is incomplete, so the run ends with 1.
mkdir -p "$work/damaged-a"
cp -p "$demo"/* "$work/damaged-a/"
head -c 20000 "$demo/VX.EX_" > "$work/damaged-a/VX.EX_"
install damaged "$work/damaged-a" 1 <<'SCRIPT'
key i
wait 500
key {Enter}
wait 11600
shot extract_error.png
wait 1500
key n
wait 500
key {Enter}
wait 500
SCRIPT

# A source without the distribution: the copy pass stops on its first row.
mkdir -p "$work/empty-a"
install no_source "$work/empty-a" 1 <<'SCRIPT'
key i
wait 500
key {Enter}
wait 1000
shot copy_failed.png
key {Enter}
wait 500
SCRIPT

# The uninstall screen: the demo installed with an AUTOEXEC.BAT to edit,
# its CONFIG.QN changed since, then --uninstall, looked at and cancelled.
# The record goes into a state folder of the run's own.
mkdir -p "$work/uninstall/c" "$work/uninstall/shots" "$work/uninstall/state"
printf 'PATH C:\\DOS\r\n' > "$work/uninstall/c/AUTOEXEC.BAT"
printf 'shot uninstall.png\nkey {Esc}\n' > "$work/uninstall/input.script"
if ! (cd "$work/uninstall" && export XDG_STATE_HOME="$work/uninstall/state" &&
    "$qninst" --headless --mount "A=$demo" --mount "C=$work/uninstall/c" --autoexec yes --boot-drive C &&
    printf 'x' >> c/QN/CONFIG.QN && cd shots &&
    "$qninst" --uninstall --headless --mount "C=$work/uninstall/c" --script ../input.script) \
    > "$work/uninstall/out" 2> "$work/uninstall/err"; then
    echo "make_screenshots: run uninstall failed: $(head -c 300 "$work/uninstall/err")" >&2
    status=1
fi

for shot in declined/welcome declined/location declined/field declined/refused declined/copy declined/extract \
    declined/autoexec_offer declined/manual_change accepted/boot_drive damaged/extract_error no_source/copy_failed uninstall/uninstall; do
    if [ -f "$work/${shot%%/*}/shots/${shot#*/}.png" ]; then
        cp "$work/${shot%%/*}/shots/${shot#*/}.png" "$screens/"
        echo "make_screenshots: $screens/${shot#*/}.png"
    else
        echo "make_screenshots: no screenshot ${shot#*/}.png from run ${shot%%/*}" >&2
        status=1
    fi
done
exit $status
