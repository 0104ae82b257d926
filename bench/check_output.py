#!/usr/bin/env python3
"""Compare what a benchmarked program printed with what its workload must print.

    check_output.py EXPECTED ACTUAL [--tarnix SCRIPT_PATH]

With --tarnix, ACTUAL is tarnix's standard output for SCRIPT_PATH: the banner
naming the script, the script's own output, and the closing line of dashes.
Without it, ACTUAL must equal EXPECTED byte for byte. Exits 1 on a mismatch
and names the first differing byte.
"""

import argparse
import sys

DASHES = "-" * 30


def first_difference(a, b):
    n = min(len(a), len(b))
    step = 1 << 16
    for start in range(0, n, step):
        if a[start:start + step] != b[start:start + step]:
            for i in range(start, min(start + step, n)):
                if a[i] != b[i]:
                    return i
    return n


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("expected")
    parser.add_argument("actual")
    parser.add_argument("--tarnix", metavar="SCRIPT_PATH",
                        help="ACTUAL is tarnix output for this script path")
    args = parser.parse_args()

    with open(args.expected, "rb") as f:
        expected = f.read()
    if args.tarnix is not None:
        banner = f"{DASHES}\nrunning script {args.tarnix}\n{DASHES}\n".encode()
        expected = banner + expected + f"{DASHES}\n".encode()
    with open(args.actual, "rb") as f:
        actual = f.read()

    if actual == expected:
        return 0
    at = first_difference(expected, actual)
    print(f"{args.actual}: output differs from {args.expected} at byte {at} "
          f"(expected {len(expected)} bytes, got {len(actual)})", file=sys.stderr)
    print(f"  expected: {expected[max(0, at - 20):at + 20]!r}", file=sys.stderr)
    print(f"  got:      {actual[max(0, at - 20):at + 20]!r}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
