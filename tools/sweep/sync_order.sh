#!/usr/bin/env bash
# Checks, under strace, that every replaced file reaches the disk before it
# takes its name and its folder after: in a headless demo install that also
# saves its answers and records its input, in qnpack extract and in qnpack
# pack (a packed file, and a new floppy image), every rename of a temporary
# file comes after an fsync of that file, and a sync of the rename's folder
# follows before the program ends.
#   tools/sweep/sync_order.sh BUILD_DIR
# Exit code 0 when all of that holds, 1 with each rename that breaks it.
# Needs strace.
set -euo pipefail

if [ $# -ne 1 ] || [ "$1" = "--help" ]; then
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
command -v strace >/dev/null || { echo "sync_order: strace: not installed" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/qn-sync-order.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One program under strace, its system calls of interest with the paths of
# their descriptors.
traced() {  # log, command...
    local log=$1
    shift
    # The leak checker of a sanitizer build cannot work under ptrace.
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
        strace -f -qq -y -e trace=fsync,fdatasync,renameat,renameat2 -o "$log" "$@" >/dev/null 2>&1 || {
        echo "sync_order: $*: failed" >&2
        exit 1
    }
}

mkdir -p "$work/c" "$work/out"
(cd "$work/c" && traced "$work/install.log" "$build/qninst" --headless --mount "A=$build/demo" \
    --mount "C=$work/c" --start 'A:\' --script "$here/accept_all.script" \
    --save-answers "$work/answers.txt" --record "$work/run.script")
traced "$work/extract.log" "$build/tools/qnpack" extract "$build/demo/QNE.EX_" -d "$work/out"
printf 'packed by the check\n' >"$work/PLAIN.TXT"
traced "$work/pack.log" "$build/tools/qnpack" pack "$work/out/PLAIN.TX_" "$work/PLAIN.TXT"
traced "$work/floppy.log" "$build/tools/qnpack" pack --image 360 "$work/disk.img" --copy "$work/PLAIN.TXT"

status=0
for log in "$work"/install.log "$work"/extract.log "$work"/pack.log "$work"/floppy.log; do
    awk -v log_name="$(basename "$log" .log)" '
        # fsync(9</c/QN/.qn-...tmp>) = 0: that file (or folder) is on the disk.
        /fsync\([0-9]+<.*>\) += 0$/ || /fdatasync\([0-9]+<.*>\) += 0$/ {
            path = $0; sub(/^[^<]*</, "", path); sub(/>\).*$/, "", path)
            synced[path] = 1
            if (path in unsynced_folder) delete unsynced_folder[path]
            next
        }
        # renameat(8</c/QN>, ".qn-...tmp", 8</c/QN>, "NOTES") = 0
        /renameat2?\(/ && / = 0$/ {
            line = $0
            folder = line; sub(/^[^<]*</, "", folder); sub(/>.*$/, "", folder)
            split(line, quoted, "\"")
            from = folder "/" quoted[2]
            renames++
            if (!(from in synced)) {
                printf "%s: renamed before its data was synced: %s -> %s\n", log_name, from, quoted[4]
                bad = 1
            }
            unsynced_folder[folder] = quoted[4]
        }
        END {
            for (folder in unsynced_folder) {
                printf "%s: %s: folder never synced after %s took its name\n", log_name, folder, unsynced_folder[folder]
                bad = 1
            }
            if (renames == 0) { printf "%s: no rename seen at all\n", log_name; bad = 1 }
            printf "%s: %d renames checked\n", log_name, renames
            exit bad
        }' "$log" || status=1
done
exit $status
