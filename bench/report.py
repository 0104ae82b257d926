#!/usr/bin/env python3
"""Print the benchmark table and the goal checks from a work folder of run.sh.

    report.py WORK_DIR [--tarnix PATH]

Reads sizes.json, status.tsv (output check and peak memory of every command),
the hyperfine exports WORKLOAD.roundN.json and the script files, and prints
Markdown: the machine, one table of medians, ratios and peak memory, and the
goals. A command's median and standard deviation are taken over its runs in all
rounds together.
"""

import argparse
import csv
import glob
import json
import os
import platform
import statistics
import subprocess
import sys
from datetime import datetime, timezone

MIB = 1024 * 1024

# Goals, as ratios of medians measured in one run.
PARSE_MAX = 0.14         # tarnix / luajit on parse
FLOOR_MAX = 1.10         # tarnix / the parse floor program, on parse and on checks
SCALING_MAX = 8.8        # tarnix on eight times parse / on parse
SCALING_MEMORY_MAX = 2.4  # tarnix peak RSS / script size on eight times parse
RUNFIRE_MAX = 0.6        # tarnix / luajit on runfire
RUN_MAX = 1.10           # tarnix / write floor on run
CHECKS_MAX = 0.14        # tarnix / luajit on the larger checks workload
CHECKS_GROWTH_MAX = 2.3  # tarnix time on twice the blocks / tarnix time
MEMORY_MAX = 2.5         # tarnix peak RSS / script size on parse
SHORT_FIRE_MEMORY_MAX = 3.0  # tarnix peak RSS / script size on a million FIRE "x" lines
STARTUP_MAX = 0.8        # tarnix / lua5.4 printing one line
WASM_MAX = 1.8           # the WebAssembly module's parse / tarnix's, under Node

SCRIPT_SUFFIX = {"tarnix": ".tnx", "luajit": ".lua", "lua5.4": ".lua", "python3": ".py"}


def first_line(argv):
    try:
        done = subprocess.run(argv, capture_output=True, text=True, timeout=10)
    except (OSError, subprocess.TimeoutExpired):
        return "not found"
    text = (done.stdout or done.stderr).strip()
    return text.splitlines()[0] if text else "unknown"


def machine(tarnix):
    cpu = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    mem_kb = 0
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemTotal:"):
                mem_kb = int(line.split()[1])
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    commit = first_line(["git", "-C", repo, "log", "-1", "--format=%h %cs"])
    changed = subprocess.run(["git", "-C", repo, "status", "--porcelain", "--", "src"],
                             capture_output=True, text=True).stdout.strip()
    if changed:
        commit += ", with uncommitted changes in src/"
    return [
        ("date", datetime.now(timezone.utc).strftime("%Y-%m-%d %H:%M UTC")),
        ("processors (nproc)", str(len(os.sched_getaffinity(0)))),
        ("CPU", cpu),
        ("memory", f"{mem_kb / 1024 / 1024:.1f} GiB"),
        ("kernel", f"{platform.system()} {platform.release()}"),
        ("tarnix", tarnix or "unknown"),
        ("repository", f"commit {commit}"),
        ("luajit", first_line(["luajit", "-v"])),
        ("lua5.4", first_line(["lua5.4", "-v"])),
        ("python3", first_line(["/usr/bin/python3", "--version"])),
        ("hyperfine", first_line(["hyperfine", "--version"])),
        ("cc", first_line(["cc", "--version"])),
    ]


