#!/bin/sh
# Validates tarnix-check's SARIF against the SARIF 2.1.0 schema that the pinned npm
# packages ship, with ajv and ajv-formats (validate.js): run.sh CHECKER PACKAGES_DIR
# EXAMPLES_DIR. The packages are installed into PACKAGES_DIR (in the build tree) without
# running their scripts; when npm cannot reach its registry the test is skipped with
# status 77.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
checker=$(readlink -f "$1") packages=$2 examples=$3
# The one script that ships the schema also ships a program, which is never run: its
# install script (a chmod) stays off with the others.
npm_config_ignore_scripts=true sh "$here/../../../cmake/npm_install.sh" "$here" "$packages" \
    "SARIF test" || exit $?
schema="$packages/node_modules/@microsoft/sarif-multitool-linux/sarif-2.1.0.json"
validate() {
    NODE_PATH="$packages/node_modules" node "$here/validate.js" "$schema" "$@"
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A report with every kind of finding the examples show, one of a file that cannot be
# read, and one of a clean file; each must be valid.
(cd "$examples" && "$checker" --format=sarif ./*.tnx >"$work/examples.json") || true
"$checker" --format=sarif "$work/missing.tnx" >"$work/missing.json" || true
printf 'FIRE"a"\r\nLABEL x\nNUKE\n' >"$work/traps.tnx"
"$checker" --format=sarif "$work/traps.tnx" >"$work/traps.json" || true
printf 'NUKE\n' >"$work/clean.tnx"
"$checker" --format=sarif "$work/clean.tnx" >"$work/clean.json"
validate "$work/examples.json" "$work/missing.json" "$work/traps.json" "$work/clean.json"
# And the validation is real: a report without its tool's name is refused.
printf '{"version":"2.1.0","runs":[{"tool":{"driver":{}}}]}' >"$work/invalid.json"
if validate "$work/invalid.json" 2>/dev/null; then
    echo "FAIL: the schema accepted a report without a tool name" >&2
    exit 1
fi
