#!/usr/bin/env python3
"""Write the benchmark workloads: one tarnix script per workload, a Lua and a
Python program doing the same work, and the bytes each of them must print.

    gen_workloads.py OUT_DIR [--scale DIVISOR]
    gen_workloads.py OUT_DIR --only WORKLOAD --size N

For every workload W the folder gets W.tnx, W.lua, W.py and W.expected. The
expected file holds what the program itself prints (for tarnix without the
banner before the run and the dashes after it); check_output.py compares
against it. --scale divides every size, for a quick trial of the harness.
--only writes one workload (parse, runfire, run, checks, fire_short, decimals or texts) of the
given size (blocks, loop passes or lines) as WORKLOAD.*, for a profile on a
smaller input.
"""

import argparse
import json
import os
import sys

# Lua (LuaJIT in particular) allows at most 65,536 constants per function, so
# the long straight-line peers are cut into functions of this many blocks.
BLOCKS_PER_FUNCTION = 5000


def chunks(count):
    """Yield (first, end) ranges of at most BLOCKS_PER_FUNCTION blocks."""
    for first in range(0, count, BLOCKS_PER_FUNCTION):
        yield first, min(first + BLOCKS_PER_FUNCTION, count)


def write(path, parts):
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("".join(parts))


def write_workload(base, tnx, lua, py, expected):
    write(base + ".tnx", tnx)
    write(base + ".lua", lua)
    write(base + ".py", py)
    write(base + ".expected", expected)


def parse_workload(blocks):
    """Declare, assign, compute and print one variable per block."""
    tnx, expected = [], []
    for n in range(blocks):
        v = f"v{n}"
        tnx.append(f"SIMPLE {v}\nFORCE {v} = {n}\nENGAGE {v} = {v} + 7\nFIRE {v}\n")
        expected.append(str(n + 7))
    tnx.append("FIRELN\nNUKE\n")
    expected.append("\n")

    lua = [f"-- {blocks} blocks in functions of at most {BLOCKS_PER_FUNCTION}\n"]
    py = ["import sys\n", "w = sys.stdout.write\n"]
    for part, (first, end) in enumerate(chunks(blocks)):
        lua.append(f"function part_{part}()\n")
        py.append(f"def part_{part}():\n")
        py.append("    global " + ", ".join(f"v{n}" for n in range(first, end)) + "\n")
        for n in range(first, end):
            v = f"v{n}"
            lua.append(f"{v} = 0\n{v} = {n}\n{v} = {v} + 7\nio.write({v})\n")
            py.append(f"    {v} = 0\n    {v} = {n}\n    {v} = {v} + 7\n    w(str({v}))\n")
        lua.append(f"end\npart_{part}()\n")
        py.append(f"part_{part}()\n")
    lua.append('io.write("\\n")\n')
    py.append('w("\\n")\n')
    return tnx, lua, py, expected


def decimal_workload(blocks):
    """parse's blocks on DECIMAL variables: number reading and %g rendering."""
    tnx, expected = [], []
    for n in range(blocks):
        d = f"d{n}"
        tnx.append(f"DECIMAL {d}\nFORCE {d} = {n}.25\nENGAGE {d} = {d} * 1.5\nFIRE {d}\n")
        expected.append("%g" % ((n + 0.25) * 1.5))
    tnx.append("FIRELN\nNUKE\n")
    expected.append("\n")

    lua = [f"-- {blocks} blocks in functions of at most {BLOCKS_PER_FUNCTION}\n",
           "local format = string.format\n"]
    py = ["import sys\n", "w = sys.stdout.write\n"]
    for part, (first, end) in enumerate(chunks(blocks)):
        lua.append(f"function part_{part}()\n")
        py.append(f"def part_{part}():\n")
        py.append("    global " + ", ".join(f"d{n}" for n in range(first, end)) + "\n")
        for n in range(first, end):
            d = f"d{n}"
            lua.append(f'{d} = 0.0\n{d} = {n}.25\n{d} = {d} * 1.5\nio.write(format("%g", {d}))\n')
            py.append(f'    {d} = 0.0\n    {d} = {n}.25\n    {d} = {d} * 1.5\n    w("%g" % {d})\n')
        lua.append(f"end\npart_{part}()\n")
        py.append(f"part_{part}()\n")
    lua.append('io.write("\\n")\n')
    py.append('w("\\n")\n')
    return tnx, lua, py, expected


