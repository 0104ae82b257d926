#!/bin/sh
# The highlighter's test, with the grammar tokeniser that the editor grammar's test
# installs (pinned npm packages in editors/test/node_modules).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ ! -d "$root/editors/test/node_modules" ]; then
    (cd "$root/editors/test" && npm ci --no-audit --no-fund --loglevel=error)
fi
exec node --test "$root/web/test/highlight.test.js"
