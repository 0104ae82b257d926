#!/usr/bin/env bash
# Benchmark tarnix side by side with luajit, lua5.4 and python3 on the same work.
#
#   bench/run.sh [--quick] [path-to-tarnix]
#
# Without a path, tarnix is built in Release into build/bench-release. Missing
# tools are installed with apt-get. The workloads are generated into build/bench-work (or
# $BENCH_WORK); every program's output is checked once against what the workload
# must print; then hyperfine times them and GNU time measures their peak memory.
# The table and the goal checks are printed and also written to results.md in the
# work folder. See bench/README.md.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

usage() {
    sed -n '2,11s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"
    cat <<'EOF'

Options:
  --quick   sizes divided by 10, one round of at most 3 timed runs: a trial of
            the harness, not a measurement (the goal checks are then only
            indicative)
Environment:
  BENCH_WORK      work folder (default: build/bench-work in the repository)
  BENCH_WASM_MODULE  the playground's module (default: build-web/site/tarnix.js);
                  when it exists and node is installed, parse is also timed on it
  BENCH_ROUNDS    rounds over all workloads (default 3); each round times every
                  command again, so that a change in the machine's load over the
                  minutes of a run spreads over all commands alike; the medians
                  are taken over the runs of all rounds
  BENCH_WARMUP    warmup runs per command in the first round (default 1)
  BENCH_MIN_RUNS  least timed runs per command and round (default 2)
  BENCH_MAX_RUNS  most timed runs per command and round (default 5); between
                  the two, hyperfine runs each command for about 3 seconds
EOF
}

quick=0
tarnix=""
while [ $# -gt 0 ]; do
    case "$1" in
        -h|--help) usage; exit 0 ;;
        --quick) quick=1 ;;
        -*) echo "run.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
        *)
            [ -z "$tarnix" ] || { echo "run.sh: only one tarnix path" >&2; exit 2; }
            tarnix=$1 ;;
    esac
    shift
done

work=${BENCH_WORK:-$root/build/bench-work}
wasm_module=${BENCH_WASM_MODULE:-$root/build-web/site/tarnix.js}
rounds=${BENCH_ROUNDS:-3}
warmup=${BENCH_WARMUP:-1}
min_runs=${BENCH_MIN_RUNS:-2}
max_runs=${BENCH_MAX_RUNS:-5}
scale=1
if [ "$quick" = 1 ]; then
    scale=10
    rounds=${BENCH_ROUNDS:-1}
    max_runs=3
    [ "$min_runs" -le "$max_runs" ] || min_runs=$max_runs
fi

say() { printf '== %s\n' "$*" >&2; }

# ---- tools -------------------------------------------------------------------

# Binary and the Debian package that provides it. The Python peer is Debian's
# own interpreter, so that a version manager's shim is not what gets timed.
tool_packages=(
    "hyperfine hyperfine"
    "luajit luajit"
    "lua5.4 lua5.4"
    "/usr/bin/python3 python3"
    "/usr/bin/time time"
    "cc gcc"
)
if [ -z "$tarnix" ]; then
    tool_packages+=("cmake cmake" "c++ g++")
fi

missing=()
for entry in "${tool_packages[@]}"; do
    read -r tool package <<<"$entry"
    command -v "$tool" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${missing[*]}"
    if [ "$(id -u)" = 0 ]; then
        apt-get update
        DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
    elif command -v sudo >/dev/null 2>&1; then
        sudo apt-get update
        sudo DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
    else
        echo "run.sh: missing packages ${missing[*]}; install them and run again" >&2
        exit 1
    fi
fi
/usr/bin/time -v true >/dev/null 2>&1 || {
    echo "run.sh: /usr/bin/time is not GNU time (no -v); install the package time" >&2
    exit 1
}
python=/usr/bin/python3

# ---- tarnix --------------------------------------------------------------------

if [ -z "$tarnix" ]; then
    say "building tarnix (Release) in build/bench-release"
    cmake -S "$root" -B "$root/build/bench-release" -DCMAKE_BUILD_TYPE=Release \
        -DTARNIX_BUILD_TESTS=OFF >/dev/null
    cmake --build "$root/build/bench-release" -j "$(nproc)" --target tarnix >/dev/null
    tarnix=$root/build/bench-release/tarnix
fi
[ -x "$tarnix" ] || { echo "run.sh: $tarnix is not an executable" >&2; exit 1; }
tarnix=$(cd "$(dirname "$tarnix")" && pwd)/$(basename "$tarnix")

# ---- workloads -----------------------------------------------------------------

