#!/usr/bin/env python3
"""Instructions per line for a script of each command kind, counted with callgrind.

    command_kinds.py TARNIX [--lines N] [--work DIR]

Every command has a parse path of its own, so each gets a script of N lines
(default 100,000) made of that command alone (with the one or two lines it needs
first), and callgrind counts the instructions tarnix executes on it, start-up,
reading, parsing, the run and exit included. Instruction counts repeat from run to
run, unlike times. Prints one Markdown table.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile


def scripts(n):
    half = n // 2
    return {
        "NUKE": ["NUKE"] * n,
        "FIRE literal": ['FIRE "hello"'] * n + ["NUKE"],
        "FIRELN variable": ["TEXT t", 'FORCE t = "hi"'] + ["FIRELN t"] * n + ["NUKE"],
        "STUN": ["STUN -5000"] * n + ["NUKE"],
        "SIMPLE": [f"SIMPLE v{i}" for i in range(n)] + ["NUKE"],
        "DECIMAL": [f"DECIMAL d{i}" for i in range(n)] + ["NUKE"],
        "TEXT": [f"TEXT t{i}" for i in range(n)] + ["NUKE"],
        "FORCE integer": ["SIMPLE s"] + [f"FORCE s = {i}" for i in range(n)] + ["NUKE"],
        "FORCE decimal": ["DECIMAL d"] + [f"FORCE d = {i}.25" for i in range(n)] + ["NUKE"],
        "FORCE text": ["TEXT t"] + ['FORCE t = "some text"'] * n + ["NUKE"],
        "ENGAGE integer": ["SIMPLE s"] + ["ENGAGE s = s + 7"] * n + ["NUKE"],
        "ENGAGE decimal": ["DECIMAL d"] + ["ENGAGE d = d * 1.5"] * n + ["NUKE"],
        "CHECK text + FIRE": ["TEXT t"] + ['CHECK (t == "x") FIRE "y"'] * half + ["NUKE"],
        "CHECKFAIL + FIRE": ["SIMPLE a", 'CHECK (a > 1) FIRE "n"']
        + ['CHECKFAIL FIRE "y"'] * half + ["NUKE"],
        "TELEPORT + LABEL": [line for i in range(half)
                             for line in (f"TELEPORT l{i}", f"LABEL l{i}")] + ["NUKE"],
        "LOOP + ENDLOOP": [line for i in range(half)
                           for line in (f"LOOP l{i} (1 TIMES)", f"ENDLOOP l{i}")] + ["NUKE"],
    }


def instructions(tarnix, script, work):
    profile = os.path.join(work, "kind.callgrind")
    subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={profile}",
                    tarnix, script], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True)
    with open(profile) as f:
        for line in f:
            found = re.match(r"(?:summary|totals): (\d+)", line)
            if found:
                return int(found.group(1))
    sys.exit("no instruction total in " + profile)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("tarnix")
    parser.add_argument("--lines", type=int, default=100_000)
    parser.add_argument("--work", default=None)
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="tarnix-kinds-")
    os.makedirs(work, exist_ok=True)
    print("| script of | lines | instructions per line |")
    print("|---|---:|---:|")
    for name, lines in scripts(args.lines).items():
        path = os.path.join(work, "kind.tnx")
        with open(path, "w", newline="\n") as f:
            f.write("\n".join(lines) + "\n")
        total = instructions(args.tarnix, path, work)
        print(f"| {name} | {len(lines):,} | {total // len(lines)} |")


if __name__ == "__main__":
    main()
