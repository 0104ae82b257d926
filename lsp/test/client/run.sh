#!/bin/sh
# Runs the protocol client test: run.sh SERVER FIXTURES WORK_DIR. Installs the pinned
# packages into WORK_DIR (in the build tree) on first use. Exits 77, which CTest counts
# as skipped, when Node.js or npm is missing or npm cannot reach its registry.
set -eu
server=$(readlink -f "$1") fixtures=$(readlink -f "$2") work=$3
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -x "$server" ]; then
    echo "FAIL: the server $server is missing or not executable"
    exit 1
fi
sh "$here/../../../cmake/npm_install.sh" "$here" "$work" "editor server client test" || exit $?
TARNIX_LSP=$server TARNIX_FIXTURES=$fixtures NODE_PATH="$work/node_modules" \
    exec timeout 120 node --test "$here/client.test.js"
