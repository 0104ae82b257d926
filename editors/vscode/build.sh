#!/bin/sh
# Builds the extension into VSIX: installs the pinned packages into WORK (a folder of
# the build tree), stages the manifest, the grammar from editors/ and the bundled
# client there, and packages the stage. When npm cannot reach its registry the build
# is skipped with a message and no VSIX is made.
#
#   editors/vscode/build.sh VSIX WORK
set -eu
here=$(cd "$(dirname "$0")" && pwd)
vsix=$1 work=$2
packages=$work/packages stage=$work/stage
for tool in node npm; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "VS Code extension skipped: $tool is not installed" >&2
        exit 0
    fi
done
mkdir -p "$packages"
if ! cmp -s "$here/package-lock.json" "$packages/node_modules/.installed-lock.json"; then
    cp "$here/package.json" "$here/package-lock.json" "$packages/"
    log=$packages/npm-ci.log
    # No install scripts: the packaging tool's optional keychain module would fetch
    # a prebuilt binary, and nothing here needs one.
    if ! (cd "$packages" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error) >"$log" 2>&1; then
        cat "$log" >&2
        if ! (cd "$packages" && npm ping) >/dev/null 2>&1; then
            echo "VS Code extension skipped: npm cannot reach its registry" >&2
            exit 0
        fi
        echo "npm ci failed although the registry is reachable" >&2
        exit 1
    fi
    cp "$here/package-lock.json" "$packages/node_modules/.installed-lock.json"
fi
bin=$packages/node_modules/.bin

rm -rf "$stage"
mkdir -p "$stage/syntaxes"
cp "$here/package.json" "$here/language-configuration.json" "$here/README.md" \
    "$here/screenshot.png" "$stage/"
cp "$here/../../LICENSE" "$stage/LICENSE"
cp "$here/../tarnix.tmLanguage.json" "$stage/syntaxes/"
NODE_PATH=$packages/node_modules "$bin/esbuild" "$here/src/extension.js" --bundle \
    --platform=node --format=cjs --target=node18 --external:vscode --minify --log-level=warning \
    --outfile="$stage/dist/extension.js"

# The README's links stay relative (no repository to point them at); the screenshot
# they show is packaged beside it.
mkdir -p "$(dirname "$vsix")"
log=$work/vsce.log
(cd "$stage" && "$bin/vsce" package --no-dependencies --allow-missing-repository \
    --no-rewrite-relative-links --out "$vsix") >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
cat "$log"
if grep -qi 'warning' "$log"; then
    echo "vsce warned: fix the manifest or the stage" >&2
    rm -f "$vsix"
    exit 1
fi
