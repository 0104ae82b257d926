#!/bin/sh
# Runs the debug protocol client test: run.sh ADAPTER TARNIX FIXTURES EXAMPLES WORK_DIR.
# Installs the pinned packages into WORK_DIR (in the build tree) on first use. Exits 77,
# which CTest counts as skipped, when Node.js or npm is missing or npm cannot reach its
# registry.
set -eu
adapter=$(readlink -f "$1") tarnix=$(readlink -f "$2")
fixtures=$(readlink -f "$3") examples=$(readlink -f "$4") work=$5
here=$(cd "$(dirname "$0")" && pwd)
for tool in node npm; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed (Debian: apt-get install nodejs npm)"
        exit 77
    fi
done
for program in "$adapter" "$tarnix"; do
    if [ ! -x "$program" ]; then
        echo "FAIL: $program is missing or not executable"
        exit 1
    fi
done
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
TARNIX_DAP=$adapter TARNIX=$tarnix TARNIX_FIXTURES=$fixtures TARNIX_EXAMPLES=$examples \
    exec timeout 150 node --test client.test.js
