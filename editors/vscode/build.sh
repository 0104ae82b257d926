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
# No install scripts: the packaging tool's optional keychain module would fetch a
# prebuilt binary, and nothing here needs one. A skipped install skips the build.
status=0
npm_config_ignore_scripts=true sh "$here/../../cmake/npm_install.sh" "$here" "$packages" \
    "VS Code extension" || status=$?
[ "$status" -eq 77 ] && exit 0
[ "$status" -eq 0 ] || exit "$status"
bin=$packages/node_modules/.bin

rm -rf "$stage"
mkdir -p "$stage/syntaxes"
cp "$here/package.json" "$here/language-configuration.json" "$here/README.md" \
    "$here/screenshot.png" "$stage/"
cp -R "$here/snippets" "$stage/snippets"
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
