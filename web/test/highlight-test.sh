#!/bin/sh
# The highlighter's test, with the grammar tokeniser whose pinned packages the editor
# grammar's test uses, installed into PACKAGES_DIR in the build tree. Skipped (77) when
# npm cannot reach its registry.
#
#   web/test/highlight-test.sh PACKAGES_DIR
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
packages=${1:?usage: highlight-test.sh PACKAGES_DIR}
sh "$root/cmake/npm_install.sh" "$root/editors/test" "$packages" "highlighter test" || exit $?
NODE_PATH="$packages/node_modules" exec node --test "$root/web/test/highlight.test.js"
