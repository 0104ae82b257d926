#!/bin/sh
# Runs the debug protocol client test: run.sh ADAPTER TARNIX FIXTURES EXAMPLES PACKAGES_DIR.
# Installs the pinned packages into PACKAGES_DIR (in the build tree) on first use. Exits
# 77, which CTest counts as skipped, when Node.js or npm is missing or npm cannot reach
# its registry.
set -eu
adapter=$(readlink -f "$1") tarnix=$(readlink -f "$2")
fixtures=$(readlink -f "$3") examples=$(readlink -f "$4") packages=$5
here=$(cd "$(dirname "$0")" && pwd)
for program in "$adapter" "$tarnix"; do
    if [ ! -x "$program" ]; then
        echo "FAIL: $program is missing or not executable"
        exit 1
    fi
done
sh "$here/../../../cmake/npm_install.sh" "$here" "$packages" "debugger client test" || exit $?
TARNIX_DAP=$adapter TARNIX=$tarnix TARNIX_FIXTURES=$fixtures TARNIX_EXAMPLES=$examples \
    NODE_PATH="$packages/node_modules" exec timeout 150 node --test "$here/client.test.js"
