# Sourced by the scripts that make the user guide's pictures, with the
# script's name and then its own arguments, BUILD_DIR [OUT_DIR]: sets $here
# (tools/docs), $screens (OUT_DIR, or docs/screens), $build, $qninst and
# $demo (the demo distribution), and ends the script with 2 when the build
# or its demo distribution is missing.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
screens=${3:-$(cd "$here/../.." && pwd)/docs/screens}
build=$(cd "$2" 2>/dev/null && pwd) || { echo "$1: $2: no such build folder" >&2; exit 2; }
qninst=$build/qninst
demo=$build/demo
[ -x "$qninst" ] || { echo "$1: $qninst: not built (cmake --build $build)" >&2; exit 2; }
[ -f "$demo/NOTES" ] || { echo "$1: $demo: no demo distribution (cmake --build $build --target demo_distribution)" >&2; exit 2; }
