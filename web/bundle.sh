#!/bin/sh
# Bundles the page into the site: the editor's npm packages, pinned by package-lock.json,
# are installed into PACKAGES_DIR (a folder of the build tree, never beside the
# sources), and esbuild makes one script of the page, its editor and COMMAND_TABLE (the
# core's command table as editors/command_table_json.cpp writes it, for the
# highlighter). When npm cannot reach its registry the site is left without its page
# (the module and the examples are still built, and the script suite still runs on the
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
mkdir -p "$site"

leave_without_page() {
    for file in $page_files playground.js; do rm -f "$site/$file"; done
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

NODE_PATH="$packages/node_modules" "$packages/node_modules/.bin/esbuild" \
    "$here/site/playground.js" --alias:tarnix-command-table="$command_table" \
    --bundle --minify --format=iife --target=es2020 \
    --log-level=warning --outfile="$site/playground.js"
for file in $page_files; do cp "$here/site/$file" "$site/$file"; done
rm -f "$site/page-not-bundled.txt"