def text_workload(blocks):
    """TEXT variables assigned, compared and printed: quoted texts and text conditions."""
    tnx, expected = [], []
    for n in range(blocks):
        t = f"t{n}"
        tnx.append(f'TEXT {t}\nFORCE {t} = "text {n};"\nCHECK ({t} == "text {n};") FIRE {t}\n')
        expected.append(f"text {n};")
    tnx.append("FIRELN\nNUKE\n")
    expected.append("\n")

    lua = [f"-- {blocks} blocks in functions of at most {BLOCKS_PER_FUNCTION}\n"]
    py = ["import sys\n", "w = sys.stdout.write\n"]
    for part, (first, end) in enumerate(chunks(blocks)):
        lua.append(f"function part_{part}()\n")
        py.append(f"def part_{part}():\n")
        py.append("    global " + ", ".join(f"t{n}" for n in range(first, end)) + "\n")
        for n in range(first, end):
            t = f"t{n}"
            lua.append(f'{t} = ""\n{t} = "text {n};"\nif {t} == "text {n};" then io.write({t}) end\n')
            py.append(f'    {t} = ""\n    {t} = "text {n};"\n    if {t} == "text {n};":\n'
                      f'        w({t})\n')
        lua.append(f"end\npart_{part}()\n")
        py.append(f"part_{part}()\n")
    lua.append('io.write("\\n")\n')
    py.append('w("\\n")\n')
    return tnx, lua, py, expected


def loop_workload(passes, newline):
    """One counted loop whose body prints "tick" (and an end of line)."""
    command = "FIRELN" if newline else "FIRE"
    tnx = [f"LOOP spin ({passes} TIMES)\n", f'{command} "tick"\n', "ENDLOOP spin\n", "NUKE\n"]
    if newline:
        # tarnix flushes after every FIRELN, so the peers flush every line too.
        lua = [f"for i = 1, {passes} do\n", '  io.write("tick\\n")\n',
               "  io.stdout:flush()\n", "end\n"]
        py = ["import sys\n", "w = sys.stdout.write\n", "flush = sys.stdout.flush\n",
              f"for _ in range({passes}):\n", '    w("tick\\n")\n', "    flush()\n"]
        expected = ["tick\n" * passes]
    else:
        lua = [f"for i = 1, {passes} do\n", '  io.write("tick")\n', "end\n"]
        py = ["import sys\n", "w = sys.stdout.write\n",
              f"for _ in range({passes}):\n", '    w("tick")\n']
        expected = ["tick" * passes]
    return tnx, lua, py, expected


def checks_workload(blocks):
    """Declare a variable and print "y" when it is below 1, once per block."""
    tnx = []
    for n in range(blocks):
        tnx.append(f'SIMPLE a{n}\nCHECK (a{n} < 1) FIRE "y"\n')
    tnx.append("NUKE\n")
    # Every a<n> is 0, so every condition holds.
    expected = ["y" * blocks]

    lua = [f"-- {blocks} blocks in functions of at most {BLOCKS_PER_FUNCTION}\n"]
    py = ["import sys\n", "w = sys.stdout.write\n"]
    for part, (first, end) in enumerate(chunks(blocks)):
        lua.append(f"function part_{part}()\n")
        py.append(f"def part_{part}():\n")
        py.append("    global " + ", ".join(f"a{n}" for n in range(first, end)) + "\n")
        for n in range(first, end):
            lua.append(f'a{n} = 0\nif a{n} < 1 then io.write("y") end\n')
            py.append(f'    a{n} = 0\n    if a{n} < 1:\n        w("y")\n')
        lua.append(f"end\npart_{part}()\n")
        py.append(f"part_{part}()\n")
    return tnx, lua, py, expected


