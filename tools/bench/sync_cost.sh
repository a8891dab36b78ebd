#!/usr/bin/env bash
# What the syncs of replaced files cost: a headless demo install
# (tools/sweep/accept_all.script) as built, and the same with fsync,
# fdatasync and sync_file_range made to do nothing (a preloaded library,
# compiled here with cc), printed as the ratio of the medians (goal <= 2 x).
#   tools/bench/sync_cost.sh BUILD_DIR
# ROUNDS runs each (default 21), taking turns; C: is a fresh folder under
# TMPDIR (default /tmp), so the disk measured is the one TMPDIR is on.
set -euo pipefail

if [ $# -ne 1 ] || [ "$1" = "--help" ]; then
    sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
build=$(cd "$1" && pwd)
rounds=${ROUNDS:-21}
qninst=$build/qninst
script=$(cd "$(dirname "$0")/../sweep" && pwd)/accept_all.script
[ -x "$qninst" ] || { echo "sync_cost: $qninst: not built (cmake --build $build)" >&2; exit 2; }
[ -f "$build/demo/NOTES" ] ||
    { echo "sync_cost: $build/demo: no demo (cmake --build $build --target demo_distribution)" >&2; exit 2; }
command -v cc >/dev/null || { echo "sync_cost: cc: not installed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/qn-sync.XXXXXX")
trap 'rm -rf "$work"' EXIT
cat >"$work/no_sync.c" <<'EOF'
#define _GNU_SOURCE
#include <fcntl.h>
int fsync(int fd) { (void)fd; return 0; }
int fdatasync(int fd) { (void)fd; return 0; }
int sync_file_range(int fd, off_t offset, off_t count, unsigned int flags)
{
    (void)fd; (void)offset; (void)count; (void)flags;
    return 0;
}
EOF
cc -shared -fPIC -O2 -o "$work/no_sync.so" "$work/no_sync.c"

# Wall-clock milliseconds of one install into a fresh C:.
once() {  # preload or ""
    rm -rf "$work/c" && mkdir "$work/c"
    local t0 t1
    t0=$EPOCHREALTIME
    (cd "$work/c" && LD_PRELOAD=$1 "$qninst" --headless --mount "A=$build/demo" --mount "C=$work/c" \
        --start 'A:\' --script "$script" >/dev/null 2>&1)
    t1=$EPOCHREALTIME
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", (b - a) * 1000 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/with"; : >"$work/without"
for _ in $(seq "$rounds"); do
    once "" >>"$work/with"
    once "$work/no_sync.so" >>"$work/without"
done
with=$(median <"$work/with")
without=$(median <"$work/without")
awk -v w="$with" -v wo="$without" -v n="$rounds" 'BEGIN {
    r = w / wo
    printf "headless demo install, median of %d: with syncs %.2f ms, without %.2f ms = %.2f x   (goal <= 2 x) %s\n",
        n, w, wo, r, (r <= 2) ? "met" : "not met" }'
