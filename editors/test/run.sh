#!/bin/sh
# Runs the grammar test. The pinned packages are installed into PACKAGES_DIR (a folder
# of the build tree), never beside the sources; when npm cannot reach its registry the
# test is skipped with status 77, since it says nothing about the grammar then.
#
#   editors/test/run.sh PACKAGES_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
packages=${1:?usage: run.sh PACKAGES_DIR}
mkdir -p "$packages"
if ! cmp -s "$here/package-lock.json" "$packages/package-lock.json" ||
    [ ! -d "$packages/node_modules" ]; then
    cp "$here/package.json" "$here/package-lock.json" "$packages/"
    log="$packages/npm-ci.log"
    if ! (cd "$packages" && npm ci --no-audit --no-fund --loglevel=error --fetch-retries=1) \
        >"$log" 2>&1; then
        cat "$log" >&2
        # Keep the copied lock file from passing for a finished install next time.
        rm -f "$packages/package-lock.json"
        if grep -Eq 'E(NOTFOUND|AI_AGAIN|CONNREFUSED|CONNRESET|TIMEDOUT|NETUNREACH|HOSTUNREACH)|network' "$log"; then
            echo "grammar test skipped: npm cannot reach its registry" >&2
            exit 77
        fi
        exit 1
    fi
fi
NODE_PATH="$packages/node_modules" exec node --test "$here/grammar.test.js"
