#!/usr/bin/env bash
# Compressed sizes of a fixed set of 20 files against the same-window deflate
# reference and an lh5 archiver:
#   tools/bench/sizes.sh BUILD_DIR [LEVEL...]
# The files: the nine members of the demo distribution and eleven files
# every Debian machine has (listed below). For each file: its size, gzip -9,
# zlib's raw deflate at level 9 with a 4096-byte window (windowBits 12),
# an lh5 archive's compressed data when an archiver that makes them is
# installed as lha, and qnpack's compressed data at each LEVEL (default 6
# and 9). Then the geometric means of ours / deflate-4K and ours / lh5 at
# each level, and at -9 the goals: <= 0.95 of deflate-4K, <= 0.97 of lh5.
# With SIZES_ONLY=1 only the geometric means are printed.
set -euo pipefail

if [ $# -lt 1 ] || [ "$1" = "--help" ]; then
    awk 'NR > 1 && !/^#/ { exit } NR > 1' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
build=$(cd "$1" && pwd)
shift
levels=("$@")
[ ${#levels[@]} -gt 0 ] || levels=(6 9)
tool=$build/tools/bench/pack_bench_tool
deflate=$build/tools/bench/deflate_size
for t in "$tool" "$deflate"; do
    [ -x "$t" ] || { echo "sizes: $t: not built (cmake --build $build --target pack_bench_tool deflate_size)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/qnpack-sizes.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$tool" members "$work/demo" >/dev/null

files=("$work"/demo/* /usr/bin/bash /usr/bin/ls /usr/bin/tar /usr/bin/perl
       /usr/lib/x86_64-linux-gnu/libc.so.6 /etc/services /usr/share/zoneinfo/zone1970.tab
       /usr/share/common-licenses/GPL-2 /usr/share/common-licenses/GPL-3
       /usr/share/common-licenses/LGPL-2.1 /usr/share/common-licenses/Apache-2.0)

# The compressed size of an lh5 member of FILE, or nothing when the lha
# installed cannot make lh5 archives (Debian's lha may be a reader only).
lh5_size() {
    rm -f "$work/a.lzh"
    (cd "$(dirname "$1")" && lha -ao5q "$work/a.lzh" "$(basename "$1")") >/dev/null 2>&1 || return 0
    # Level 0/1/2 headers: the compressed size is the 32-bit word at offset 7.
    od -An -tu4 -j7 -N4 "$work/a.lzh" | tr -d ' '
}
have_lh5=""
if command -v lha >/dev/null; then
    [ -n "$(lh5_size /etc/services)" ] && have_lh5=1
fi

quiet=${SIZES_ONLY:-}
header=$(printf '%-26s %9s %9s %9s %9s' file size "gzip -9" deflate-4K lh5)
for l in "${levels[@]}"; do header+=$(printf ' %9s' "ours -$l"); done
[ -n "$quiet" ] || echo "$header"
: >"$work/ratios"
missing=0
for f in "${files[@]}"; do
    if [ ! -f "$f" ]; then
        missing=$((missing + 1))
        echo "sizes: $f: not on this machine, left out" >&2
        continue
    fi
    size=$(stat -c %s "$f")
    gz=$(gzip -9 -n -c "$f" | wc -c)
    df=$("$deflate" "$f")
    lh=-
    [ -z "$have_lh5" ] || lh=$(lh5_size "$f")
    line=$(printf '%-26s %9d %9d %9d %9s' "$(basename "$f")" "$size" "$gz" "$df" "$lh")
    for l in "${levels[@]}"; do
        ours=$("$tool" pack "$l" "$f" "$work/P")
        line+=$(printf ' %9d' "$ours")
        echo "$l $ours $df $lh" >>"$work/ratios"
    done
    [ -n "$quiet" ] || echo "$line"
done

echo "geometric means over $((${#files[@]} - missing)) files:"
for l in "${levels[@]}"; do
    awk -v l="$l" -v lh5="$have_lh5" '
        $1 == l { n++; d += log($2 / $3); if ($2 <= $3) w++; if (lh5 != "") h += log($2 / $4) }
        END {
            rd = exp(d / n); rh = exp(h / n)
            s = sprintf("  -%s: %.4f of deflate-4K", l, rd)
            if (l == 9) s = s sprintf(" (goal <= 0.95) %s", rd <= 0.95 ? "met" : "not met")
            if (lh5 != "") {
                s = s sprintf(", %.4f of lh5", rh)
                if (l == 9) s = s sprintf(" (goal <= 0.97) %s", rh <= 0.97 ? "met" : "not met")
            } else {
                s = s ", lh5 left out (no lh5 archiver installed as lha)"
            }
            print s
            printf "      no larger than deflate-4K on %d of %d files\n", w, n
        }' "$work/ratios"
done
