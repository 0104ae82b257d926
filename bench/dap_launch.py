#!/usr/bin/python3
"""How long tarnix-dap takes from a launch request to its first stopped event.

    bench/dap_launch.py TARNIX_DAP SCRIPT [--runs N]

Starts the adapter, initializes it, launches SCRIPT with stopOnEntry, finishes the
configuration and times the launch request's sending to the stopped event's arrival;
prints each run and the median. bench/run.sh gives it the 1M-line parse workload.
"""
import argparse
import json
import statistics
import subprocess
import time


def read_message(stream):
    length = None
    while True:
        line = stream.readline()
        if not line:
            raise EOFError("the adapter closed its output")
        line = line.strip()
        if not line:
            break
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
    return json.loads(stream.read(length))


def one_launch(adapter, script):
    process = subprocess.Popen([adapter], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    sequence = 0

    def send(command, arguments):
        nonlocal sequence
        sequence += 1
        body = json.dumps({"seq": sequence, "type": "request", "command": command,
                           "arguments": arguments}).encode()
        process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        process.stdin.flush()

    def wait_for(kind, name):
        while True:
            message = read_message(process.stdout)
            if message.get("type") == kind and name in (message.get("event"), message.get("command")):
                return message

    try:
        send("initialize", {"adapterID": "tarnix"})
        wait_for("response", "initialize")
        started = time.perf_counter()
        send("launch", {"program": script, "stopOnEntry": True})
        launched = wait_for("response", "launch")
        if not launched["success"]:
            raise RuntimeError(launched.get("message"))
        wait_for("event", "initialized")
        send("configurationDone", {})
        wait_for("event", "stopped")
        elapsed = time.perf_counter() - started
        send("disconnect", {})
        process.wait(timeout=30)
        return elapsed
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("adapter")
    parser.add_argument("script")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    times = [one_launch(args.adapter, args.script) for _ in range(args.runs)]
    for each in times:
        print(f"launch to stopped: {each * 1000:.0f} ms")
    print(f"median of {len(times)}: {statistics.median(times) * 1000:.0f} ms")


if __name__ == "__main__":
    main()
