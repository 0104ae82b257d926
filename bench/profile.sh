#!/usr/bin/env bash
# Count where tarnix spends its instructions on one workload, with callgrind.
#
#   bench/profile.sh [WORKLOAD [SIZE]] [--tarnix PATH]
#
# WORKLOAD is parse (default), checks, runfire or run; SIZE is the number of
# blocks (default 20000) or of loop passes (default 200000). tarnix is built in
# Release with debug information into build/bench-profile unless a binary is
# given. Prints the 20 costliest functions inclusive and self; the full profile
# stays in build/bench-work/profile (or $BENCH_WORK/profile) for callgrind_annotate.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

workload=parse
size=""
tarnix=""
positional=0
while [ $# -gt 0 ]; do
    case "$1" in
        -h|--help) sed -n '2,10s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; exit 0 ;;
        --tarnix) tarnix=${2:?--tarnix needs a path}; shift ;;
        -*) echo "profile.sh: unknown option $1" >&2; exit 2 ;;
        *)
            case $positional in
                0) workload=$1 ;;
                1) size=$1 ;;
                *) echo "profile.sh: too many arguments" >&2; exit 2 ;;
            esac
            positional=$((positional + 1)) ;;
    esac
    shift
done
case "$workload" in
    parse|checks) size=${size:-20000} ;;
    runfire|run) size=${size:-200000} ;;
    *) echo "profile.sh: unknown workload $workload" >&2; exit 2 ;;
esac

if ! command -v valgrind >/dev/null 2>&1; then
    if [ "$(id -u)" = 0 ]; then
        apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y valgrind
    else
        echo "profile.sh: valgrind is missing (Debian package valgrind)" >&2
        exit 1
    fi
fi

if [ -z "$tarnix" ]; then
    cmake -S "$root" -B "$root/build/bench-profile" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_FLAGS="-g" -DTARNIX_BUILD_TESTS=OFF >/dev/null
    cmake --build "$root/build/bench-profile" -j "$(nproc)" --target tarnix >/dev/null
    tarnix=$root/build/bench-profile/tarnix
fi

out=${BENCH_WORK:-$root/build/bench-work}/profile
mkdir -p "$out"
python3 "$here/gen_workloads.py" "$out" --only "$workload" --size "$size"
profile=$out/$workload-$size.callgrind
valgrind --tool=callgrind --callgrind-out-file="$profile" \
    "$tarnix" "$out/$workload.tnx" >/dev/null 2>"$out/$workload-$size.valgrind.txt"
grep -E 'Collected' "$out/$workload-$size.valgrind.txt" >&2 || true

echo "# $workload, $size: instructions (Ir), inclusive, top 20"
python3 "$here/callgrind_top.py" "$profile" --inclusive
echo
echo "# $workload, $size: instructions (Ir), self, top 20"
python3 "$here/callgrind_top.py" "$profile"
echo
echo "full profile: callgrind_annotate $profile"
