#!/usr/bin/env python3
"""tarnix-lsp's command line: what a person typing it sees, and what an editor passes.

    command_line_test.py PATH-TO-TARNIX-LSP
"""
import os
import pty
import subprocess
import sys

server = sys.argv[1]
usage = b"usage: tarnix-lsp [--stdio | --version | --help]"
failures = []


def run(arguments, stdin):
    return subprocess.run([server, *arguments], stdin=stdin, capture_output=True, timeout=10)


def expect(name, result, status, stdout_start, stderr_start):
    if (result.returncode != status or not result.stdout.startswith(stdout_start)
            or not result.stderr.startswith(stderr_start)
            or (stderr_start and result.stderr.count(b"\n") != 1)):
        failures.append(f"{name}: status {result.returncode}, "
                        f"stdout {result.stdout[:80]!r}, stderr {result.stderr[:120]!r}")


# An exit notification after a shutdown ends a session with status 0.
session = b"".join(
    b"Content-Length: %d\r\n\r\n%s" % (len(body), body)
    for body in (b'{"jsonrpc":"2.0","id":1,"method":"initialize","params":{}}',
                 b'{"jsonrpc":"2.0","id":2,"method":"shutdown"}',
                 b'{"jsonrpc":"2.0","method":"exit"}'))
for arguments in ([], ["--stdio"]):
    result = subprocess.run([server, *arguments], input=session, capture_output=True, timeout=10)
    expect(f"{arguments} on a pipe", result, 0, b"Content-Length: ", b"")

expect("--version", run(["--version"], subprocess.DEVNULL), 0, b"tarnix-lsp ", b"")
expect("--help", run(["--help"], subprocess.DEVNULL), 0, usage, b"")
for arguments in (["-h"], ["--stdio", "extra"], ["--bogus"]):
    expect(" ".join(arguments), run(arguments, subprocess.DEVNULL), 2, b"", usage)

# At a terminal the server would wait for protocol input that never comes.
controller, terminal = pty.openpty()
try:
    for arguments in ([], ["--stdio"]):
        expect(f"{arguments} at a terminal", run(arguments, terminal), 2, b"", usage)
finally:
    os.close(controller)
    os.close(terminal)

for failure in failures:
    print(failure, file=sys.stderr)
sys.exit(1 if failures else 0)
