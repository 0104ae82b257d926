#!/usr/bin/env bash
# The VS Code extension: packaged into build/ (so that the install and the packages
# made after this carry it), then tested end to end in code-server from Chromium.
# Needs the main build in build/ first. Skips with a message when the npm registry
# cannot be reached.
set -euo pipefail
cd "$(dirname "$0")/.."

# code-server's native modules build from source against these; its search runs the
# system's ripgrep; the browser is the system's Chromium.
missing=()
for package in libkrb5-dev libx11-dev libxkbfile-dev libsecret-1-dev; do
    [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" = 'install ok installed' ] ||
        missing+=("$package")
done
command -v rg >/dev/null || missing+=(ripgrep)
[ -x /usr/bin/chromium ] || missing+=(chromium)
command -v make >/dev/null || missing+=(make)
if [ ${#missing[@]} -gt 0 ]; then
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi

started=$(date +%s)
echo "== the VS Code extension: package it"
rm -f build/editors/vscode/tarnix-*.vsix
cmake --build build --target vscode-extension
vsix=$(ls build/editors/vscode/tarnix-*.vsix 2>/dev/null || true)
if [ -z "$vsix" ]; then
    echo "VS Code extension skipped: it could not be built without the npm registry"
    exit 0
fi
prefix=build/vscode-e2e/prefix
rm -rf "$prefix"
cmake --install build --prefix "$prefix" >/dev/null
test -f "$prefix/share/tarnix/$(basename "$vsix")"

echo "== the VS Code extension: end to end in code-server"
status=0
bash editors/vscode/test/e2e/run.sh "$vsix" "$prefix" build/vscode-e2e || status=$?
if [ "$status" -eq 77 ]; then
    echo "VS Code end-to-end test skipped"
elif [ "$status" -ne 0 ]; then
    exit "$status"
fi
echo "the VS Code extension's stage took $(($(date +%s) - started)) s"
