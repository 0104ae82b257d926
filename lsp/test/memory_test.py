#!/usr/bin/env python3
"""tarnix-lsp checks a script whose printed texts are large within a small address
space: what a FIRE prints is a place in the script, not a copy per line.

    memory_test.py PATH-TO-TARNIX-LSP

Exits 77 (skipped) for a build with sanitizers, which reserve more address space than
any limit here.
"""
import json
import resource
import subprocess
import sys

server = sys.argv[1]
if len(sys.argv) > 2 and sys.argv[2] == "ON":
    print("SKIP: a build with sanitizers cannot run under an address-space limit")
    sys.exit(77)

# One text of 1 MiB printed by 4,000 lines: a copy per line would be 4 GiB.
script = 'TEXT t\nFORCE t = "' + "x" * (1 << 20) + '"\n' + "FIRE t\n" * 4000 + "NUKE\n"
uri = "file:///large.tnx"
messages = [
    {"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {}},
    {"jsonrpc": "2.0", "method": "textDocument/didOpen",
     "params": {"textDocument": {"uri": uri, "languageId": "tarnix", "version": 1,
                                 "text": script}}},
    {"jsonrpc": "2.0", "id": 2, "method": "textDocument/hover",
     "params": {"textDocument": {"uri": uri}, "position": {"line": 4001, "character": 0}}},
    {"jsonrpc": "2.0", "id": 3, "method": "shutdown"},
    {"jsonrpc": "2.0", "method": "exit"},
]
session = b"".join(b"Content-Length: %d\r\n\r\n%s" % (len(body), body)
                   for body in (json.dumps(message).encode() for message in messages))
limit = 512 << 20


def limit_address_space():
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))


result = subprocess.run([server], input=session, capture_output=True, timeout=60,
                        preexec_fn=limit_address_space)
replies = []
rest = result.stdout
while rest:
    header, _, rest = rest.partition(b"\r\n\r\n")
    length = int(header.split(b":")[1])
    replies.append(json.loads(rest[:length]))
    rest = rest[length:]
published = [reply["params"] for reply in replies
             if reply.get("method") == "textDocument/publishDiagnostics"]
hover = next((reply for reply in replies if reply.get("id") == 2), {})
failures = []
if result.returncode != 0:
    failures.append(f"status {result.returncode}: {result.stderr[-300:]!r}")
if not published or any(each["severity"] == 1 for each in published[0]["diagnostics"]):
    failures.append(f"diagnostics: {published[:1]!r}"[:300])
shown = (hover.get("result") or {}).get("contents", {}).get("value", "")
if not shown.endswith(f"[cut: the whole text is {len('Prints: ') + (1 << 20) + 81} bytes]"):
    failures.append(f"hover: {shown[-120:]!r}")
for failure in failures:
    print(failure, file=sys.stderr)
sys.exit(1 if failures else 0)
