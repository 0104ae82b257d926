#!/bin/sh
# Bundles the page into the site: the editor's npm packages, pinned by package-lock.json,
# are installed into PACKAGES_DIR (a folder of the build tree, never beside the
# sources), and esbuild makes one script of the page, its editor and COMMAND_TABLE (the
# core's command table as editors/command_table_json.cpp writes it, for the
# highlighter); the language guide is rendered into guide/language.html, which the page
# links to. When npm cannot reach its registry the site is left without its page (the
# module and the examples are still built, and the script suite still runs on the
# module); the page's tests then skip and say why.
#
#   web/bundle.sh SITE_DIR PACKAGES_DIR COMMAND_TABLE
set -eu
here=$(cd "$(dirname "$0")" && pwd)
usage="usage: bundle.sh SITE_DIR PACKAGES_DIR COMMAND_TABLE"
site=${1:?$usage}
packages=${2:?$usage}
command_table=${3:?$usage}
page_files="index.html playground.css worker.js analysis-worker.js"
minified_files="playground.css worker.js analysis-worker.js"
mkdir -p "$site"

leave_without_page() {
    for file in $page_files playground.js; do rm -f "$site/$file"; done
    rm -rf "$site/guide"
    echo "$1" >"$site/page-not-bundled.txt"
    echo "bundle.sh: $1" >&2
}

status=0
sh "$here/../cmake/npm_install.sh" "$here" "$packages" "the page's bundle" || status=$?
if [ "$status" -eq 77 ]; then
    leave_without_page "the page was not bundled: npm cannot reach its registry"
    exit 0
fi
[ "$status" -eq 0 ] || exit "$status"

esbuild() {
    NODE_PATH="$packages/node_modules" "$packages/node_modules/.bin/esbuild" \
        --minify --target=es2020 --log-level=warning "$@"
}
# The page needs only each command's word and whether a CHECK may guard it.
words="$packages/command_words.json"
node -e 'const { commands } = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
require("fs").writeFileSync(process.argv[2],
    JSON.stringify({ commands: commands.map(({ word, guardable }) => ({ word, guardable })) }));' \
    "$command_table" "$words"
esbuild "$here/site/playground.js" --alias:tarnix-command-table="$words" \
    --bundle --format=iife --outfile="$site/playground.js"
# The workers and the style sheet are minified on their own: every byte counts against
# the page's download.
cp "$here/site/index.html" "$site/index.html"
for file in $minified_files; do esbuild "$here/site/$file" --outfile="$site/$file"; done
mkdir -p "$site/guide"
NODE_PATH="$packages/node_modules" node "$here/tools/guide.js" "$here/../docs/language.md" \
    "$site/guide/language.html"
rm -f "$site/page-not-bundled.txt"
