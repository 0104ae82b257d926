#!/usr/bin/env bash
# Builds the fuzzing targets with clang and runs them for SECONDS in all (default 60),
# a quarter each: fuzz_script in memory, fuzz_driver through files and descriptors, both
# from the test scripts and examples; fuzz_lsp, a session of the editor server, from the
# sessions in fuzz/lsp_seeds/; fuzz_dap, a session of the debugger, from fuzz/dap_seeds/.
# Exits non-zero on any finding; the input behind it is left in build-fuzz/findings/TARGET/.
# Each target's corpus in build-fuzz/corpus/TARGET/ grows from run to run.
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
for target in fuzz_script fuzz_driver fuzz_lsp fuzz_dap; do
    mkdir -p "$corpus/$target" "$findings/$target"
    target_seeds=$seeds dictionary=$root/fuzz/tarnix.dict
    if [ "$target" = fuzz_lsp ]; then
        target_seeds=$root/fuzz/lsp_seeds dictionary=$root/fuzz/lsp.dict
    elif [ "$target" = fuzz_dap ]; then
        target_seeds=$root/fuzz/dap_seeds dictionary=$root/fuzz/dap.dict
    fi
    "$build/target/$target" -dict="$dictionary" -max_total_time="$((seconds / 4))" \
        -timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
        -artifact_prefix="$findings/$target/" "$corpus/$target" "$target_seeds" || status=$?
    if [ "$status" -ne 0 ] || [ -n "$(ls -A "$findings/$target")" ]; then
        echo "fuzz: $target found something (exit status $status); inputs in $findings/$target:" >&2
        ls -l "$findings/$target" >&2
        exit 1
    fi
done
echo "fuzz: no finding in $seconds s; corpora of $(find "$corpus/fuzz_script" -type f | wc -l)," \
    "$(find "$corpus/fuzz_driver" -type f | wc -l), $(find "$corpus/fuzz_lsp" -type f | wc -l)" \
    "and $(find "$corpus/fuzz_dap" -type f | wc -l) inputs"
