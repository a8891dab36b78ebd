#!/usr/bin/env bash
# Checks the man pages as man and groff read them, and what a reader pastes
# from them:
#   - groff -ww and man --warnings report nothing;
#   - lexgrog finds the NAME line that whatis and apropos show;
#   - in OPTIONS, every option stands at the head of its own paragraph: an
#     option line (.B, .BI or .BR with a leading \-) comes right after .TP,
#     or it would run on into the text of the option before;
#   - a command the page shows (after "Example:", or a line or a phrase
#     that starts qninst or qnpack and goes on with an option or a verb)
#     holds no backslash outside quotes: a shell would eat it, and
#     C:\GAMES\QN would arrive as C:GAMESQN.
#
# Usage: tools/check_man_pages.sh [PAGE.1]...  (docs/man/*.1 of the tree this
# script is in by default). Prints each finding; exits 1 when there is one.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -eq 0 ]; then
    set -- "$root"/docs/man/*.1
fi
for tool in groff man lexgrog python3; do
    command -v "$tool" >/dev/null || { echo "check_man_pages: $tool is not installed" >&2; exit 1; }
done

# Reads the page's source ($1) and its text as shown (standard input).
checker=$(cat <<'PY'
import re, sys
name = sys.argv[1].rsplit("/", 1)[-1]
found = 0
def report(line, what):
    global found
    found += 1
    print(f"{name}:{line}: {what}", file=sys.stderr)
section, previous = "", ""
for number, line in enumerate(open(sys.argv[1], encoding="utf-8"), 1):
    line = line.rstrip("\n")
    if line.startswith(".SH"):
        section = line[3:].strip().strip('"')
    elif section == "OPTIONS" and re.match(r"\.B[IR]? +\\-", line) and previous != ".TP":
        report(number, "an option without .TP before it runs on into the paragraph above: " + line)
    if not line.startswith(".\\\""):
        previous = line
command = re.compile(r"Example: *|(?:^|(?<=[\s:]))(?=(?:qninst|qnpack) +(?:-|list|extract|test|pack))")
for number, line in enumerate(sys.stdin, 1):
    for start in command.finditer(line):
        quote = None
        for c in line[start.end():].rstrip("\n"):
            if quote:
                quote = None if c == quote else quote
            elif c in "'\"":
                quote = c
            elif c == "\\":
                report(f"shown line {number}", "a backslash outside quotes in a command: " + line.strip())
                break
sys.exit(1 if found else 0)
PY
)

status=0
for page in "$@"; do
    name=$(basename "$page")
    out=$(groff -ww -man -z "$page" 2>&1) || true
    [ -z "$out" ] || { printf '%s: groff -ww:\n%s\n' "$name" "$out" >&2; status=1; }
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || true
    [ -z "$out" ] || { printf '%s: man --warnings:\n%s\n' "$name" "$out" >&2; status=1; }
    lexgrog "$page" >/dev/null 2>&1 || { echo "$name: lexgrog finds no NAME line" >&2; status=1; }
    # Wide lines, so that no shown command is broken across two.
    text=$(groff -man -Tascii -P-cbou -rLL=400n "$page" 2>/dev/null)
    python3 -c "$checker" "$page" <<<"$text" || status=1
done
exit $status