def thousands(n):
    return f"{n // 1000}k" if n % 1000 == 0 else str(n)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("work")
    parser.add_argument("--tarnix", help="the tarnix binary that was measured")
    args = parser.parse_args()
    work = args.work

    with open(os.path.join(work, "sizes.json")) as f:
        sizes = json.load(f)
    status, rss_kb = {}, {}
    with open(os.path.join(work, "status.tsv"), newline="") as f:
        for row in csv.DictReader(f, delimiter="\t"):
            key = (row["workload"], row["command"])
            status[key] = row["status"]
            rss_kb[key] = int(row["max_rss_kb"] or 0)

    workloads = [
        ("parse", f"parse ({thousands(sizes['parse_blocks'])} blocks)"),
        ("parse8", f"parse ({thousands(8 * sizes['parse_blocks'])} blocks)"),
        ("decimals", f"decimals ({thousands(sizes['parse_blocks'])} blocks)"),
        ("texts", f"texts ({thousands(sizes['parse_blocks'])} blocks)"),
        ("runfire", f"runfire ({thousands(sizes['loop_passes'])} passes)"),
        ("run", f"run ({thousands(sizes['loop_passes'])} passes)"),
        ("checks_small", f"checks ({thousands(sizes['checks_small_blocks'])} blocks)"),
        ("checks_large", f"checks ({thousands(sizes['checks_large_blocks'])} blocks)"),
        ("fire_short", f"short FIRE ({thousands(sizes['short_fire_lines'])} lines)"),
        ("startup", "start-up (one line)"),
    ]
    # The runs of one command in every round's hyperfine export, pooled.
    times = {}
    for w, _ in workloads:
        for path in sorted(glob.glob(os.path.join(work, w + ".round*.json"))):
            with open(path) as f:
                for result in json.load(f)["results"]:
                    times.setdefault((w, result["command"]), []).extend(result["times"])
    medians = {key: statistics.median(values) for key, values in times.items()}
    runs = {key: (len(values), statistics.stdev(values) if len(values) > 1 else 0.0)
            for key, values in times.items()}

    def script_size(w, command):
        suffix = SCRIPT_SUFFIX.get(command)
        return os.path.getsize(os.path.join(work, w + suffix)) if suffix else None

    def ratio(a, b):
        return medians[a] / medians[b] if a in medians and b in medians else None

    print("# tarnix benchmark results")
    if sizes.get("scale", 1) != 1:
        print(f"\n**Quick run: every size divided by {sizes['scale']}; the goals below "
              "are only indicative.**")
    print()
    for name, value in machine(args.tarnix):
        print(f"- {name}: {value}")
    print()
    print("Median wall-clock seconds over the hyperfine runs of all rounds (standard "
          "output to /dev/null); ratio of medians to luajit, for `run` to the write(2) "
          "floor; peak resident memory from GNU time; on parse and short FIRE also peak "
          "memory / the program's own script size.")
    print()
    header = ["workload", "command", "median s", "σ s", "runs", "ratio",
              "peak RSS MiB", "RSS / script"]
    table = []
    for w, title in workloads:
        base = "write floor" if w == "run" else "luajit"
        commands = [c for (cw, c) in status if cw == w]
        for c in commands:
            key = (w, c)
            if status[key] != "ok":
                table.append([title, c, f"FAILED: {status[key]}", "", "", "", "", ""])
                continue
            if key not in medians:
                table.append([title, c, "not timed", "", "", "", "", ""])
                continue
            n, sigma = runs[key]
            r = ratio(key, (w, base))
            rss = rss_kb[key] * 1024
            per_script = ""
            size = script_size(w, c)
            if w in ("parse", "parse8", "fire_short") and size:
                per_script = f"{rss / size:.2f}"
            digits = 5 if medians[key] < 0.01 else 3  # a start-up takes about a millisecond
            table.append([title, c, f"{medians[key]:.{digits}f}", f"{sigma:.{digits}f}", str(n),
                          f"{r:.3f}" if r is not None else "", f"{rss / MIB:.1f}",
                          per_script])
    print("| " + " | ".join(header) + " |")
    print("|" + "|".join("---" for _ in header) + "|")
    for row in table:
        print("| " + " | ".join(row) + " |")

    # The module's runs under Node: a first run and a median per round, in milliseconds.
    wasm = None
    wasm_path = os.path.join(work, "wasm.txt")
    if os.path.exists(wasm_path):
        with open(wasm_path) as f:
            rounds = [line.split() for line in f if line.strip()]
        firsts = [float(r[0]) / 1000 for r in rounds]
        medians_of_rounds = [float(r[1]) / 1000 for r in rounds]
        wasm = statistics.median(medians_of_rounds)
        print()
        print("The playground's WebAssembly module on parse, in process under Node (instantiated "
              "once, the script's bytes handed over and run 7 times a round): median "
              f"{wasm:.3f} s over {len(rounds)} rounds (round medians "
              + ", ".join(f"{m:.3f}" for m in medians_of_rounds)
              + "), first runs, which grow its memory, "
              + ", ".join(f"{m:.3f}" for m in firsts) + " s.")

    # Goals.
    def goal(name, value, limit, what):
        if value is None:
            print(f"- FAIL {name}: no measurement ({what})")
            return False
        verdict = "PASS" if value <= limit else "FAIL"
        print(f"- {verdict} {name}: {value:.3f} (goal ≤ {limit}; {what})")
        return verdict == "PASS"

    def memory_per_script(w):
        if status.get((w, "tarnix")) != "ok":
            return None
        return rss_kb[(w, "tarnix")] * 1024 / os.path.getsize(os.path.join(work, w + ".tnx"))

    parse_size = os.path.getsize(os.path.join(work, "parse.tnx"))
    small, large = sizes["checks_small_blocks"], sizes["checks_large_blocks"]
    print()
    print("## Goals")
    print()
    results = [
        goal("parse", ratio(("parse", "tarnix"), ("parse", "luajit")), PARSE_MAX,
             "tarnix / luajit"),
        goal("parse beside its floor", ratio(("parse", "tarnix"), ("parse", "parse floor")),
             FLOOR_MAX, "tarnix / parse_floor.c"),
        goal("scaling", ratio(("parse8", "tarnix"), ("parse", "tarnix")), SCALING_MAX,
             "tarnix on eight times parse / on parse"),
        goal("memory on eight times parse", memory_per_script("parse8"), SCALING_MEMORY_MAX,
             "tarnix peak RSS / script size"),
        goal("runfire", ratio(("runfire", "tarnix"), ("runfire", "luajit")), RUNFIRE_MAX,
             "tarnix / luajit"),
        goal("run", ratio(("run", "tarnix"), ("run", "write floor")), RUN_MAX,
             "tarnix / write(2) floor"),
        goal(f"checks {thousands(large)}",
             ratio(("checks_large", "tarnix"), ("checks_large", "luajit")), CHECKS_MAX,
             "tarnix / luajit"),
        goal(f"checks {thousands(large)} beside its floor",
             ratio(("checks_large", "tarnix"), ("checks_large", "parse floor")), FLOOR_MAX,
             "tarnix / parse_floor.c"),
        goal("checks growth",
             ratio(("checks_large", "tarnix"), ("checks_small", "tarnix")),
             CHECKS_GROWTH_MAX,
             f"tarnix on {thousands(large)} blocks / on {thousands(small)} blocks"),
        goal("memory", memory_per_script("parse"), MEMORY_MAX,
             f"tarnix peak RSS / parse script of {parse_size / MIB:.1f} MiB"),
        goal("memory on short FIRE lines", memory_per_script("fire_short"),
             SHORT_FIRE_MEMORY_MAX, "tarnix peak RSS / script size"),
        goal("start-up", ratio(("startup", "tarnix"), ("startup", "lua5.4")), STARTUP_MAX,
             "tarnix / lua5.4, one printed line"),
        goal("WebAssembly parse",
             wasm / medians[("parse", "tarnix")] if wasm and ("parse", "tarnix") in medians
             else None, WASM_MAX, "the module's median run / tarnix's, whole process"),
    ]
    print()
    print(f"{sum(results)} of {len(results)} goals pass.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
