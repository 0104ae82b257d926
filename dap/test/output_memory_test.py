#!/usr/bin/env python3
"""tarnix-dap passes a script's output on in bounded chunks: a loop that prints a 1 MiB
text 100,000 times keeps the adapter's peak memory within 64 MiB plus twice that text,
however much it has printed.

    output_memory_test.py PATH-TO-TARNIX-DAP SANITIZE

Exits 77 (skipped) for a build with sanitizers, whose shadow memory and quarantine make
the process's own memory figures meaningless.
"""
import json
import os
import resource
import subprocess
import sys
import tempfile

adapter = sys.argv[1]
if len(sys.argv) > 2 and sys.argv[2] == "ON":
    print("SKIP: a build with sanitizers has no meaningful peak memory")
    sys.exit(77)

text = 1 << 20
watched = 512 << 20  # printed before the peak is read: 512 passes, eight times the bound
bound = (64 << 20) + 2 * text


def frame(message):
    body = json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n%s" % (len(body), body)


def read_message(stream):
    """The next message's body as bytes, or None at the end of the stream."""
    header = b""
    while not header.endswith(b"\r\n\r\n"):
        byte = stream.read(1)
        if not byte:
            return None
        header += byte
    length = int(header.split(b":")[1])
    body = bytearray()
    while len(body) < length:
        chunk = stream.read(length - len(body))
        if not chunk:
            return None
        body += chunk
    return bytes(body)


def limit_address_space():
    # Should the output pile up after all, the adapter fails fast instead of taking the
    # machine's memory.
    limit = 4 << 30
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))


with tempfile.TemporaryDirectory() as folder:
    script = os.path.join(folder, "loud.tnx")
    with open(script, "w") as out:
        out.write('TEXT t\nFORCE t = "' + "x" * text + '"\nLOOP loud (100000 TIMES)\nFIRE t\n'
                  "ENDLOOP loud\nNUKE\n")
    process = subprocess.Popen([adapter], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, preexec_fn=limit_address_space)
    for message in ({"seq": 1, "type": "request", "command": "initialize", "arguments": {}},
                    {"seq": 2, "type": "request", "command": "launch",
                     "arguments": {"program": script}},
                    {"seq": 3, "type": "request", "command": "configurationDone"}):
        process.stdin.write(frame(message))
    process.stdin.flush()
    failures = []
    printed = 0
    largest_event = 0
    while printed < watched:
        body = read_message(process.stdout)
        if body is None or b'"event":"terminated"' in body:
            failures.append(f"the run ended after {printed} bytes: {body[:300] if body else b''}")
            break
        if b'"event":"output"' in body:
            printed += len(body)
            largest_event = max(largest_event, len(body))
    try:
        process.stdin.write(frame({"seq": 4, "type": "request", "command": "terminate"}))
        process.stdin.write(frame({"seq": 5, "type": "request", "command": "disconnect"}))
        process.stdin.flush()
    except BrokenPipeError:
        pass  # the adapter has ended already
    try:
        while read_message(process.stdout) is not None:
            pass
    except BrokenPipeError:
        pass
    status = process.wait(timeout=60)
    # The adapter is the only child: the peak of its resident memory, in KiB on Linux.
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
    print(f"peak {peak >> 20} MiB after {printed >> 20} MiB of output events, "
          f"the largest {largest_event} bytes")
    if peak > bound:
        failures.append(f"peak memory {peak} bytes, above {bound}")
    if largest_event > 2 * text:
        failures.append(f"an output event of {largest_event} bytes")
    if status != 0:
        failures.append(f"exit status {status}")
for failure in failures:
    print(failure, file=sys.stderr)
sys.exit(1 if failures else 0)
