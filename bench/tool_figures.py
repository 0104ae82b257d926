#!/usr/bin/python3
"""The tools' figures beside tarnix's own, as bench/README.md records them.

    bench/tool_figures.py BUILD [--work DIR] [--runs N]

BUILD holds the programs (BUILD/tarnix, BUILD/check/tarnix-check, BUILD/dap/tarnix-dap).
On the bench's 1M-line parse workload it measures, side by side and least of N runs after
one warm-up:
  - tarnix-check's processor time (user + system) and peak memory against tarnix's;
  - tarnix-dap's launch to its first stop (stopOnEntry) against tarnix's wall time with
    its output to /dev/null;
  - tarnix-check on the near-name workload against the plain one with the same
    declarations (below 0.1 s both count as equal).
Prints a Markdown table with each goal and whether it is met.
"""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dap_launch  # noqa: E402


def run_measured(command):
    """Processor seconds, wall seconds and peak kilobytes of one run, output discarded."""
    started = time.perf_counter()
    with open(os.devnull, "wb") as sink:
        child = subprocess.Popen(command, stdout=sink, stderr=sink)
        _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - started
    if os.waitstatus_to_exitcode(status) not in (0, 1):
        raise RuntimeError(f"{command} ended with status {status}")
    return usage.ru_utime + usage.ru_stime, wall, usage.ru_maxrss


def least_of(runs, measure):
    measure()  # the warm-up
    results = [measure() for _ in range(runs)]
    return [min(values) for values in zip(*results)]


def workload(work, name, generator_arguments):
    path = os.path.join(work, name + ".tnx")
    if not os.path.exists(path):
        subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "gen_workloads.py"),
                        work, *generator_arguments], check=True, stdout=subprocess.DEVNULL)
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--work", default=None, help="where the workloads go")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    work = os.path.abspath(args.work or os.path.join(build, "bench-tools"))
    os.makedirs(work, exist_ok=True)
    tarnix = os.path.join(build, "tarnix")
    checker = os.path.join(build, "check", "tarnix-check")
    adapter = os.path.join(build, "dap", "tarnix-dap")

    parse = workload(work, "parse", ["--only", "parse", "--size", "250000"])
    rows = []

    # Side by side: each round runs both, so that a change of load falls on both alike.
    timings = {"tarnix": [], "check": []}
    for round_number in range(args.runs + 1):
        for name, command in (("tarnix", [tarnix, parse]), ("check", [checker, parse])):
            measured = run_measured(command)
            if round_number > 0:
                timings[name].append(measured)
    cli = [min(values) for values in zip(*timings["tarnix"])]
    check = [min(values) for values in zip(*timings["check"])]
    rows.append(("tarnix-check / tarnix, processor time", f"{check[0]:.3f} s / {cli[0]:.3f} s",
                 check[0] / cli[0], 1.3))
    rows.append(("tarnix-check / tarnix, peak memory", f"{check[2] / 1024:.1f} MB / "
                 f"{cli[2] / 1024:.1f} MB", check[2] / cli[2], 1.6))

    launches = [dap_launch.one_launch(adapter, parse) for _ in range(args.runs + 1)][1:]
    walls = [run_measured([tarnix, parse])[1] for _ in range(args.runs + 1)][1:]
    rows.append(("tarnix-dap launch to first stop / tarnix wall",
                 f"{min(launches) * 1000:.0f} ms / {min(walls) * 1000:.0f} ms",
                 min(launches) / min(walls), 1.3))

    near = workload(work, "near_names", ["--only", "near_names", "--size", "35000"])
    plain = workload(work, "plain_names", ["--only", "plain_names", "--size", "35000"])
    if os.path.exists(near) and os.path.exists(plain):
        near_time = least_of(args.runs, lambda: run_measured([checker, near]))[0]
        plain_time = least_of(args.runs, lambda: run_measured([checker, plain]))[0]
        ratio = 1.0 if near_time < 0.1 and plain_time < 0.1 else near_time / plain_time
        rows.append(("tarnix-check near names / plain names",
                     f"{near_time:.3f} s / {plain_time:.3f} s", ratio, 2.0))
    else:
        print(f"(no near_names.tnx and plain_names.tnx in {work}: that figure is left out)",
              file=sys.stderr)

    print("| figure | measured | ratio | goal | |")
    print("|---|---|---|---|---|")
    for name, measured, ratio, goal in rows:
        print(f"| {name} | {measured} | {ratio:.2f} | ≤ {goal} | {'met' if ratio <= goal else 'missed'} |")


if __name__ == "__main__":
    main()