def short_fire_workload(lines):
    """A million short FIRE lines: the program's size beside its script's."""
    tnx = ['FIRE "x"\n'] * lines + ["NUKE\n"]
    lua = [f"-- {lines} writes in functions of at most {BLOCKS_PER_FUNCTION}\n"]
    py = ["import sys\n", "w = sys.stdout.write\n"]
    for part, (first, end) in enumerate(chunks(lines)):
        lua.append(f"function part_{part}()\n" + 'io.write("x")\n' * (end - first) + "end\n")
        lua.append(f"part_{part}()\n")
        py.append(f"def part_{part}():\n" + '    w("x")\n' * (end - first))
        py.append(f"part_{part}()\n")
    return tnx, lua, py, ["x" * lines]


def startup_workload():
    """One printed line: what starting the program costs."""
    return ['FIRELN "hi"\n', "NUKE\n"], ['print("hi")\n'], ['print("hi")\n'], ["hi\n"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out_dir")
    parser.add_argument("--scale", type=int, default=1,
                        help="divide every workload size by this number")
    parser.add_argument("--only", choices=["parse", "runfire", "run", "checks", "fire_short",
                                           "decimals", "texts"],
                        help="write only this workload, of --size blocks or passes")
    parser.add_argument("--size", type=int, help="the size for --only")
    args = parser.parse_args()
    if args.scale < 1:
        sys.exit("--scale must be at least 1")
    os.makedirs(args.out_dir, exist_ok=True)

    if args.only:
        if args.size is None or args.size < 1:
            sys.exit("--only needs a --size of at least 1")
        make = {
            "parse": lambda n: parse_workload(n),
            "runfire": lambda n: loop_workload(n, newline=False),
            "run": lambda n: loop_workload(n, newline=True),
            "checks": lambda n: checks_workload(n),
            "fire_short": lambda n: short_fire_workload(n),
            "decimals": lambda n: decimal_workload(n),
            "texts": lambda n: text_workload(n),
        }[args.only]
        write_workload(os.path.join(args.out_dir, args.only), *make(args.size))
        return

    s = args.scale
    parse_blocks = 250_000 // s
    loop_passes = 5_000_000 // s
    checks_small, checks_large = 100_000 // s, 200_000 // s
    short_fires = 1_000_000 // s
    workloads = {
        "parse": parse_workload(parse_blocks),
        "decimals": decimal_workload(parse_blocks),
        "texts": text_workload(parse_blocks),
        "runfire": loop_workload(loop_passes, newline=False),
        "run": loop_workload(loop_passes, newline=True),
        "checks_small": checks_workload(checks_small),
        "checks_large": checks_workload(checks_large),
        "fire_short": short_fire_workload(short_fires),
        "startup": startup_workload(),
    }
    for name, parts in workloads.items():
        write_workload(os.path.join(args.out_dir, name), *parts)
    # Eight times parse, for tarnix alone: the peers add nothing to how tarnix scales.
    tnx, _, _, expected = parse_workload(8 * parse_blocks)
    write(os.path.join(args.out_dir, "parse8.tnx"), tnx)
    write(os.path.join(args.out_dir, "parse8.expected"), expected)

    # Sizes for the report and the count for the write(2) floor program.
    sizes = {
        "parse_blocks": parse_blocks,
        "loop_passes": loop_passes,
        "checks_small_blocks": checks_small,
        "checks_large_blocks": checks_large,
        "short_fire_lines": short_fires,
        "scale": s,
    }
    with open(os.path.join(args.out_dir, "sizes.json"), "w") as f:
        json.dump(sizes, f, indent=1)


if __name__ == "__main__":
    main()
