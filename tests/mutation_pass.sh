#!/bin/sh
# A mutation pass by hand: makes each fault of FAULTS in turn, builds, runs the tests
# that REGEX selects, and says whether they noticed (killed) or not (survived); the
# source is restored after each fault, and once more if the pass is interrupted.
#
#   tests/mutation_pass.sh BUILD_DIR REGEX FAULTS
#
# FAULTS holds one fault a line: a file of the source tree and a sed script that makes
# the fault in it, e.g.
#   protocol/framing.cpp  s/line.erase(0, longest_header_line)/line.clear()/
# Lines starting with "#" and blank lines are skipped. A script that changes nothing
# is reported as "not applied" (the code moved: write the fault again), and a fault the
# compiler refuses as "no build"; neither counts.
set -u
[ $# -eq 3 ] || { echo "usage: $0 BUILD_DIR REGEX FAULTS" >&2; exit 2; }
build=$1 regex=$2 faults=$3
source_dir=$(cd "$(dirname "$0")/.." && pwd)
saved=$(mktemp) log=$(mktemp)
current=
restore() { [ -n "$current" ] && cp "$saved" "$source_dir/$current"; current=; }
trap 'restore; rm -f "$saved" "$log"' EXIT
trap 'exit 130' INT TERM
killed=0 survived=0
while read -r file script; do
    case $file in '' | '#'*) continue ;; esac
    cp "$source_dir/$file" "$saved" && current=$file
    sed -i -e "$script" "$source_dir/$file"
    if cmp -s "$saved" "$source_dir/$file"; then
        verdict="not applied"
    elif ! cmake --build "$build" -j4 >"$log" 2>&1; then
        verdict="no build"
    elif ctest --test-dir "$build" -j4 -R "$regex" >"$log" 2>&1; then
        verdict=survived survived=$((survived + 1))
    else
        verdict=killed killed=$((killed + 1))
        # The failing tests, which the area's table of faults names.
        verdict="$verdict by $(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Failed)$/\1/p' "$log" | tr '\n' ' ')"
    fi
    restore
    printf '%s\t%s\t%s\n' "$verdict" "$file" "$script"
done <"$faults"
echo "killed $killed, survived $survived"
cmake --build "$build" -j4 >"$log" 2>&1 || echo "the restored tree does not build" >&2
[ "$survived" -eq 0 ]
