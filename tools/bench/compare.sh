#!/usr/bin/env bash
# Benchmarks of the packer and the extractor, measured side by side in one run:
#   tools/bench/compare.sh BUILD_DIR [BASELINE_BUILD_DIR]
# 1. Sizes (tools/bench/sizes.sh): gzip -9, zlib's raw deflate at level 9
#    with a 4096-byte window (windowBits 12), an lh5 archiver where one is
#    installed, and qnpack's compressed data at -6 and -9, on the demo
#    payloads and on files every Debian machine has (20 files); the
#    geometric means of ours / deflate-4K and ours / lh5, -9's against the
#    goals <= 0.95 and <= 0.97.
# 2. Speed goals on a 32 MiB input, each the median of ROUNDS runs (default
#    5), ours and theirs taking turns, printed as a ratio and met / not met:
#    the decoder's rows (below); qnpack pack -6
#    and -9 <= 1.0 x gzip -6 and -9 in processor time (the packer's stages
#    run in threads; the wall-clock ratio is printed beside it), on the
#    32 MiB input and on /usr/bin/bash, with the size no larger than
#    BASELINE_BUILD_DIR's qnpack makes at that level (when given); pack
#    --dist of nine members (104 MiB) <= 1.2 x the wall-clock time of its
#    largest member (20 MiB) packed alone.
#    Start-up: qnpack --version <= 3 ms (median of 50 runs, gzip --version
#    beside it) and a headless demo install without screenshots <= 25 ms
#    (median of ROUNDS runs).
# 3. Peak memory (maximum resident set size, GNU time) of pack and extract.
# The decoder's rows, each with wall-clock and processor time (user and
# system, the command's children included) and judged by processor time,
# which other work on the machine changes least: qnpack test on the 32 MiB
# input at or below the ratio to lhasa t that BASELINE_BUILD_DIR's qnpack
# has in the same rounds (0.26 without one), on the same compressed data
# (ours in our container, theirs wrapped as -lh4-); qnpack extract <= 0.5 x
# gzip -dc > file and <= 1.5 x libdeflate-gunzip -c > file (each on its own
# format of the input); instructions per output byte of qnpack test on
# /usr/bin/bash packed at -6 <= 20 (callgrind, gzip -dc and
# libdeflate-gunzip beside it); qnpack test of 64 MiB of zeros packed at -6
# <= 1.1 x the same packed at -1. With a baseline, its figures stand beside
# ours. With DECODE_ONLY=1 only the decoder's rows are measured, for
# checking a change to the extractor quickly.
# Needs gzip, lhasa and /usr/bin/time (Debian package time); the rows that
# need libdeflate-gunzip (Debian package libdeflate-tools) or valgrind say
# so and are left out without them.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ] || [ "$1" = "--help" ]; then
    awk 'NR > 1 && !/^#/ { exit } NR > 1' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
