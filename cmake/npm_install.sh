#!/bin/sh
# Installs the npm packages that SOURCE_DIR's package-lock.json pins into PACKAGES_DIR (a
# folder of the build tree, never beside the sources), unless that lock file is what
# PACKAGES_DIR already holds. Without node or npm, or when npm cannot reach its registry
# (then it shows npm's log), it says that WHAT is skipped and exits 77 (which CTest
# counts as a skip), since a test says nothing about its subject then.
#
#   cmake/npm_install.sh SOURCE_DIR PACKAGES_DIR WHAT
set -eu
usage="usage: npm_install.sh SOURCE_DIR PACKAGES_DIR WHAT"
source=${1:?$usage}
packages=${2:?$usage}
what=${3:?$usage}
for tool in node npm; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$what skipped: $tool is not installed" >&2
        exit 77
    fi
done
mkdir -p "$packages"
if cmp -s "$source/package-lock.json" "$packages/package-lock.json" &&
    [ -d "$packages/node_modules" ]; then
    exit 0
fi
cp "$source/package.json" "$source/package-lock.json" "$packages/"
log="$packages/npm-ci.log"
if ! (cd "$packages" && npm ci --no-audit --no-fund --loglevel=error --fetch-retries=1) \
    >"$log" 2>&1; then
    cat "$log" >&2
    # Keep the copied lock file from passing for a finished install next time.
    rm -f "$packages/package-lock.json"
    if grep -Eq 'E(NOTFOUND|AI_AGAIN|CONNREFUSED|CONNRESET|TIMEDOUT|NETUNREACH|HOSTUNREACH)|network' "$log"; then
        echo "$what skipped: npm cannot reach its registry" >&2
        exit 77
    fi
    exit 1
fi
