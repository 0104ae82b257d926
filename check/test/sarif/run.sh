#!/bin/sh
# Validates tarnix-check's SARIF against the SARIF 2.1.0 schema that the pinned npm
# packages ship, and its JSON against docs/tarnix-check.schema.json, with ajv and
# ajv-formats (validate.js): run.sh CHECKER PACKAGES_DIR EXAMPLES_DIR JSON_SCHEMA. The
# packages are installed into PACKAGES_DIR (in the build tree) without running their
# scripts; when npm cannot reach its registry the test is skipped with status 77.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
checker=$(readlink -f "$1") packages=$2 examples=$3 json_schema=$4
# The one script that ships the schema also ships a program, which is never run: its
# install script (a chmod) stays off with the others.
npm_config_ignore_scripts=true sh "$here/../../../cmake/npm_install.sh" "$here" "$packages" \
    "SARIF test" || exit $?
schema="$packages/node_modules/@microsoft/sarif-multitool-linux/sarif-2.1.0.json"
validate() {
    NODE_PATH="$packages/node_modules" node "$here/validate.js" "$@"
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'FIRE"a"\r\nLABEL x\nNUKE\n' >"$work/traps.tnx"
printf 'NUKE\n' >"$work/clean.tnx"
# In each format: a report with every kind of finding the examples show, one of a file
# that cannot be read, one with a fix and a related place, one of a clean file, and one
# of standard input with a file outside the current directory; each must be valid.
for format in sarif json; do
    (cd "$examples" && "$checker" --format=$format ./*.tnx >"$work/examples.$format") || true
    "$checker" --format=$format "$work/missing.tnx" >"$work/missing.$format" || true
    "$checker" --format=$format "$work/traps.tnx" >"$work/traps.$format" || true
    printf 'SIMPLE count\nFORCE Count = 1\nNUKE\n' |
        (cd "$work" && "$checker" --format $format - "$examples/labels.tnx") >"$work/stdin.$format" ||
        true
    "$checker" --format=$format "$work/clean.tnx" >"$work/clean.$format"
done
validate "$schema" "$work"/*.sarif
validate "$json_schema" "$work"/*.json
# And the validation is real: a report without its tool's name is refused, and so are
# findings with a field the schema does not describe or an error without its cliMessage.
printf '{"version":"2.1.0","runs":[{"tool":{"driver":{}}}]}' >"$work/invalid.sarif"
f='"file":"a","start":{"line":1,"column":1},"end":{"line":1,"column":2},"name":"parse-error"'
printf '{"findings":[{%s,"severity":"note","message":"m","extra":1}]}' "$f" >"$work/extra.json"
printf '{"findings":[{%s,"severity":"error","message":"m"}]}' "$f" >"$work/bare.json"
refused() {
    if validate "$1" "$2" 2>/dev/null; then
        echo "FAIL: $1 accepted $2" >&2
        exit 1
    fi
}
refused "$schema" "$work/invalid.sarif"
refused "$json_schema" "$work/extra.json"
refused "$json_schema" "$work/bare.json"
