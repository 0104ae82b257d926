#!/bin/sh
# Validates tarnix-check's SARIF against the SARIF 2.1.0 schema that the pinned npm
# packages ship, with ajv: run.sh CHECKER PACKAGES_DIR EXAMPLES_DIR. The packages are
# installed into PACKAGES_DIR (in the build tree) without running their scripts; when
# npm cannot reach its registry the test is skipped with status 77.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
checker=$(readlink -f "$1") packages=$2 examples=$3
mkdir -p "$packages"
if ! cmp -s "$here/package-lock.json" "$packages/package-lock.json" ||
    [ ! -d "$packages/node_modules" ]; then
    cp "$here/package.json" "$here/package-lock.json" "$packages/"
    log="$packages/npm-ci.log"
    if ! (cd "$packages" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error \
        --fetch-retries=1) >"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$packages/package-lock.json"
        if grep -Eq 'E(NOTFOUND|AI_AGAIN|CONNREFUSED|CONNRESET|TIMEDOUT|NETUNREACH|HOSTUNREACH)|network' "$log"; then
            echo "SARIF test skipped: npm cannot reach its registry" >&2
            exit 77
        fi
        exit 1
    fi
fi
schema="$packages/node_modules/@microsoft/sarif-multitool-linux/sarif-2.1.0.json"
ajv="$packages/node_modules/.bin/ajv"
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
# ajv picks its parser by the file's extension, hence .json.
for report in examples missing traps clean; do
    (cd "$packages" && "$ajv" validate --spec=draft2020 --strict=false -c ajv-formats \
        -s "$schema" -d "$work/$report.json")
done
# And the validation is real: a report without its tool's name is refused.
printf '{"version":"2.1.0","runs":[{"tool":{"driver":{}}}]}' >"$work/invalid.json"
if (cd "$packages" && "$ajv" validate --spec=draft2020 --strict=false -c ajv-formats \
    -s "$schema" -d "$work/invalid.json") >/dev/null 2>&1; then
    echo "FAIL: the schema accepted a report without a tool name" >&2
    exit 1
fi
