# shellcheck shell=bash disable=SC2154
# Pieces shared by the sweeps over installs into disk images
# (kill_image_sweep.sh, full_image_sweep.sh, image_sync_order.sh); sourced,
# not run. The caller sets qninst, demo, script (the headless input) and
# work (a scratch folder).

# mtools without its geometry check, in UTC (it stores local time).
mt() {
    MTOOLS_SKIP_CHECK=1 TZ=UTC "$@"
}

image_tools_missing() {
    local tool
    for tool in mkfs.fat fsck.fat mcopy mdir; do
        command -v "$tool" >/dev/null || { echo "$tool (dosfstools, mtools)"; return 0; }
    done
    return 1
}

# sweep_start NAME: checks what a sweep needs (the built qninst, the demo
# distribution, the image tools), exiting 2 with NAME's line when something
# is missing, and makes the scratch folder work, removed at exit.
sweep_start() {
    [ -x "$qninst" ] || { echo "$1: $qninst: not built" >&2; exit 2; }
    [ -f "$demo/NOTES" ] || { echo "$1: $demo: no demo distribution" >&2; exit 2; }
    local missing
    missing=$(image_tools_missing) && { echo "$1: $missing: not installed" >&2; exit 2; }
    work=$(mktemp -d "${TMPDIR:-/tmp}/${1//_/-}.XXXXXX") || exit 2
    trap 'rm -rf "$work"' EXIT
    export XDG_STATE_HOME=$work/state
}

# image_of FOLDER IMAGE KB: a new FAT16 image of KB kilobytes with clusters
# of one kilobyte, holding FOLDER's tree with its dates.
image_of() {
    rm -f "$2"
    mkfs.fat -F 16 -s 2 -C "$2" "$3" >/dev/null || return 1
    if [ -n "$(ls -A "$1")" ]; then
        mt mcopy -s -m -i "$2" "$1"/* :: || return 1
    fi
}

# tree_of IMAGE FOLDER: the image's files copied out into a new FOLDER.
tree_of() {
    rm -rf "$2" && mkdir -p "$2"
    if [ -n "$(mt mdir -b -i "$1" :: 2>/dev/null)" ]; then
        mt mcopy -s -m -n -i "$1" '::*' "$2"/ 2>/dev/null
    fi
}

# free_kb IMAGE: the kilobytes free on the image's volume, as mtools counts.
free_kb() {
    mt mdir -i "$1" :: | awk '/bytes free/ { gsub(/[^0-9]/, "", $0); print int($0 / 1024) }'
}

# fsck_faults IMAGE: nothing when fsck.fat -n finds the volume clean, else
# the first lines of what it found.
fsck_faults() {
    local out status
    out=$(fsck.fat -n "$1" 2>&1)
    status=$?
    if [ $status -ne 0 ] || [ "$(printf '%s\n' "$out" | wc -l)" -gt 2 ]; then
        printf '%s\n' "$out" | sed -n '2,5p' | tr '\n' ' '
        echo "(fsck.fat exit code $status)"
    fi
}

# install_args IMAGE: in $args, the options of a headless install of the
# demo into the image as a writable C:, accepting the AUTOEXEC.BAT edit.
install_args() {
    args=(--headless --mount "A=$demo" --mount "C=$1,rw" --start 'A:\' --script "$script")
}

# install_into IMAGE: one such install; its exit code.
install_into() {
    local args
    install_args "$1"
    (cd "$work" && exec "$qninst" "${args[@]}" >/dev/null 2>&1)
}

# recover_image IMAGE: the next mount of the image, writable, which replays
# or drops a journal a killed run left; it changes nothing else.
recover_image() {
    (cd "$work" && exec "$qninst" --check-source --mount "A=$demo" --mount "C=$1,rw" >/dev/null 2>&1)
}

files_of() {
    (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
}

# tree_faults RUN EARLIER COMPLETE: one line for each file of the tree RUN
# that is neither as in EARLIER (before the run) nor as in COMPLETE (what a
# whole run leaves): a file of EARLIER lost or cut, a new file that is not
# whole (a packed file of the distribution, copied whole before its
# extraction, counts as whole), AUTOEXEC.BAT or AUTOEXEC.QN missing.
tree_faults() {
    local run=$1 earlier=$2 complete=$3 f name
    for f in AUTOEXEC.BAT AUTOEXEC.QN; do
        if [ -f "$earlier/$f" ] || [ -f "$complete/$f" ]; then
            [ -f "$run/$f" ] || echo "$f lost"
        fi
    done
    while IFS= read -r f; do
        if [ ! -f "$run/$f" ]; then
            echo "$f lost"
        elif ! cmp -s "$run/$f" "$earlier/$f" && ! { [ -f "$complete/$f" ] && cmp -s "$run/$f" "$complete/$f"; }; then
            echo "$f is neither the old file nor the new one ($(stat -c %s "$run/$f") bytes)"
        fi
    done < <(files_of "$earlier")
    while IFS= read -r f; do
        [ -f "$earlier/$f" ] && continue
        [ -f "$complete/$f" ] && cmp -s "$run/$f" "$complete/$f" && continue
        name=${f##*/}
        [ "${name%_}" != "$name" ] && [ -f "$demo/$name" ] && cmp -s "$run/$f" "$demo/$name" && continue
        echo "$f is new and not whole ($(stat -c %s "$run/$f") bytes)"
    done < <(files_of "$run")
}

# same_tree A B: both trees hold the same files with the same bytes.
same_tree() {
    [ "$(files_of "$1")" = "$(files_of "$2")" ] && diff -rq "$1" "$2" >/dev/null 2>&1
}

# make_earlier FOLDER: an earlier complete installation of the demo in a
# folder, over an AUTOEXEC.BAT of the user's, its files then made an older
# version of themselves and AUTOEXEC.BAT given a line of the user's.
make_earlier() {
    mkdir -p "$1"
    printf '@ECHO OFF\r\nPATH C:\\DOS\r\nSET TEMP=C:\\TEMP\r\n' >"$1/AUTOEXEC.BAT"
    (cd "$work" && "$qninst" --headless --mount "A=$demo" --mount "C=$1" --start 'A:\' \
        --script "$script" >/dev/null 2>&1) || return 1
    local f
    for f in "$1"/QN/*; do
        case ${f##*/} in
            QN.BAT | QUINTREL.DAT | CONFIG.QN) ;; # kept as usable by a re-install
            *) printf 'an older version\r\n' >>"$f" ;;
        esac
    done
    printf 'REM the user'"'"'s own line\r\n' >>"$1/AUTOEXEC.BAT"
}
