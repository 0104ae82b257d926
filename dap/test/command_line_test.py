#!/usr/bin/env python3
"""tarnix-dap's command line: what a person typing it sees, and what a client passes.

    command_line_test.py PATH-TO-TARNIX-DAP
"""
import os
import pty
import subprocess
import sys

adapter = sys.argv[1]
usage = b"usage: tarnix-dap [--version | --help]"
failures = []


def run(arguments, stdin):
    return subprocess.run([adapter, *arguments], stdin=stdin, capture_output=True, timeout=10)


def expect(name, result, status, stdout_start, stderr_start):
    if (result.returncode != status or not result.stdout.startswith(stdout_start)
            or not result.stderr.startswith(stderr_start)
            or (stderr_start and result.stderr.count(b"\n") != 1)):
        failures.append(f"{name}: status {result.returncode}, "
                        f"stdout {result.stdout[:80]!r}, stderr {result.stderr[:120]!r}")


# A session on a pipe, with no argument or the empty one a client that starts
# "runtime program" passes, ends with status 0 at its disconnect.
session = b"".join(
    b"Content-Length: %d\r\n\r\n%s" % (len(body), body)
    for body in (b'{"seq":1,"type":"request","command":"initialize","arguments":{}}',
                 b'{"seq":2,"type":"request","command":"disconnect","arguments":{}}'))
for arguments in ([], [""]):
    result = subprocess.run([adapter, *arguments], input=session, capture_output=True, timeout=10)
    expect(f"{arguments} on a pipe", result, 0, b"Content-Length: ", b"")

expect("--version", run(["--version"], subprocess.DEVNULL), 0, b"tarnix-dap ", b"")
version = run(["--version"], subprocess.DEVNULL).stdout
if version.count(b"\n") != 1 or len(version.split()) != 2:
    failures.append(f"--version prints {version!r}")
expect("--help", run(["--help"], subprocess.DEVNULL), 0, usage, b"")
for arguments in (["-h"], ["--version", "extra"], ["--bogus"], ["script.tnx"]):
    expect(" ".join(arguments), run(arguments, subprocess.DEVNULL), 2, b"", usage)

# At a terminal the adapter would wait for protocol input that never comes.
controller, terminal = pty.openpty()
try:
    expect("at a terminal", run([], terminal), 2, b"", usage)
finally:
    os.close(controller)
    os.close(terminal)

for failure in failures:
    print(failure, file=sys.stderr)
sys.exit(1 if failures else 0)
