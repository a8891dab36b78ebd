#!/usr/bin/env bash
# Decodes every file of a folder with two qnpack builds and compares what
# each says and writes: `qnpack test` (its report and exit code) and, where
# the member decodes, the bytes `qnpack extract` writes. For checking that a
# change to the decoder keeps its behaviour on a fuzz corpus:
#   tools/bench/decode_parity.sh OLD_QNPACK NEW_QNPACK FOLDER
# Prints one line per file that differs and a summary; exits 1 on any.
set -uo pipefail
if [ $# -ne 3 ]; then
    sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
# Absolute: each run happens in a scratch folder.
old=$(realpath "$1") new=$(realpath "$2") folder=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/decode-parity.XXXXXX")
trap 'rm -rf "$work"' EXIT
files=0 differ=0
for f in "$folder"/*; do
    [ -f "$f" ] || continue
    files=$((files + 1))
    # Each build reads the file under the same DOS name.
    cp "$f" "$work/IN.PK"
    a=$(cd "$work" && "$old" test IN.PK 2>&1; echo "rc=$?")
    b=$(cd "$work" && "$new" test IN.PK 2>&1; echo "rc=$?")
    if [ "$a" != "$b" ]; then
        echo "decode_parity: ${f##*/}: test differs: [$a] [$b]"
        differ=$((differ + 1))
        continue
    fi
    case $a in *rc=0) ;; *) continue ;; esac
    rm -rf "$work/o" "$work/n" && mkdir "$work/o" "$work/n"
    (cd "$work" && "$old" extract IN.PK -d o >/dev/null 2>&1)
    (cd "$work" && "$new" extract IN.PK -d n >/dev/null 2>&1)
    if ! diff -r "$work/o" "$work/n" >/dev/null; then
        echo "decode_parity: ${f##*/}: extracted bytes differ"
        differ=$((differ + 1))
    fi
done
echo "decode_parity: $files files, $differ differ"
[ $differ -eq 0 ]