mkdir -p "$work"
work=$(cd "$work" && pwd)
rm -rf "$work/out" "$work/rss" "$work"/*.json "$work"/*.hyperfine.txt "$work/status.tsv" \
    "$work/wasm.txt"
mkdir -p "$work/out" "$work/rss"
say "generating workloads in $work"
"$python" "$here/gen_workloads.py" "$work" --scale "$scale"
cc -O2 -o "$work/write_floor" "$here/write_floor.c"
cc -O2 -o "$work/parse_floor" "$here/parse_floor.c"
passes=$("$python" -c 'import json,sys; print(json.load(open(sys.argv[1]))["loop_passes"])' \
    "$work/sizes.json")

workloads=(parse parse8 decimals texts runfire run checks_small checks_large fire_short startup)

# The commands of one workload, one per line: label, then the command line with
# each word in single quotes (hyperfine -N splits it like a shell would).
q() { printf "'%s'" "${1//\'/\'\\\'\'}"; }
commands_of() {
    local w=$1
    printf 'tarnix\t%s %s\n' "$(q "$tarnix")" "$(q "$work/$w.tnx")"
    # Eight times parse measures how tarnix scales; the peers would only add minutes.
    [ "$w" != parse8 ] || return 0
    if [ "$w" = run ]; then
        printf 'write floor\t%s %s\n' "$(q "$work/write_floor")" "$passes"
    fi
    case "$w" in
        parse|checks_small|checks_large)
            printf 'parse floor\t%s %s\n' "$(q "$work/parse_floor")" "$(q "$work/$w.tnx")" ;;
    esac
    printf 'luajit\t%s %s\n' "$(q "$(command -v luajit)")" "$(q "$work/$w.lua")"
    printf 'lua5.4\t%s %s\n' "$(q "$(command -v lua5.4)")" "$(q "$work/$w.lua")"
    printf 'python3\t%s %s\n' "$(q "$python")" "$(q "$work/$w.py")"
}

# ---- one checked run per command: output and peak memory -------------------------

failures=0
printf 'workload\tcommand\tstatus\tmax_rss_kb\n' >"$work/status.tsv"
for w in "${workloads[@]}"; do
    while IFS=$'\t' read -r label cmd; do
        say "checking $w: $label"
        slug=${label// /_}
        out=$work/out/$w.$slug.out
        rss=$work/rss/$w.$slug.txt
        status=ok
        if ! eval "/usr/bin/time -v -o $(q "$rss") $cmd" <"/dev/null" >"$out" 2>"$out.err"; then
            # GNU time's first line then tells the exit status or the signal.
            status="failed: $(head -n 1 "$rss")"
        elif [ -s "$out.err" ]; then
            status="wrote to standard error"
        elif [ "$label" = tarnix ] || [ "$label" = "parse floor" ]; then
            "$python" "$here/check_output.py" "$work/$w.expected" "$out" \
                --tarnix "$work/$w.tnx" || status="wrong output"
        else
            "$python" "$here/check_output.py" "$work/$w.expected" "$out" ||
                status="wrong output"
        fi
        kb=$(sed -n 's/^\s*Maximum resident set size (kbytes): //p' "$rss")
        printf '%s\t%s\t%s\t%s\n' "$w" "$label" "$status" "${kb:-0}" >>"$work/status.tsv"
        if [ "$status" = ok ]; then
            rm -f "$out" "$out.err"
        else
            failures=$((failures + 1))
            echo "run.sh: $w / $label: $status (kept $out and $out.err)" >&2
            head -c 2000 "$out.err" >&2 || true
        fi
    done < <(commands_of "$w")
done

# ---- timing ----------------------------------------------------------------------

# One round: every workload once, with hyperfine. Only the first round warms up.
timing_round() {
    local round=$1 w label cmd args warm=0
    [ "$round" -gt 1 ] || warm=$warmup
    for w in "${workloads[@]}"; do
        args=()
        while IFS=$'\t' read -r label cmd; do
            # A program that failed its check is not timed: its time would mean nothing.
            if awk -F'\t' -v w="$w" -v l="$label" '$1 == w && $2 == l && $3 == "ok" { f = 1 }
                    END { exit !f }' "$work/status.tsv"; then
                args+=(--command-name "$label" "$cmd")
            fi
        done < <(commands_of "$w")
        [ ${#args[@]} -gt 0 ] || continue
        say "timing $w (round $round of $rounds)"
        # A start takes about a millisecond: only many runs give a stable median.
        local runs=(--min-runs "$min_runs" --max-runs "$max_runs" --warmup "$warm")
        [ "$w" != startup ] || runs=(--runs 300 --warmup 20)
        hyperfine -N --output=null --style=basic "${runs[@]}" \
            --export-json "$work/$w.round$round.json" "${args[@]}" \
            >"$work/$w.round$round.hyperfine.txt"
    done
}

for round in $(seq 1 "$rounds"); do
    timing_round "$round"
    # The playground's module on parse, between the rounds, when it is built: its runs
    # in process under Node, beside tarnix's in the same minutes.
    if [ -f "$wasm_module" ] && command -v node >/dev/null 2>&1; then
        say "timing parse on the WebAssembly module (round $round of $rounds)"
        "$tarnix" "$work/parse.tnx" >"$work/parse.cli.out"
        TARNIX_EXPECTED="$work/parse.cli.out" node "$here/wasm_run.js" "$wasm_module" \
            "$work/parse.tnx" 7 >>"$work/wasm.txt"
    fi
done

# ---- report ----------------------------------------------------------------------

"$python" "$here/report.py" "$work" --tarnix "$tarnix" | tee "$work/results.md"
if [ "$failures" -gt 0 ]; then
    echo "run.sh: $failures program(s) failed the output check; see above" >&2
    exit 1
fi
