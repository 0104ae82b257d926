#!/usr/bin/env python3
"""The framing of a server's output stays whole while it reads ahead of its answers.

    output_under_load_test.py lsp|dap PATH-TO-SERVER

Both servers read messages on a thread of their own while the main thread answers. The
client here sends a flood of requests in small pieces and reads the answers slowly, so
that reading and writing overlap; every message that comes back must be one header
and a body of exactly the length it names.
"""
import json
import subprocess
import sys
import threading
import time

kind, server = sys.argv[1], sys.argv[2]
rounds = 3


def frame(message):
    body = json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n%s" % (len(body), body)


def lsp_session():
    lines = [f"SIMPLE v{i}\nFORCE v{i} = {i}" for i in range(30)]
    text = "\n".join(lines) + "\nNUKE\n"
    uri = "file:///load.tnx"
    yield {"jsonrpc": "2.0", "id": 0, "method": "initialize", "params": {"capabilities": {}}}
    yield {"jsonrpc": "2.0", "method": "initialized", "params": {}}
    yield {"jsonrpc": "2.0", "method": "textDocument/didOpen",
           "params": {"textDocument": {"uri": uri, "languageId": "tarnix", "version": 1,
                                       "text": text}}}
    for request in range(1, 301):
        yield {"jsonrpc": "2.0", "id": request, "method": "textDocument/documentSymbol",
               "params": {"textDocument": {"uri": uri}}}
    yield {"jsonrpc": "2.0", "id": 1000, "method": "shutdown"}
    yield {"jsonrpc": "2.0", "method": "exit"}


def dap_session():
    yield {"seq": 1, "type": "request", "command": "initialize", "arguments": {"adapterID": "t"}}
    # Each is answered with an error: there is no launched script.
    for request in range(2, 3002):
        yield {"seq": request, "type": "request", "command": "threads"}
    yield {"seq": 5000, "type": "request", "command": "disconnect"}


def check_once():
    messages = b"".join(frame(m) for m in (lsp_session() if kind == "lsp" else dap_session()))
    process = subprocess.Popen([server], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, bufsize=0)

    def send():
        for start in range(0, len(messages), 4096):
            process.stdin.write(messages[start:start + 4096])
        process.stdin.close()

    sender = threading.Thread(target=send, daemon=True)
    sender.start()
    output = bytearray()
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        piece = process.stdout.read(997)
        if not piece:
            break
        output += piece
        time.sleep(0.0002)
    process.kill()
    process.wait()

    position = count = 0
    while position < len(output):
        end = output.find(b"\r\n\r\n", position)
        header = bytes(output[position:end]) if end >= 0 else b""
        if not header.startswith(b"Content-Length: ") or not header[16:].isdigit():
            return f"message {count}: bad header {bytes(output[position:position + 80])!r}"
        length = int(header[16:])
        body = bytes(output[end + 4:end + 4 + length])
        try:
            json.loads(body)
        except ValueError:
            return f"message {count}: body is not JSON: {body[:80]!r}"
        position = end + 4 + length
        count += 1
    if count < 300:
        return f"only {count} messages came back"
    return None


for attempt in range(rounds):
    problem = check_once()
    if problem:
        print(f"{kind} round {attempt + 1}: {problem}", file=sys.stderr)
        sys.exit(1)
