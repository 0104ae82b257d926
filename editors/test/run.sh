#!/bin/sh
# Runs the grammar test. The pinned packages are installed into PACKAGES_DIR (a folder
# of the build tree), never beside the sources; when npm cannot reach its registry the
# test is skipped with status 77, since it says nothing about the grammar then.
#
#   editors/test/run.sh PACKAGES_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
packages=${1:?usage: run.sh PACKAGES_DIR}
sh "$here/../../cmake/npm_install.sh" "$here" "$packages" "grammar test" || exit $?
NODE_PATH="$packages/node_modules" exec node --test "$here/grammar.test.js"
