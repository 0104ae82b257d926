#!/usr/bin/env bash
# The library to embed, as a program that uses it sees it: each installed header
# compiles on its own, and examples/embed/ builds against the installation once with
# find_package and once with pkg-config, and runs as docs/embedding.md shows.
#
#   .ci/embed.sh [PREFIX]    without PREFIX: the system's, as the Debian package installs it
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${1:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake_arguments=()
if [ -n "$prefix" ]; then
    cmake_arguments=(-DCMAKE_PREFIX_PATH="$prefix")
    # As docs/embedding.md says it.
    export PKG_CONFIG_PATH="$prefix/lib/$(gcc -print-multiarch)/pkgconfig:$prefix/lib/pkgconfig"
fi
include=$(pkg-config --variable=includedir tarnix)
cflags=$(pkg-config --cflags tarnix)
libs=$(pkg-config --libs tarnix)

echo "== embedding: each installed header compiles on its own"
for header in "$include"/tarnix/*.h; do
    # shellcheck disable=SC2086 # the flags are words
    printf '#include <tarnix/%s>\n' "${header##*/}" |
        c++ -std=c++20 -Wall -Wextra -Wpedantic -Werror -fsyntax-only $cflags -x c++ - ||
        { echo "embed.sh: tarnix/${header##*/} does not compile on its own" >&2; exit 1; }
done

echo "== embedding: examples/embed built with find_package and with pkg-config"
cmake -S examples/embed -B "$work/with-cmake" "${cmake_arguments[@]}" >"$work/configure.log" ||
    { cat "$work/configure.log"; exit 1; }
cmake --build "$work/with-cmake"
# shellcheck disable=SC2086
c++ -std=c++20 -o "$work/with-pkg-config" examples/embed/embed.cpp $cflags $libs

# The script and the output of docs/embedding.md's last section.
printf '%s\n' 'FIRE "wait "' 'STUN 2500' \
    'FIRELN "done" # a comment after a command drops the line' 'NUKE' >"$work/pause.tnx"
cat >"$work/expected" <<'EOF'
line 3: warning: this line is dropped because it holds "#", command and all: put the comment on a line of its own [dropped-command]
------------------------------
running script pause.tnx
------------------------------
wait ------------------------------
exit status 0, 3 s of pauses skipped
EOF
# Two billion passes, which the step limit cuts off after a million steps.
printf '%s\n' 'LOOP many (2000000000 TIMES)' 'FIRE "."' 'ENDLOOP many' 'NUKE' >"$work/long.tnx"
for program in "$work/with-cmake/embed" "$work/with-pkg-config"; do
    (cd "$work" && "$program" pause.tnx) >"$work/printed"
    diff -u "$work/expected" "$work/printed"
    (cd "$work" && timeout 60 "$program" long.tnx) >"$work/printed"
    dots=$(grep -o '\.' "$work/printed" | wc -l)
    [ "$dots" -gt 0 ] && [ "$dots" -le 1000000 ] ||
        { echo "embed.sh: a million steps printed $dots dots" >&2; exit 1; }
    status=0
    (cd "$work" && "$program" missing.tnx) >/dev/null 2>&1 || status=$?
    [ "$status" -eq 2 ] || { echo "embed.sh: a missing script gave status $status" >&2; exit 1; }
done
echo "embedding: the example built both ways and ran as documented"
