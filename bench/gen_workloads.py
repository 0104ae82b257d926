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
smaller input; near_names and plain_names, of --size declarations, are scripts
for tarnix-check alone (NAME.tnx).

Beside them, for tarnix-check alone: near_names.tnx (35,000 declarations, then an
ENGAGE whose operand is 166,000 tokens of an undeclared name) and its twin
plain_names.tnx (the same declarations, then one FIRELN of a 500 KB text); the
checker's time on the first must stay within twice its time on the second.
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


def peers_in_functions(blocks, prefix, lua_block, py_block, lua_head=""):
    """The Lua and Python peers of a workload of blocks: each block's statements
    (lua_block(n), py_block(n), on global variables named prefix + n) in functions
    of at most BLOCKS_PER_FUNCTION blocks, called in turn."""
    lua = [f"-- {blocks} blocks in functions of at most {BLOCKS_PER_FUNCTION}\n" + lua_head]
    py = ["import sys\n", "w = sys.stdout.write\n"]
    for part, (first, end) in enumerate(chunks(blocks)):
        lua.append(f"function part_{part}()\n")
        py.append(f"def part_{part}():\n")
        py.append("    global " + ", ".join(f"{prefix}{n}" for n in range(first, end)) + "\n")
        for n in range(first, end):
            lua.append(lua_block(n))
            py.append(py_block(n))
        lua.append(f"end\npart_{part}()\n")
        py.append(f"part_{part}()\n")
    return lua, py


def printing_workload(blocks, prefix, tnx_block, lua_block, py_block, printed, lua_head=""):
    """Blocks that each print `printed(n)`, then a FIRELN: the parse's shape."""
    tnx = [tnx_block(n) for n in range(blocks)] + ["FIRELN\nNUKE\n"]
    expected = [printed(n) for n in range(blocks)] + ["\n"]
    lua, py = peers_in_functions(blocks, prefix, lua_block, py_block, lua_head)
    lua.append('io.write("\\n")\n')
    py.append('w("\\n")\n')
    return tnx, lua, py, expected


def parse_workload(blocks):
    """Declare, assign, compute and print one variable per block."""
    return printing_workload(
        blocks, "v",
        lambda n: f"SIMPLE v{n}\nFORCE v{n} = {n}\nENGAGE v{n} = v{n} + 7\nFIRE v{n}\n",
        lambda n: f"v{n} = 0\nv{n} = {n}\nv{n} = v{n} + 7\nio.write(v{n})\n",
        lambda n: f"    v{n} = 0\n    v{n} = {n}\n    v{n} = v{n} + 7\n    w(str(v{n}))\n",
        lambda n: str(n + 7))


def decimal_workload(blocks):
    """parse's blocks on DECIMAL variables: number reading and %g rendering."""
    return printing_workload(
        blocks, "d",
        lambda n: f"DECIMAL d{n}\nFORCE d{n} = {n}.25\nENGAGE d{n} = d{n} * 1.5\nFIRE d{n}\n",
        lambda n: f'd{n} = 0.0\nd{n} = {n}.25\nd{n} = d{n} * 1.5\nio.write(format("%g", d{n}))\n',
        lambda n: f'    d{n} = 0.0\n    d{n} = {n}.25\n    d{n} = d{n} * 1.5\n    w("%g" % d{n})\n',
        lambda n: "%g" % ((n + 0.25) * 1.5),
        lua_head="local format = string.format\n")


def text_workload(blocks):
    """TEXT variables assigned, compared and printed: quoted texts and text conditions."""
    return printing_workload(
        blocks, "t",
        lambda n: f'TEXT t{n}\nFORCE t{n} = "text {n};"\nCHECK (t{n} == "text {n};") FIRE t{n}\n',
        lambda n: f't{n} = ""\nt{n} = "text {n};"\nif t{n} == "text {n};" then io.write(t{n}) end\n',
        lambda n: f'    t{n} = ""\n    t{n} = "text {n};"\n    if t{n} == "text {n};":\n'
                  f'        w(t{n})\n',
        lambda n: f"text {n};")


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
    tnx = [f'SIMPLE a{n}\nCHECK (a{n} < 1) FIRE "y"\n' for n in range(blocks)] + ["NUKE\n"]
    # Every a<n> is 0, so every condition holds.
    lua, py = peers_in_functions(
        blocks, "a",
        lambda n: f'a{n} = 0\nif a{n} < 1 then io.write("y") end\n',
        lambda n: f'    a{n} = 0\n    if a{n} < 1:\n        w("y")\n')
    return tnx, lua, py, ["y" * blocks]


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


def near_names_script(declarations, tokens):
    """For tarnix-check: many declarations, then an ENGAGE whose right operand is one long
    run of an undeclared name. The error is about its left operand, and the notes on it
    must cost what the declarations cost, not their number times the line's tokens."""
    tnx = [f"SIMPLE v{n}\n" for n in range(declarations)]
    tnx.append("ENGAGE v0 = " + "+".join(["zz"] * tokens) + "\n")
    tnx.append("NUKE\n")
    return tnx


def plain_names_script(declarations, text_bytes):
    """near_names's twin without the error: the same declarations, then one FIRELN of a
    long text."""
    tnx = [f"SIMPLE v{n}\n" for n in range(declarations)]
    tnx.append('FIRELN "' + "x" * text_bytes + '"\n')
    tnx.append("NUKE\n")
    return tnx


def startup_workload():
    """One printed line: what starting the program costs."""
    return ['FIRELN "hi"\n', "NUKE\n"], ['print("hi")\n'], ['print("hi")\n'], ["hi\n"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out_dir")
    parser.add_argument("--scale", type=int, default=1,
                        help="divide every workload size by this number")
    parser.add_argument("--only", choices=["parse", "runfire", "run", "checks", "fire_short",
                                           "decimals", "texts", "near_names",
                                           "plain_names"],
                        help="write only this workload, of --size blocks or passes")
    parser.add_argument("--size", type=int, help="the size for --only")
    args = parser.parse_args()
    if args.scale < 1:
        sys.exit("--scale must be at least 1")
    os.makedirs(args.out_dir, exist_ok=True)

    if args.only:
        if args.size is None or args.size < 1:
            sys.exit("--only needs a --size of at least 1")
        # The checker's two scripts keep the proportions of the full ones.
        checker_scripts = {
            "near_names": lambda n: near_names_script(n, n * 166 // 35),
            "plain_names": lambda n: plain_names_script(n, n * 100 // 7),
        }
        if args.only in checker_scripts:
            write(os.path.join(args.out_dir, args.only + ".tnx"),
                  checker_scripts[args.only](args.size))
            return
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
    # For tarnix-check alone.
    near_declarations = 35_000 // s
    write(os.path.join(args.out_dir, "near_names.tnx"),
          near_names_script(near_declarations, 166_000 // s))
    write(os.path.join(args.out_dir, "plain_names.tnx"),
          plain_names_script(near_declarations, 500_000 // s))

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
