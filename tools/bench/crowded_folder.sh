#!/usr/bin/env bash
# What a crowded folder costs: the same run beside 50,000 other files and in
# an otherwise empty folder, printed as the ratio of the two (goal <= 1.2 x).
#   tools/bench/crowded_folder.sh BUILD_DIR
# 1. qnpack test of a small packed file (a mount of its folder, one read).
# 2. A headless demo install (tools/sweep/accept_all.script) with the
#    50,000 files beside the distribution on A:. DOS names are matched
#    without regard to case, and the installer looks for JUMP.BAT and
#    QUINTREL.DAT, which are not there, in the current directory, A:\.
# 3. The same install with the 50,000 files in C:\, where the installer
#    writes AUTOEXEC.BAT (no goal: the first write into a folder reads it
#    whole for temporary files that a killed run left behind).
# Each row runs ROUNDS times (default 20) per side after one run that is
# not counted; wall time and processor time (user and system, of the runs
# alone) are per run.
set -euo pipefail

if [ $# -ne 1 ] || [ "$1" = "--help" ]; then
    sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
build=$(cd "$1" && pwd)
rounds=${ROUNDS:-20}
qnpack=$build/tools/qnpack
qninst=$build/qninst
script=$(cd "$(dirname "$0")/../sweep" && pwd)/accept_all.script
for t in "$qnpack" "$qninst"; do
    [ -x "$t" ] || { echo "crowded_folder: $t: not built (cmake --build $build)" >&2; exit 2; }
done
[ -f "$build/demo/NOTES" ] ||
    { echo "crowded_folder: $build/demo: no demo (cmake --build $build --target demo_distribution)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/qn-crowded.XXXXXX")
trap 'rm -rf "$work"' EXIT

# 50,000 empty files of DOS names beside whatever a folder holds.
crowd() { (cd "$1" && seq -f 'F%05g.DAT' 50000 | xargs touch); }

mkdir -p "$work/empty" "$work/crowded" "$work/dist" "$work/dist-crowded" "$work/c-crowded-template"
printf 'A short file for the test.\n' >"$work/SMALL.TXT"
"$qnpack" pack "$work/empty/SMALL.TX_" "$work/SMALL.TXT" >/dev/null
cp "$work/empty/SMALL.TX_" "$work/crowded/"
crowd "$work/crowded"
cp -p "$build/demo"/* "$work/dist/"
cp -p "$build/demo"/* "$work/dist-crowded/"
crowd "$work/dist-crowded"
crowd "$work/c-crowded-template"

# Runs "$@" once (round 0, not counted), then ROUNDS times, with {} in the
# arguments standing for the round's number; prints the wall and the
# processor milliseconds per counted run.
measure() {
    (
        args=()
        for a in "$@"; do args+=("${a//\{\}/0}"); done
        "${args[@]}" >/dev/null 2>&1 || true
        times >"$work/times"
        before=$(sed -n 2p "$work/times")
        t0=$EPOCHREALTIME
        for i in $(seq "$rounds"); do
            args=()
            for a in "$@"; do args+=("${a//\{\}/$i}"); done
            "${args[@]}" >/dev/null 2>&1 || true
        done
        t1=$EPOCHREALTIME
        # The second line of times: user and system time of the children,
        # as 0m0.120s 0m0.034s; the uncounted run's taken off.
        # (A pipe would run times in a child of its own, which has none.)
        times >"$work/times"
        { echo "$before"; sed -n 2p "$work/times"; } | awk -v a="$t0" -v b="$t1" -v n="$rounds" '{
            s = 0
            for (f = 1; f <= NF; f++) { sub(/s$/, "", $f); split($f, p, "m"); s += p[1] * 60 + p[2] }
            cpu = s - cpu }
            END { printf "%.3f %.3f\n", (b - a) * 1000 / n, cpu * 1000 / n }'
    )
}

row() {  # name, goal ("-" for none), crowded "wall cpu", empty "wall cpu"
    read -r cw cc <<<"$3"
    read -r ew ec <<<"$4"
    awk -v name="$1" -v goal="$2" -v cw="$cw" -v cc="$cc" -v ew="$ew" -v ec="$ec" 'BEGIN {
        rw = cw / ew; rc = (ec > 0) ? cc / ec : 0
        verdict = (goal == "-") ? "" : ((rw <= goal && rc <= goal) ? "met" : "not met")
        printf "%-44s wall %8.2f / %8.2f ms = %5.2f x   cpu %8.2f / %8.2f ms = %5.2f x   %s\n",
            name, cw, ew, rw, cc, ec, rc, (goal == "-") ? "(no goal)" : "(goal <= " goal " x) " verdict }'
}

# Fresh C: folders for every round of an install.
c_folders() {  # prefix, template or ""
    for i in $(seq 0 "$rounds"); do
        rm -rf "$1$i"
        if [ -n "$2" ]; then cp -r "$2" "$1$i"; else mkdir -p "$1$i"; fi
    done
}
install() {  # A folder, C folder
    (cd "$2" && "$qninst" --headless --mount "A=$1" --mount "C=$2" --start 'A:\' --script "$script")
}

echo "== Beside 50,000 files vs alone (crowded / empty), $rounds runs each"
row "qnpack test SMALL.TX_" 1.2 \
    "$(measure "$qnpack" test "$work/crowded/SMALL.TX_")" "$(measure "$qnpack" test "$work/empty/SMALL.TX_")"

c_folders "$work/c-a" ""
crowded=$(measure install "$work/dist-crowded" "$work/c-a{}")
c_folders "$work/c-a" ""
alone=$(measure install "$work/dist" "$work/c-a{}")
row "qninst demo install, crowded A:" 1.2 "$crowded" "$alone"

c_folders "$work/c-c" "$work/c-crowded-template"
crowded=$(measure install "$work/dist" "$work/c-c{}")
row "qninst demo install, crowded C:\\" - "$crowded" "$alone"
