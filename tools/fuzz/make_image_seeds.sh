#!/bin/sh
# Seeds for fuzz_image: small FAT12 images made by mkfs.fat and mtools, with
# files in the root, a subdirectory, an empty file and a read-only file, and
# the first 64 KiB of a FAT32 volume (the fuzz target puts zeros behind it).
# Usage: make_image_seeds.sh DIR
set -eu
dir=$1
mkdir -p "$dir"
export MTOOLS_SKIP_CHECK=1 TZ=UTC
PATH=/usr/local/sbin:/usr/sbin:/sbin:$PATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'Quintrel\r\n' >"$work/small"
: >"$work/empty"
head -c 3000 /dev/zero | tr '\0' 'q' >"$work/large"
n=0
for geometry in "64 -s 1 -f 1" "64 -s 2 -f 2" "48 -s 1 -f 2 -S 1024"; do
    set -- $geometry
    n=$((n + 1))
    image="$work/seed-$n.img"
    kilobytes=$1
    shift
    mkfs.fat -C -F 12 -r 32 "$@" "$image" "$kilobytes" >/dev/null
    mmd -i "$image" ::/SUB
    mcopy -m -i "$image" "$work/small" ::/README.TXT
    mcopy -m -i "$image" "$work/empty" ::/EMPTY
    mcopy -m -i "$image" "$work/large" ::/SUB/LARGE.BIN
    mcopy -m -i "$image" "$work/small" ::/SUB/NOTE.TXT
    mattrib -i "$image" +r ::/README.TXT
    cp "$image" "$dir/"
done
mkfs.fat -C -F 32 -s 1 -f 1 "$work/fat32.img" 34000 >/dev/null
mcopy -m -i "$work/fat32.img" "$work/small" ::/README.TXT
head -c 65536 "$work/fat32.img" >"$dir/seed-fat32.img"
