#!/usr/bin/env python3
"""How long tarnix-lsp takes from a didChange of a large script to the diagnostics it
publishes, and its peak resident memory beside the script's size. Runs the built
server as an editor would, through a pipe; the time of a change counts from the first
byte of its message to the last byte of the diagnostics.

    lsp/bench/recheck.py [--lines N]... [--runs R] [--ranged] [PATH-TO-TARNIX-LSP]

Without --lines it measures 100,000 and 1,000,000 lines. Each change sends the whole
text, or with --ranged only the edited line, as an editor sends a key typed.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time


def large_script(lines):
    """Every kind of line that costs the analysis something: comments, blank lines,
    declarations, assignments, guarded commands, prints, jumps and labels."""
    parts = ["SIMPLE counter\nDECIMAL ratio\nTEXT greeting\n"]
    written = 3
    block = 0
    while written + 10 <= lines - 1:
        parts.append(f"# block {block}\n\nENGAGE counter = counter + 1\n"
                     f"ENGAGE ratio = ratio + 0.5\nFORCE greeting = \"hello {block}\"\n"
                     f"CHECK (counter > 10) FIRELN counter\nCHECKFAIL FIRE greeting\n"
                     f"TELEPORT skip{block}\nFIRELN \"never printed\"\nLABEL skip{block}\n")
        written += 10
        block += 1
    parts.append("FIRE \"\"\n" * (lines - 1 - written))
    parts.append("NUKE\n")
    return "".join(parts)


def framed(message):
    body = json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n%s" % (len(body), body)


class session:
    def __init__(self, server):
        self.process = subprocess.Popen([server, "--stdio"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE)

    def send(self, data):
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def receive(self):
        length = None
        while True:
            line = self.process.stdout.readline()
            if line in (b"\r\n", b"\n"):
                break
            if line.lower().startswith(b"content-length:"):
                length = int(line.split(b":")[1])
        return json.loads(self.process.stdout.read(length))

    def until(self, method):
        while True:
            message = self.receive()
            if message.get("method") == method:
                return message

    def peak_resident_bytes(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
        return 0

    def close(self):
        self.send(framed({"jsonrpc": "2.0", "id": 2, "method": "shutdown"}))
        self.send(framed({"jsonrpc": "2.0", "method": "exit"}))
        self.process.wait(timeout=60)


def measure(server, lines, runs, ranged):
    script = large_script(lines)
    uri = "file:///bench/large.tnx"
    editor = session(server)
    editor.send(framed({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {}}))
    editor.receive()
    editor.send(framed({"jsonrpc": "2.0", "method": "textDocument/didOpen",
                        "params": {"textDocument": {"uri": uri, "languageId": "tarnix",
                                                    "version": 1, "text": script}}}))
    editor.until("textDocument/publishDiagnostics")
    milliseconds = []
    edited_line = next(number for number, line in enumerate(script.split("\n")) if "hello" in line)
    line_text = script.split("\n")[edited_line]
    for run in range(runs):
        # Each change edits one line, so every run checks a different text.
        if ranged:
            new_line = line_text.replace("hello", f"hallo{run}", 1)
            change = {"range": {"start": {"line": edited_line, "character": 0},
                                "end": {"line": edited_line, "character": len(line_text)}},
                      "text": new_line}
            line_text = new_line
        else:
            change = {"text": script.replace("hello", f"hallo{run}", 1)}
        message = framed({"jsonrpc": "2.0", "method": "textDocument/didChange",
                          "params": {"textDocument": {"uri": uri, "version": run + 2},
                                     "contentChanges": [change]}})
        start = time.perf_counter()
        editor.send(message)
        published = editor.until("textDocument/publishDiagnostics")
        milliseconds.append((time.perf_counter() - start) * 1000)
        assert published["params"]["version"] == run + 2
    peak = editor.peak_resident_bytes()
    editor.close()
    size = len(script.encode())
    kind = "a ranged" if ranged else "a whole-text"
    print(f"{lines} lines ({size / 2**20:.1f} MiB): re-check after {kind} didChange median "
          f"{statistics.median(milliseconds):.1f} ms, slowest {max(milliseconds):.1f} ms "
          f"over {runs} runs; peak resident {peak / 2**20:.0f} MiB, {peak / size:.1f} times "
          f"the script")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lines", type=int, action="append")
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--ranged", action="store_true")
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("server", nargs="?",
                        default=os.path.join(root, "build", "lsp", "tarnix-lsp"))
    arguments = parser.parse_args()
    for lines in arguments.lines or [100_000, 1_000_000]:
        measure(arguments.server, lines, arguments.runs, arguments.ranged)


if __name__ == "__main__":
    sys.exit(main())