build=$(cd "$1" && pwd)
baseline=""
[ $# -eq 2 ] && baseline=$(cd "$2" && pwd)/tools/qnpack
rounds=${ROUNDS:-5}
tool=$build/tools/bench/pack_bench_tool
deflate=$build/tools/bench/deflate_size
qnpack=$build/tools/qnpack
for t in "$tool" "$deflate" "$qnpack" ${baseline:+"$baseline"}; do
    [ -x "$t" ] || { echo "compare: $t: not built (cmake --build $build --target pack_bench_tool deflate_size)" >&2; exit 2; }
done
for t in gzip lhasa /usr/bin/time; do
    command -v "$t" >/dev/null || { echo "compare: $t: not installed" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/qnpack-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$tool" members "$work/demo" >/dev/null

elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }
calc() { awk "BEGIN { printf \"%.3f\", $1 }"; }

decode_only=${DECODE_ONLY:-}
if [ -z "$decode_only" ]; then
    echo "== Sizes in bytes (ours: the compressed data without the container's 30-odd header bytes)"
    "$(dirname "$0")/sizes.sh" "$build" 6 9
fi

# Median wall-clock seconds of the rounds; each round runs "$@" once.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The clock is read without starting a process, for runs of a few ms.
time_once() { local t0 t1; t0=$EPOCHREALTIME; "$@" >/dev/null; t1=$EPOCHREALTIME; elapsed "$t0" "$t1"; }
verdict() {  # name, ours, theirs, limit, [extra condition 0/1]
    local ratio met=met
    ratio=$(calc "$2 / $3")
    awk -v r="$ratio" -v l="$4" 'BEGIN { exit !(r <= l) }' || met="not met"
    [ "${5:-1}" = 1 ] || met="not met"
    printf '%-34s %7.3f s  %7.3f s  %6s x  (goal <= %s)  %s\n' "$1" "$2" "$3" "$ratio" "$4" "$met"
}

echo
echo "== Speed goals: medians of $rounds rounds, ours and theirs taking turns"
big=$work/big.bin
while [ "$(stat -c %s "$big" 2>/dev/null || echo 0)" -lt 33554432 ]; do
    cat /usr/bin/bash /usr/share/common-licenses/GPL-3 /etc/services "$work"/demo/* >>"$big"
done
truncate -s 33554432 "$big"
mkdir -p "$work/x" "$work/p"
"$qnpack" pack -6 "$work/x/BIG.BI_" "$big" --name BIG.BIN >/dev/null
"$tool" lzh "$work/x/BIG.BI_" "$big" "$work/big.lzh"
gzip -6 -n -c "$big" >"$work/big.gz"
"$qnpack" extract "$work/x/BIG.BI_" -d "$work/x" >/dev/null
cmp -s "$work/x/BIG.BIN" "$big" || { echo "compare: our extractor did not restore the input" >&2; exit 1; }
lhasa pq "$work/big.lzh" | cmp -s - "$big" || { echo "compare: lhasa did not restore the input" >&2; exit 1; }

# --- The decoder's rows ---
# Appends the wall-clock and processor seconds of one run of "$@" to the
# file $1 as "wall cpu"; the processor time is user plus system, the
# command's children included.
run_timed() {
    local out=$1 TIMEFORMAT='%3R %3U %3S'
    shift
    { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ print $1, $2 + $3 }' >>"$out"
}
# The median of column $2 of the file $1.
median_of() { awk -v c="$2" '{ print $c }' "$1" | median; }
# Runs the commands named $2.. (shell functions of no arguments), $1 rounds,
# each round all of them in turn; their times land in $work/t.NAME.
alternate() {
    local n=$1 name
    shift
    for name; do : >"$work/t.$name"; done
    for _ in $(seq "$n"); do
        for name; do run_timed "$work/t.$name" "$name"; done
    done
}
# name, ours, theirs, goal (processor time), [baseline, [baseline's
# theirs]]: one row from the files $work/t.OURS and $work/t.THEIRS (and the
# baseline's), met when ours / theirs in processor time is at most the goal.
decode_row() {
    local wall_o wall_t cpu_o cpu_t ratio met=met before=""
    wall_o=$(median_of "$work/t.$2" 1) wall_t=$(median_of "$work/t.$3" 1)
    cpu_o=$(median_of "$work/t.$2" 2) cpu_t=$(median_of "$work/t.$3" 2)
    ratio=$(calc "$cpu_o / ($cpu_t + 0.0001)")
    awk -v r="$ratio" -v l="$4" 'BEGIN { exit !(r <= l) }' || met="not met"
    if [ -n "${5:-}" ]; then
        local theirs=$work/t.${6:-$3}
        before=$(printf '  (baseline: wall %s x, cpu %s x)' \
            "$(calc "$(median_of "$work/t.$5" 1) / ($(median_of "$theirs" 1) + 0.0001)")" \
            "$(calc "$(median_of "$work/t.$5" 2) / ($(median_of "$theirs" 2) + 0.0001)")")
    fi
    printf '%-36s wall %6.3f / %6.3f s = %5s x  cpu %6.3f / %6.3f s = %5s x  (goal cpu <= %s)  %s%s\n' \
        "$1" "$wall_o" "$wall_t" "$(calc "$wall_o / ($wall_t + 0.0001)")" "$cpu_o" "$cpu_t" "$ratio" "$4" "$met" \
        "$before"
}

echo "-- decoder: wall-clock and processor time, ours / theirs${baseline:+, the baseline beside}"
gzip -dc "$work/big.gz" | cmp -s - "$big" || { echo "compare: gzip did not restore the input" >&2; exit 1; }
with_baseline=()
[ -z "$baseline" ] || with_baseline=(base_test)
ours_test() { "$qnpack" test "$work/x/BIG.BI_"; }
base_test() { "$baseline" test "$work/x/BIG.BI_"; }
lhasa_test() { lhasa t "$work/big.lzh"; }
alternate "$rounds" ours_test lhasa_test "${with_baseline[@]}"
if [ -n "$baseline" ]; then
    test_goal=$(calc "$(median_of "$work/t.base_test" 2) / ($(median_of "$work/t.lhasa_test" 2) + 0.0001)")
    decode_row "qnpack test / lhasa t" ours_test lhasa_test "$test_goal" base_test
else
    decode_row "qnpack test / lhasa t" ours_test lhasa_test 0.26
fi

with_baseline=()
[ -z "$baseline" ] || with_baseline=(base_extract)
ours_extract() { rm -f "$work/x/BIG.BIN" && "$qnpack" extract "$work/x/BIG.BI_" -d "$work/x"; }
base_extract() { rm -f "$work/x/BIG.BIN" && "$baseline" extract "$work/x/BIG.BI_" -d "$work/x"; }
gzip_extract() { gzip -dc "$work/big.gz" >"$work/gz.out"; }
libdeflate_extract() { libdeflate-gunzip -c "$work/big.gz" >"$work/gz.out"; }
peers=(gzip_extract)
command -v libdeflate-gunzip >/dev/null && peers+=(libdeflate_extract)
alternate "$rounds" ours_extract "${peers[@]}" "${with_baseline[@]}"
cmp -s "$work/x/BIG.BIN" "$big" || { echo "compare: our extractor did not restore the input" >&2; exit 1; }
decode_row "qnpack extract / gzip -dc > file" ours_extract gzip_extract 0.5 "${with_baseline[@]}"
if command -v libdeflate-gunzip >/dev/null; then
    cmp -s "$work/gz.out" "$big" || { echo "compare: libdeflate-gunzip did not restore the input" >&2; exit 1; }
    decode_row "qnpack extract / libdeflate-gunzip" ours_extract libdeflate_extract 1.5 "${with_baseline[@]}"
else
    echo "qnpack extract / libdeflate-gunzip: left out (no libdeflate-gunzip; Debian package libdeflate-tools)"
fi

# Instructions of a whole run, start-up included, per byte of output.
instructions_per_byte() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        awk -v n="$(stat -c %s /usr/bin/bash)" '/Collected :/ { printf "%.1f", $NF / n }'
}
if command -v valgrind >/dev/null && [ -f /usr/bin/bash ]; then
    "$qnpack" pack -6 "$work/p/BASH.BI_" /usr/bin/bash --name BASH.BIN >/dev/null
    gzip -6 -n -c /usr/bin/bash >"$work/bash.gz"
    ours_ipb=$(instructions_per_byte "$qnpack" test "$work/p/BASH.BI_")
    peers_ipb="gzip -dc $(instructions_per_byte gzip -dc "$work/bash.gz")"
    if command -v libdeflate-gunzip >/dev/null; then
        peers_ipb="$peers_ipb, libdeflate-gunzip $(instructions_per_byte libdeflate-gunzip -c "$work/bash.gz")"
    fi
    [ -z "$baseline" ] || peers_ipb="$peers_ipb, baseline $(instructions_per_byte "$baseline" test "$work/p/BASH.BI_")"
    met=met
    awk -v v="$ours_ipb" 'BEGIN { exit !(v <= 20) }' || met="not met"
    printf '%-36s %s  (%s)  (goal <= 20)  %s\n' "instructions per byte, bash" "$ours_ipb" "$peers_ipb" "$met"
else
    echo "instructions per byte, bash: left out (no valgrind)"
fi

# 64 MiB of zeros: at -6 a block of a single literal whose codes take no
# bits, at -1 matches.
head -c 67108864 /dev/zero >"$work/zeros.bin"
"$qnpack" pack -6 "$work/p/Z6.BI_" "$work/zeros.bin" --name ZEROS.BIN >/dev/null
"$qnpack" pack -1 "$work/p/Z1.BI_" "$work/zeros.bin" --name ZEROS.BIN >/dev/null
rm -f "$work/zeros.bin"
zeros_6() { "$qnpack" test "$work/p/Z6.BI_"; }
zeros_1() { "$qnpack" test "$work/p/Z1.BI_"; }
base_zeros_6() { "$baseline" test "$work/p/Z6.BI_"; }
base_zeros_1() { "$baseline" test "$work/p/Z1.BI_"; }
with_baseline=()
[ -z "$baseline" ] || with_baseline=(base_zeros_6 base_zeros_1)
alternate "$rounds" zeros_6 zeros_1 "${with_baseline[@]}"
decode_row "64 MiB of zeros: test -6 / -1" zeros_6 zeros_1 1.1 "${with_baseline[@]}"
# --- end of the decoder's rows ---
[ -z "$decode_only" ] || exit 0

# name, file of ours, file of theirs (lines "wall cpu"), limit of the
# processor-time ratio, [extra condition 0/1]: the goal is on processor
# time, the wall-clock ratio beside it.
verdict_cpu() {
    verdict "$1 (CPU)" "$(median_of "$2" 2)" "$(median_of "$3" 2)" "$4" "${5:-1}"
    local wall_ours wall_theirs
    wall_ours=$(median_of "$2" 1)
    wall_theirs=$(median_of "$3" 1)
    printf '%-34s %7.3f s  %7.3f s  %6s x\n' "    wall" "$wall_ours" "$wall_theirs" "$(calc "$wall_ours / $wall_theirs")"
}

for level in 6 9; do
    for input in "$big" /usr/bin/bash; do
        [ -f "$input" ] || continue
        : >"$work/t.ours"; : >"$work/t.theirs"
        for _ in $(seq "$rounds"); do
            run_timed "$work/t.ours" "$qnpack" pack "-$level" "$work/p/OUT._" "$input" --name OUT.BIN
            run_timed "$work/t.theirs" sh -c 'gzip -"$1" -n -c "$2" >"$3"' sh "$level" "$input" "$work/p/out.gz"
        done
        size=$(stat -c %s "$work/p/OUT._")
        size_ok=1
        size_note="$size bytes"
        if [ -n "$baseline" ]; then
            "$baseline" pack "-$level" "$work/p/BASE._" "$input" --name OUT.BIN >/dev/null
            base_size=$(stat -c %s "$work/p/BASE._")
            [ "$size" -le "$base_size" ] || size_ok=0
            size_note="$size bytes, baseline $base_size"
        fi
        verdict_cpu "pack -$level / gzip -$level ($(basename "$input"))" "$work/t.ours" "$work/t.theirs" 1.0 "$size_ok"
        echo "    size: $size_note; gzip -$level $(stat -c %s "$work/p/out.gz") bytes"
    done
done

# A distribution of nine members of 2 to 20 MiB (104 MiB), packed with
# --dist, against the largest member packed alone: the members are packed
# at the same time, so the whole should take little longer than the largest.
mkdir -p "$work/d9"
i=0
for mib in 20 18 16 14 12 10 8 4 2; do
    i=$((i + 1))
    head -c $((mib * 1048576)) "$big" >"$work/d9/M$i.BIN"
done
: >"$work/t.ours"; : >"$work/t.theirs"
for _ in $(seq "$rounds"); do
    rm -rf "$work/dist"
    run_timed "$work/t.ours" "$qnpack" pack -6 --dist "$work/dist" "$work"/d9/*.BIN
    run_timed "$work/t.theirs" "$qnpack" pack -6 "$work/p/M1.BI_" "$work/d9/M1.BIN"
done
cmp -s "$work/p/M1.BI_" "$work/dist/M1.BI_" || { echo "compare: --dist packed other bytes than a lone pack" >&2; exit 1; }
verdict "pack --dist (9) / largest alone" "$(median_of "$work/t.ours" 1)" "$(median_of "$work/t.theirs" 1)" 1.2
printf '%-34s %7.3f s  %7.3f s  (processor time)\n' "" "$(median_of "$work/t.ours" 2)" \
    "$(median_of "$work/t.theirs" 2)"
rm -rf "$work/d9" "$work/dist"

# name, median seconds of ours, theirs (or -), limit in ms: absolute goals.
verdict_ms() {
    local ms met=met
    ms=$(calc "$2 * 1000")
    awk -v m="$ms" -v l="$4" 'BEGIN { exit !(m <= l) }' || met="not met"
    printf '%-34s %7.2f ms %9s  %8s   (goal <= %s ms)  %s\n' "$1" "$ms" \
        "$( [ "$3" = - ] && echo - || calc "$3 * 1000") ms" "" "$4" "$met"
}
: >"$work/t.ours"; : >"$work/t.theirs"
for _ in $(seq 50); do
    time_once "$qnpack" --version >>"$work/t.ours"
    time_once gzip --version >>"$work/t.theirs"
done
verdict_ms "qnpack --version (gzip --version)" "$(median <"$work/t.ours")" "$(median <"$work/t.theirs")" 3

qninst=$build/qninst
script=$(cd "$(dirname "$0")/../sweep" && pwd)/accept_all.script
if [ -x "$qninst" ] && [ -f "$script" ]; then
    : >"$work/t.ours"
    for _ in $(seq "$rounds"); do
        rm -rf "$work/c" && mkdir -p "$work/c"
        time_once sh -c 'cd "$1" && "$2" --headless --mount "A=$3" --mount "C=$1" --start "A:\\" --script "$4"' \
            sh "$work/c" "$qninst" "$build/demo" "$script" >>"$work/t.ours"
    done
    verdict_ms "qninst headless demo install" "$(median <"$work/t.ours")" - 25
fi

echo
echo "== Peak memory on the 32 MiB input"
rm -f "$work/x/BIG.BIN"
/usr/bin/time -v -o "$work/pack.time" "$qnpack" pack -6 "$work/p/OUT._" "$big" --name BIG.BIN >/dev/null
/usr/bin/time -v -o "$work/extract.time" "$qnpack" extract "$work/x/BIG.BI_" -d "$work/x" >/dev/null
rss() { sed -n 's/.*Maximum resident set size (kbytes): //p' "$1"; }
printf 'pack %d KB, extract %d KB (input 32768 KB)\n' "$(rss "$work/pack.time")" "$(rss "$work/extract.time")"
