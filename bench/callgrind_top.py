#!/usr/bin/env python3
"""The costliest functions of a callgrind profile, one line per function.

    callgrind_top.py PROFILE [--inclusive] [--count N]

callgrind_annotate lists the code inlined from a header as a function of its
own for every header. For self cost this sums those parts per function, so that
a function shows its whole cost once; for inclusive cost the parts overlap (each
counts the calls made from it), so the largest part is shown. The standard
library's type names are shortened.
"""

import argparse
import re
import subprocess
import sys
from collections import defaultdict

SHORTER = [
    ("std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >",
     "std::string"),
    ("std::basic_string_view<char, std::char_traits<char> >", "std::string_view"),
    ("std::char_traits<char>", "traits"),
]
MAPS = ("std::map<", "std::unordered_map<", "tarnix::name_table<")

LINE = re.compile(r"^\s*([\d,]+)\s+\(\s*[\d.]+%\)\s+(.*?)(?:\s+\[(.*)\])?$")


def shorten_maps(name):
    """A map type with its template arguments becomes variable_table or name_table."""
    out, i = [], 0
    while True:
        starts = [j for j in (name.find(m, i) for m in MAPS) if j >= 0]
        if not starts:
            return "".join(out) + name[i:]
        j = min(starts)
        depth, k = 0, name.index("<", j)
        while k < len(name):
            depth += {"<": 1, ">": -1}.get(name[k], 0)
            if depth == 0:
                break
            k += 1
        arguments = name[j:k + 1]
        out.append(name[i:j])
        out.append("variable_table" if "tarnix::variable" in arguments else "name_table")
        i = k + 1


def shorten(name):
    for long, short in SHORTER:
        name = name.replace(long, short)
    return shorten_maps(name)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("profile")
    parser.add_argument("--inclusive", action="store_true")
    parser.add_argument("--count", type=int, default=20)
    args = parser.parse_args()

    annotate = subprocess.run(
        ["callgrind_annotate", f"--inclusive={'yes' if args.inclusive else 'no'}",
         "--threshold=100", "--auto=no", args.profile],
        capture_output=True, text=True, check=True).stdout
    total = 0
    costs = defaultdict(int)
    listing = False
    for line in annotate.splitlines():
        if line.rstrip().endswith("PROGRAM TOTALS"):
            total = int(line.split()[0].replace(",", ""))
            continue
        if "file:function" in line:
            listing = True
            continue
        if listing and line.startswith("-----") and costs:
            break  # the end of the function listing
        match = LINE.match(line) if listing else None
        if not match:
            continue
        cost = int(match.group(1).replace(",", ""))
        where = match.group(2)
        # "file:function": the function starts after the first colon that ends a path.
        function = where.split(":", 1)[1] if ":" in where and not where.startswith(":") else where
        library = (match.group(3) or "").rsplit("/", 1)[-1]
        if library and not library.startswith("tarnix"):
            function += f"  [{library}]"
        key = shorten(function)
        costs[key] = max(costs[key], cost) if args.inclusive else costs[key] + cost
    if not total:
        sys.exit("callgrind_top.py: no program total in the profile")
    ranked = sorted(costs.items(), key=lambda item: -item[1])[:args.count]
    for function, cost in ranked:
        print(f"{cost:>14,} {100 * cost / total:5.1f}%  {function}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
