#!/usr/bin/env bash
# Compression benchmarks of the packer, measured side by side in one run:
#   tools/bench/compare.sh BUILD_DIR
# 1. Sizes: gzip -9, zlib's raw deflate at level 9 with a 4096-byte window
#    (windowBits 12) and qnpack's compressed data at -6 and -9, on the demo
#    payloads and on files every Debian machine has.
# 2. Pack speed at the default level -6 on a 50 MB input.
# 3. Decode speed of the installer's extractor against lhasa on the same
#    compressed data (ours in our container, theirs wrapped as -lh4-).
# 4. Peak memory (maximum resident set size, GNU time) of pack and extract on
#    that 50 MB input.
# Needs gzip, lhasa and /usr/bin/time (Debian package time).
set -euo pipefail

if [ $# -ne 1 ] || [ "$1" = "--help" ]; then
    sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
build=$(cd "$1" && pwd)
tool=$build/tools/bench/pack_bench_tool
deflate=$build/tools/bench/deflate_size
for t in "$tool" "$deflate"; do
    [ -x "$t" ] || { echo "compare: $t: not built (cmake --build $build --target pack_bench_tool deflate_size)" >&2; exit 2; }
done
for t in gzip lhasa /usr/bin/time; do
    command -v "$t" >/dev/null || { echo "compare: $t: not installed" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/qnpack-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$tool" members "$work/demo" >/dev/null

corpus=("$work"/demo/* /usr/bin/bash /usr/lib/x86_64-linux-gnu/libc.so.6 /etc/services
        /usr/share/common-licenses/GPL-3 /usr/share/common-licenses/Apache-2.0)

seconds() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }
calc() { awk "BEGIN { printf \"%.3f\", $1 }"; }

echo "== Sizes in bytes (ours: the compressed data without the container's 30-odd header bytes)"
printf '%-40s %10s %10s %10s %10s %10s %8s\n' file size "gzip -9" deflate-4K "ours -6" "ours -9" "-9/defl"
wins=0; files=0
for f in "${corpus[@]}"; do
    [ -f "$f" ] || continue
    size=$(stat -c %s "$f")
    gz=$(gzip -9 -n -c "$f" | wc -c)
    df=$("$deflate" "$f")
    o6=$("$tool" pack 6 "$f" "$work/p6")
    o9=$("$tool" pack 9 "$f" "$work/p9")
    ratio=$(calc "$o9 / $df")
    printf '%-40s %10d %10d %10d %10d %10d %8s\n' "${f#$work/}" "$size" "$gz" "$df" "$o6" "$o9" "$ratio"
    files=$((files + 1))
    [ "$o6" -lt "$df" ] && wins=$((wins + 1))
done
echo "ours -6 smaller than same-window deflate on $wins of $files files"

echo
echo "== 50 MB input: pack speed, decode speed, peak memory"
big=$work/big.bin
while [ "$(stat -c %s "$big" 2>/dev/null || echo 0)" -lt 52428800 ]; do
    cat /usr/bin/bash /usr/share/common-licenses/GPL-3 /etc/services "$work"/demo/* >>"$big"
done
truncate -s 52428800 "$big"
mkdir -p "$work/x"
t0=$(seconds)
/usr/bin/time -v -o "$work/pack.time" "$tool" pack 6 "$big" "$work/x/BIG._" >/dev/null
t1=$(seconds)
pack_s=$(elapsed "$t0" "$t1")
"$tool" lzh "$work/x/BIG._" "$big" "$work/big.lzh"
t0=$(seconds)
/usr/bin/time -v -o "$work/extract.time" "$tool" extract "$work/x/BIG._" "$work/x"
t1=$(seconds)
ours_s=$(elapsed "$t0" "$t1")
cmp -s "$work/x/DATA.BIN" "$big" || { echo "compare: our extractor did not restore the 50 MB input" >&2; exit 1; }
t0=$(seconds)
lhasa pq "$work/big.lzh" | cmp -s - "$big" || { echo "compare: lhasa did not restore the 50 MB input" >&2; exit 1; }
t1=$(seconds)
lhasa_s=$(elapsed "$t0" "$t1")
rss() { sed -n 's/.*Maximum resident set size (kbytes): //p' "$1"; }
printf 'pack -6:        %6.2f s  %6.2f MB/s  (%d bytes -> %d)\n' "$pack_s" "$(calc "50 / $pack_s")" \
    52428800 "$(stat -c %s "$work/x/BIG._")"
printf 'extract, ours:  %6.2f s  %6.2f MB/s\n' "$ours_s" "$(calc "50 / $ours_s")"
printf 'lhasa:          %6.2f s  %6.2f MB/s\n' "$lhasa_s" "$(calc "50 / $lhasa_s")"
printf 'decode speed, ours / lhasa: %.2f x\n' "$(calc "$lhasa_s / $ours_s")"
printf 'peak memory: pack %d KB, extract %d KB (input 51200 KB)\n' "$(rss "$work/pack.time")" "$(rss "$work/extract.time")"
