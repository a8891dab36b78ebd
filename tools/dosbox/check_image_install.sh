#!/usr/bin/env bash
# Boots an installation into a hard-disk image in DOSBox: makes a FAT16
# hard-disk image (an MBR with one partition, as an emulator's drive C:),
# installs the demo into it with --mount C=c.img,rw (Yes to the AUTOEXEC.BAT
# offer), checks it with fsck.fat, then has DOSBox mount the image with
# imgmount (its own FAT driver) and run C:\AUTOEXEC.BAT, whose last line
# runs QN.BAT, with the output in C:\RESULT.TXT on the image. QN.BAT must
# have run Quintrel and ended its loop; the same boot before the install
# must not find Quintrel, so that the check can fail.
#
# Usage: tools/dosbox/check_image_install.sh BUILD_DIR
# Needs dosbox (Debian's package), dosfstools, mtools and sfdisk; skipped
# where dosbox is not installed. Not run by CTest or CI.
set -euo pipefail

build=${1:?usage: check_image_install.sh BUILD_DIR}
qninst=$build/qninst
demo=$build/demo
if ! command -v dosbox >/dev/null; then
    echo "check_image_install: dosbox is not installed; skipped" >&2
    exit 0
fi
for tool in sfdisk mkfs.fat fsck.fat mdir mtype; do
    command -v "$tool" >/dev/null || { echo "check_image_install: $tool is not installed" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1 XDG_STATE_HOME=$work/state
status=0

# A disk of 65 cylinders, 16 heads and 63 sectors a track (32 MiB), one
# FAT16 partition from sector 63 to its end, as DOS partitions a disk.
# imgmount needs the geometry given with -size, and the partition starts
# where the geometry says a track does.
sectors=63 heads=16 cylinders=65
image=$work/c.img
start=$sectors
length=$((cylinders * heads * sectors - start))
truncate -s $((cylinders * heads * sectors * 512)) "$image"
printf 'label: dos\nstart=%d, size=%d, type=6\n' $start $length |
    sfdisk --no-reread --no-tell-kernel "$image" > /dev/null
mkfs.fat -F 16 --offset=$start -h $start -g $heads/$sectors "$image" $((length / 2)) > /dev/null
volume="$image@@$((start * 512))"

# fsck.fat reads a volume from the start of a file: the partition alone.
check_volume() {  # NAME
    dd if="$image" of="$work/volume" bs=512 skip=$start count=$length status=none
    if fsck.fat -n "$work/volume" > "$work/fsck.log" 2>&1; then
        echo "$1: fsck.fat -n finds the volume clean"
    else
        echo "FAIL: $1: fsck.fat -n:" >&2
        cat "$work/fsck.log" >&2
        status=1
    fi
}

# boot NAME: runs C:\AUTOEXEC.BAT in DOSBox with the image as drive C:;
# prints "quintrel" when Quintrel ran, "ended" when QN.BAT ended its loop.
boot() {
    printf '[sdl]\noutput=surface\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[autoexec]\n' > "$work/$1.conf"
    printf 'imgmount c "%s" -t hdd -fs fat -size 512,%d,%d,%d\nC:\n' "$image" $sectors $heads $cylinders \
        >> "$work/$1.conf"
    # A nested shell, so that the output of the batch files goes into the
    # file too.
    printf 'command /c C:\\AUTOEXEC.BAT > C:\\RESULT.TXT\nexit\n' >> "$work/$1.conf"
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf "$work/$1.conf" -noconsole \
        > "$work/$1.log" 2>&1 || true
    mtype -i "$volume" ::/RESULT.TXT > "$work/$1.result" 2>/dev/null || true
    grep -q "Quintrel 3.01 demo" "$work/$1.result" && echo quintrel
    grep -q "Enter 'QN' for Menu." "$work/$1.result" && echo ended
    mdel -i "$volume" ::/RESULT.TXT 2>/dev/null || true
}

expect() {  # NAME WANT
    local got
    got=$(boot "$1" | paste -sd ' ')
    if [ "$got" = "$2" ]; then
        echo "$1: found ${got:-nothing}, as expected"
    else
        echo "FAIL: $1: found ${got:-nothing}, expected $2" >&2
        cat "$work/$1.result" >&2 || true
        status=1
    fi
}

expect before_the_install ""
"$qninst" --headless --mount "A=$demo" --mount "C=$image,rw" --autoexec yes > "$work/install.out" ||
    { echo "FAIL: qninst --mount C=$image,rw exited $?" >&2; exit 1; }
[ ! -e "$image.qnj" ] || { echo "FAIL: the journal $image.qnj is left after the run" >&2; status=1; }
check_volume installed
echo "installed: $(mdir -b -i "$volume" ::/QN | wc -l) entries in C:\\QN"
expect installed "quintrel ended"
check_volume "after DOSBox"
exit $status
