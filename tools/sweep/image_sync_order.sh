#!/usr/bin/env bash
# Checks, under strace, the order in which a headless demo install into a
# writable FAT16 image reaches the disk, commit by commit:
#   - file data written into the image is synced before a journal is made;
#   - the journal is written and synced, and its folder synced, before
#     anything is written into the image while the journal is there;
#   - what was written in place is synced before the journal is removed;
#   - no journal is left when the program ends.
# A power cut at any point then leaves the image as before the commit, or a
# whole journal that the next mount replays.
#   tools/sweep/image_sync_order.sh BUILD_DIR
# Exit code 0 when all of that holds, 1 with each call that breaks it, 2 on
# bad usage. Needs strace, dosfstools and mtools.
set -uo pipefail

if [ $# -ne 1 ] || [ "$1" = "--help" ]; then
    sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
build=$(cd "$1" 2>/dev/null && pwd) || { echo "image_sync_order: $1: no such build folder" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
qninst=$build/qninst
demo=$build/demo
script=$here/accept_all.script
# shellcheck source=tools/sweep/image_sweep_lib.sh
. "$here/image_sweep_lib.sh"
sweep_start image_sync_order
command -v strace >/dev/null || { echo "image_sync_order: strace: not installed" >&2; exit 2; }
# The leak checker of a sanitizer build cannot work under ptrace.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

mkdir -p "$work/user"
printf '@ECHO OFF\r\nPATH C:\\DOS\r\n' >"$work/user/AUTOEXEC.BAT"
image_of "$work/user" "$work/c.img" 32768 || { echo "image_sync_order: cannot make the image" >&2; exit 2; }
install_args "$work/c.img"
(cd "$work" && strace -f -qq -y -o "$work/trace" \
    -e trace=openat,write,writev,pwrite64,pwritev,pwritev2,fdatasync,fsync,unlink,unlinkat \
    "$qninst" "${args[@]}" >/dev/null 2>&1)
status=$?
if [ $status -ne 0 ]; then
    echo "image_sync_order: the install ended with exit code $status" >&2
    exit 2
fi

awk -v image="$work/c.img" -v folder="$work" -v journal_name=c.img.qnj '
    function fail(why) { printf "image_sync_order: line %d: %s: %s\n", NR, why, $0; bad++ }
    # The path strace -y shows for the first descriptor of the call.
    function path_of(line,   p) {
        p = line; if (!sub(/^[^<]*</, "", p)) return ""; sub(/>.*$/, "", p); return p
    }
    # The journal named in the call, by its path or by its name in a folder.
    function names_journal(line) {
        return index(line, "\"" journal_name "\"") || index(line, "/" journal_name "\"")
    }
    / = -1 / { next }
    {
        call = $0; sub(/^[0-9]+ +/, "", call); sub(/\(.*$/, "", call)
        p = path_of($0)
    }
    (call == "openat") && names_journal($0) && /O_CREAT/ {
        if (data_unsynced) fail("a journal made before the file data was synced")
        journal = 1; journal_synced = 0; folder_synced = 0; commits++
        next
    }
    (call ~ /^(write|writev|pwrite64|pwritev|pwritev2)$/) && p == image ".qnj" { journal_synced = 0; folder_synced = 0; next }
    (call ~ /^(fdatasync|fsync)$/) && p == image ".qnj" { journal_synced = 1; next }
    (call == "fsync") && p == folder { if (journal_synced) folder_synced = 1; next }
    (call ~ /^(write|writev|pwrite64|pwritev|pwritev2)$/) && p == image {
        if (journal) {
            if (!journal_synced || !folder_synced) fail("written in place before the journal and its folder were synced")
            in_place_unsynced = 1
        } else {
            data_unsynced = 1
        }
        next
    }
    (call ~ /^(fdatasync|fsync)$/) && p == image { data_unsynced = 0; in_place_unsynced = 0; next }
    (call ~ /^unlink/) && names_journal($0) {
        if (in_place_unsynced) fail("the journal removed before the image was synced")
        journal = 0
        next
    }
    END {
        if (journal) { print "image_sync_order: a journal is left at the end"; bad++ }
        if (commits == 0) { print "image_sync_order: no commit made a journal"; bad++ }
        printf "image_sync_order: %d commits, %d violations\n", commits, bad
        exit bad > 0
    }' "$work/trace"
