#!/usr/bin/env bash
# The README on a fresh clone: in a clone of the committed tree, with nothing built, runs
# the README's playground commands as the README spells them (the preset "web", then the
# web server, from which the page and its module are fetched), and then the quick
# start's first command. The commands are read from README.md, so that what it says is
# what runs. Needs what the README asks for: emscripten, Node.js with npm, and the
# quick start's packages.
set -euo pipefail
cd "$(dirname "$0")/.."

# The lines of the first ```sh block after the line `heading` of README.md.
readme_commands() {
    awk -v heading="$1" '
        $0 == heading { under = 1; next }
        under && /^```sh$/ { inside = 1; next }
        inside && /^```$/ { exit }
        inside { print }' README.md
}
mapfile -t playground < <(readme_commands "## Playground")
mapfile -t quick_start < <(readme_commands "## Quick start")
if [ ${#playground[@]} -lt 2 ] || [ ${#quick_start[@]} -lt 1 ]; then
    echo "fresh_clone.sh: README.md has no commands under Playground or Quick start" >&2
    exit 1
fi
server_command=${playground[-1]}
port=$(grep -o -- '--bind 127.0.0.1 [0-9]*' <<<"$server_command" | awk '{print $3}')
[ -n "$port" ] || { echo "fresh_clone.sh: no port in '$server_command'" >&2; exit 1; }

work=$(mktemp -d)
server=
cleanup() {
    if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
git clone --quiet . "$work/tarnix"
cd "$work/tarnix"

echo "== fresh clone: the README's playground commands"
for command in "${playground[@]::${#playground[@]}-1}"; do
    echo "\$ $command"
    bash -c "$command"
done
if /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null
then
    echo "fresh_clone.sh: port $port is taken, so '$server_command' cannot run as written" >&2
    exit 1
fi
echo "\$ $server_command &"
bash -c "$server_command" >"$work/server.log" 2>&1 &
server=$!
# What a browser fetches first: the page, its script, the module, the examples' list.
wanted="index.html playground.js tarnix.js tarnix.wasm examples/index.json"
if [ -f build-web/site/page-not-bundled.txt ]; then
    cat build-web/site/page-not-bundled.txt
    wanted="tarnix.js tarnix.wasm examples/index.json"
fi
/usr/bin/python3 - "$port" $wanted <<'EOF'
import sys, time, urllib.request

port, paths = sys.argv[1], sys.argv[2:]
deadline = time.monotonic() + 30
for path in paths:
    while True:
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/{path}", timeout=5) as answer:
                body = answer.read()
            break
        except OSError:
            if time.monotonic() > deadline:
                sys.exit(f"fresh_clone.sh: the server never answered for /{path}")
            time.sleep(0.2)
    if not body or (path.endswith(".wasm") and not body.startswith(b"\0asm")):
        sys.exit(f"fresh_clone.sh: /{path} came back wrong ({len(body)} bytes)")
    print(f"served /{path}: {len(body)} bytes")
EOF
kill "$server"
wait "$server" 2>/dev/null || true
server=

echo "== fresh clone: the quick start's first command"
echo "\$ ${quick_start[0]}"
bash -c "${quick_start[0]}" | tee "$work/quick_start.log"
grep -qx 'Hello, world!' "$work/quick_start.log" ||
    { echo "fresh_clone.sh: the quick start printed no 'Hello, world!'" >&2; exit 1; }
if [ -e build/check/tarnix-check ]; then
    echo "fresh_clone.sh: the quick start's first command built more than the interpreter" >&2
    exit 1
fi
echo "fresh clone: the README's playground and first quick-start commands ran as written"
