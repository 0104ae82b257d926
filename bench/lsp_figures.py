#!/usr/bin/python3
"""The editor server's figures, as bench/README.md records them.

    bench/lsp_figures.py BUILD [--work DIR] [--runs N]

BUILD holds the programs (BUILD/tarnix, BUILD/lsp/tarnix-lsp). On the bench's 1M-line
parse workload, open in the server, it measures the wall clock from the first byte of
a didChange to the last byte of the publishDiagnostics of that version, median of N:
  - a one-line ranged edit that changes the value of a FORCE on a random line;
  - a ranged insert of a FIRELN line at a random place;
  - a whole-text change (each message encoded before its clock starts), beside tarnix
    FILE >/dev/null's wall time, least of 5;
  - the same whole-text change on the workload's first 100,000 lines;
and the server's peak resident memory over the session, didOpen included, beside the
document's size. Prints a Markdown table with each goal and whether it is met.
"""
import argparse
import json
import os
import random
import statistics
import subprocess
import sys
import time


sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lsp", "bench"))
import recheck  # noqa: E402

framed = recheck.framed


class session(recheck.session):
    """An initialized server, which tells one version's diagnostics from another's."""

    def __init__(self, server):
        super().__init__(server)
        self.send(framed({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {}}))
        self.receive()

    def published(self, version):
        while True:
            message = self.until("textDocument/publishDiagnostics")
            if message["params"].get("version") == version:
                return message


URI = "file:///bench/parse.tnx"


def change(version, changes):
    return framed({"jsonrpc": "2.0", "method": "textDocument/didChange",
                   "params": {"textDocument": {"uri": URI, "version": version},
                              "contentChanges": changes}})


def timed(editor, message, version):
    started = time.perf_counter()
    editor.send(message)
    editor.published(version)
    return (time.perf_counter() - started) * 1000


def measure_session(server, text, runs, rng):
    """Milliseconds of each kind of change, and the session's peak memory."""
    lines = text.split("\n")
    editor = session(server)
    editor.send(framed({"jsonrpc": "2.0", "method": "textDocument/didOpen",
                        "params": {"textDocument": {"uri": URI, "languageId": "tarnix",
                                                    "version": 1, "text": text}}}))
    editor.published(1)
    version = 1
    force_lines = [number for number, line in enumerate(lines) if line.startswith("FORCE ")]
    figures = {"force": [], "insert": [], "whole": []}
    for run in range(runs):
        number = rng.choice(force_lines)
        name = lines[number].split()[1]
        new_line = f"FORCE {name} = {run + 7}"
        version += 1
        figures["force"].append(timed(editor, change(version, [
            {"range": {"start": {"line": number, "character": 0},
                       "end": {"line": number, "character": len(lines[number])}},
             "text": new_line}]), version))
        lines[number] = new_line
        at = rng.randrange(len(lines) - 1)
        version += 1
        figures["insert"].append(timed(editor, change(version, [
            {"range": {"start": {"line": at, "character": 0}, "end": {"line": at, "character": 0}},
             "text": "FIRELN \"inserted\"\n"}]), version))
        lines.insert(at, "FIRELN \"inserted\"")
        # The FORCE lines after the inserted one moved down by one.
        force_lines = [number + 1 if number >= at else number for number in force_lines]
    for run in range(runs):
        version += 1
        message = change(version, [{"text": "\n".join(lines).replace("= 7", f"= {run + 8}", 1)}])
        figures["whole"].append(timed(editor, message, version))
    peak = editor.peak_resident_bytes()
    editor.close()
    return figures, peak


def whole_text_milliseconds(server, text, runs):
    editor = session(server)
    editor.send(framed({"jsonrpc": "2.0", "method": "textDocument/didOpen",
                        "params": {"textDocument": {"uri": URI, "languageId": "tarnix",
                                                    "version": 1, "text": text}}}))
    editor.published(1)
    times = []
    for run in range(runs):
        message = change(run + 2, [{"text": text.replace("= 7", f"= {run + 8}", 1)}])
        times.append(timed(editor, message, run + 2))
    editor.close()
    return statistics.median(times)


def tarnix_wall_milliseconds(tarnix, path):
    times = []
    for _ in range(6):
        started = time.perf_counter()
        with open(os.devnull, "wb") as sink:
            subprocess.run([tarnix, path], stdout=sink, stderr=sink)
        times.append((time.perf_counter() - started) * 1000)
    return min(times[1:])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--work", default="/tmp/tarnix-lsp-figures")
    parser.add_argument("--runs", type=int, default=20)
    arguments = parser.parse_args()
    here = os.path.dirname(os.path.abspath(__file__))
    os.makedirs(arguments.work, exist_ok=True)
    subprocess.run([sys.executable, os.path.join(here, "gen_workloads.py"), arguments.work,
                    "--only", "parse", "--size", "250000"], check=True)
    path = os.path.join(arguments.work, "parse.tnx")
    with open(path) as script:
        text = script.read()
    server = os.path.join(arguments.build, "lsp", "tarnix-lsp")
    tarnix = os.path.join(arguments.build, "tarnix")

    figures, peak = measure_session(server, text, arguments.runs, random.Random(27))
    tarnix_ms = tarnix_wall_milliseconds(tarnix, path)
    first_lines = "\n".join(text.split("\n")[:100_000]) + "\nNUKE\n"
    small_ms = whole_text_milliseconds(server, first_lines, arguments.runs)
    force_ms = statistics.median(figures["force"])
    insert_ms = statistics.median(figures["insert"])
    whole_ms = statistics.median(figures["whole"])
    size = len(text.encode())
    rows = [
        ("a one-line ranged edit of a FORCE's value", f"{force_ms:.1f} ms", "at most 10 ms",
         force_ms <= 10),
        ("a ranged insert of a FIRELN line", f"{insert_ms:.1f} ms", "at most 10 ms",
         insert_ms <= 10),
        ("a whole-text change", f"{whole_ms:.0f} ms, {whole_ms / tarnix_ms:.2f}x tarnix's "
         f"{tarnix_ms:.0f} ms", "at most 1.5x", whole_ms <= 1.5 * tarnix_ms),
        ("peak memory over the session", f"{peak / 2**20:.0f} MiB, {peak / size:.1f}x the "
         f"document's {size / 2**20:.1f} MiB", "at most 4x", peak <= 4 * size),
        ("a whole-text change of the first 100,000 lines", f"{small_ms:.1f} ms",
         "at most 10 ms", small_ms <= 10),
    ]
    print("| figure (median of %d) | measured | goal | met |" % arguments.runs)
    print("|---|---|---|---|")
    for name, measured, goal, met in rows:
        print(f"| {name} | {measured} | {goal} | {'yes' if met else 'no'} |")


if __name__ == "__main__":
    sys.exit(main())
