#!/bin/sh
# Runs the grammar test: installs the pinned packages on first use, then the test.
set -eu
cd "$(dirname "$0")"
if [ ! -d node_modules ]; then
    npm ci --no-audit --no-fund --loglevel=error
fi
exec node --test
