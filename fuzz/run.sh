#!/usr/bin/env bash
# Builds the fuzzing target with clang and runs it for SECONDS (default 60), starting from
# the test scripts and examples. Exits non-zero on any finding; the input behind it is
# left in build-fuzz/findings/. The corpus in build-fuzz/corpus/ grows from run to run.
#
#   fuzz/run.sh [SECONDS]
set -euo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TARNIX_FUZZ_BUILD:-$root/build-fuzz}
seeds=$build/seeds
corpus=$build/corpus
findings=$build/findings

cmake -S "$root/fuzz" -B "$build/target" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build/target" -j"$(nproc)"

# Every script file is a seed, and so is every case of a .cases table; fuzz/seeds/ adds
# scripts that reach what the tests cannot run, such as pauses of any length.
rm -rf "$seeds" "$findings"
mkdir -p "$seeds" "$corpus" "$findings"
while IFS= read -r -d '' script; do
    relative=${script#"$root"/}
    cp "$script" "$seeds/${relative//\//_}"
done < <(find "$root/tests/scripts" "$root/examples" "$root/fuzz/seeds" -type f \
    \( -name '*.tnx' -o -name '*.txt' \) -print0)
while IFS= read -r -d '' table; do
    relative=${table#"$root"/}
    awk -v prefix="$seeds/${relative//\//_}" '
        /^### / { if (file != "") close(file); file = sprintf("%s-%04d", prefix, ++n); next }
        file != "" { print > file }' "$table"
done < <(find "$root/tests/scripts" -type f -name '*.cases' -print0)

status=0
"$build/target/fuzz_script" -dict="$root/fuzz/tarnix.dict" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "$seeds" || status=$?

if [ "$status" -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
    echo "fuzz: finding (exit status $status); inputs in $findings:" >&2
    ls -l "$findings" >&2
    exit 1
fi
echo "fuzz: no finding in $seconds s; corpus of $(find "$corpus" -type f | wc -l) inputs"
