#!/usr/bin/env bash
# Runs check_man_pages.sh over small pages: a sound one passes, and each
# fault it looks for (an option run on into the one before, a backslash a
# shell would eat, a line groff warns about, no NAME line) fails it.
set -euo pipefail

check=$(cd "$(dirname "$0")" && pwd)/check_man_pages.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect pass|fail WHAT FILE
expect() {
    local want=$1 what=$2 page=$3 got
    if "$check" "$page" 2> "$page.err"; then got=pass; else got=fail; fi
    if [ "$got" != "$want" ]; then
        echo "FAIL: $what: $got, expected $want" >&2
        cat "$page.err" >&2
        failures=$((failures + 1))
    fi
}

# page NAME: a sound page on standard input's lines replaced as sed -e $2 says
page() {
    sed -e "${2:-}" > "$work/$1.1" <<'MAN'
.TH DEMO 1 "December 2026" "demo 1.0" "User Commands"
.SH NAME
demo \- show a page
.SH OPTIONS
.TP
.BI \-\-start " PATH"
Where to start.
Example: \fB\-\-start 'A:\\DISK1'\fR
.TP
.B \-\-quiet
Say nothing.
.SH EXAMPLES
.RS
qninst \-\-start 'C:\\QN'
.RE
MAN
    echo "$work/$1.1"
}

expect pass "a sound page" "$(page sound)"
expect fail "an option without .TP" "$(page run_on '9d')"
expect fail "an unquoted path after Example:" "$(page example "s/'A:\\\\\\\\DISK1'/A:\\\\\\\\DISK1/")"
expect fail "an unquoted path in a command line" "$(page command "s/'C:\\\\\\\\QN'/C:\\\\\\\\QN/")"
expect fail "a macro groff does not know" "$(page macro 's/^\.RE$/.XY/')"
expect fail "no NAME line" "$(page name '3d')"

if [ $failures -ne 0 ]; then
    exit 1
fi
echo "check_man_pages.sh: all cases as expected"
