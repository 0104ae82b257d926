#!/bin/sh
# Runs the protocol client test: run.sh SERVER FIXTURES WORK_DIR. Installs the pinned
# packages into WORK_DIR (in the build tree) on first use. Exits 77, which CTest counts
# as skipped, when Node.js or npm is missing or npm cannot reach its registry.
set -eu
server=$(readlink -f "$1") fixtures=$(readlink -f "$2") work=$3
here=$(cd "$(dirname "$0")" && pwd)
for tool in node npm; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed (Debian: apt-get install nodejs npm)"
        exit 77
    fi
done
if [ ! -x "$server" ]; then
    echo "FAIL: the server $server is missing or not executable"
    exit 1
fi
mkdir -p "$work"
cp "$here/package.json" "$here/package-lock.json" "$here/client.test.js" "$work/"
if ! cmp -s "$here/package-lock.json" "$work/node_modules/.package-lock.json.installed" 2>/dev/null; then
    if ! (cd "$work" && npm ci --no-audit --no-fund --loglevel=error); then
        if ! (cd "$work" && npm ping >/dev/null 2>&1); then
            echo "SKIP: npm cannot reach its registry to install the client packages"
            exit 77
        fi
        echo "FAIL: npm ci failed although the registry is reachable"
        exit 1
    fi
    cp "$here/package-lock.json" "$work/node_modules/.package-lock.json.installed"
fi
cd "$work"
TARNIX_LSP=$server TARNIX_FIXTURES=$fixtures exec timeout 120 node --test client.test.js
