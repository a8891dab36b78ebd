#!/usr/bin/env bash
# The packer's levels as a curve of size against processor time:
#   tools/bench/level_curve.sh BUILD_DIR [SVG_FILE]
# Packs one corpus (the demo payloads and files every Debian machine has,
# one after the other in one file) at -1 to -9, and with gzip -1, -6, -9
# and zlib's raw deflate at level 9 with a 4096-byte window beside them;
# prints each one's median processor time of ROUNDS rounds (default 5, the
# levels and the peers taking turns in each round) and its size. With
# SVG_FILE and gnuplot installed, also draws the curve there (the README's
# picture is docs/pack_levels.svg).
# Needs gzip and /usr/bin/time (Debian package time).
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ] || [ "$1" = "--help" ]; then
    sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
build=$(cd "$1" && pwd)
svg=${2:-}
rounds=${ROUNDS:-5}
tool=$build/tools/bench/pack_bench_tool
deflate=$build/tools/bench/deflate_size
qnpack=$build/tools/qnpack
for t in "$tool" "$deflate" "$qnpack"; do
    [ -x "$t" ] || { echo "level_curve: $t: not built" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/qnpack-curve.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$tool" members "$work/demo" >/dev/null
corpus=$work/corpus.bin
for f in "$work"/demo/* /usr/bin/bash /usr/lib/x86_64-linux-gnu/libc.so.6 /etc/services \
    /usr/share/common-licenses/GPL-3 /usr/share/common-licenses/Apache-2.0; do
    [ -f "$f" ] && cat "$f" >>"$corpus"
done

# Processor seconds of one run of "$@", appended to file $1.
cpu_once() {
    local file=$1; shift
    /usr/bin/time -f '%U %S' -o "$work/time.out" "$@" >/dev/null
    awk '{ print $1 + $2 }' "$work/time.out" >>"$file"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

runs=(qnpack-1 qnpack-2 qnpack-3 qnpack-4 qnpack-5 qnpack-6 qnpack-7 qnpack-8 qnpack-9 gzip-1 gzip-6 gzip-9 deflate-4K)
for _ in $(seq "$rounds"); do
    for r in "${runs[@]}"; do
        case $r in
        qnpack-*) cpu_once "$work/$r.cpu" "$qnpack" pack "-${r#qnpack-}" "$work/$r.out" "$corpus" --name CORPUS.BIN ;;
        gzip-*) cpu_once "$work/$r.cpu" sh -c 'gzip -"$1" -n -c "$2" >"$3"' sh "${r#gzip-}" "$corpus" "$work/$r.out" ;;
        deflate-4K) cpu_once "$work/$r.cpu" sh -c '"$1" "$2" >"$3"' sh "$deflate" "$corpus" "$work/$r.size" ;;
        esac
    done
done

echo "== Size against processor time: $(stat -c %s "$corpus") bytes, medians of $rounds rounds"
printf '%-12s %10s %12s %8s\n' run "CPU s" bytes ratio
: >"$work/ours.dat"; : >"$work/peers.dat"
for r in "${runs[@]}"; do
    cpu=$(median <"$work/$r.cpu")
    if [ "$r" = deflate-4K ]; then size=$(cat "$work/$r.size"); else size=$(stat -c %s "$work/$r.out"); fi
    printf '%-12s %10.3f %12d %8.4f\n' "$r" "$cpu" "$size" "$(awk -v s="$size" -v c="$(stat -c %s "$corpus")" 'BEGIN { print s / c }')"
    case $r in
    qnpack-*) echo "$cpu $size ${r#qnpack}" >>"$work/ours.dat" ;;
    *) echo "$cpu $size $r" >>"$work/peers.dat" ;;
    esac
done

if [ -n "$svg" ]; then
    command -v gnuplot >/dev/null || { echo "level_curve: gnuplot: not installed; no picture drawn" >&2; exit 0; }
    gnuplot <<EOF
set terminal svg size 720,440 dynamic font "sans,12" background "white"
set output "$svg"
set title "qnpack pack -1 to -9 beside its peers ($(($(stat -c %s "$corpus") / 1048576)) MiB corpus)"
set xlabel "processor time (s)"
set ylabel "packed size (MB)"
set key top right
set grid
plot "$work/ours.dat" using 1:(\$2/1e6) with linespoints lw 2 pt 7 title "qnpack -1 ... -9", \
     "" using 1:(\$2/1e6):3 with labels offset 0,1 notitle, \
     "$work/peers.dat" using 1:(\$2/1e6) with points pt 5 ps 1.2 title "peers", \
     "" using 1:(\$2/1e6):3 with labels offset 0,-1 notitle
EOF
    echo "curve drawn in $svg"
fi
