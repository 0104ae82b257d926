#!/bin/bash
# The extension's end-to-end test in a real VS Code: code-server on 127.0.0.1, driven
# from the system Chromium with playwright-core.
#
#   bash editors/vscode/test/e2e/run.sh VSIX PREFIX WORK
#
# VSIX is the packaged extension, PREFIX an installation of tarnix whose bin/ goes on
# PATH, WORK a folder of the build tree for the packages, code-server's home, config
# and cache, and the screenshots (WORK/screenshots). Exits 77 (skipped) when Node.js,
# npm, Chromium or the npm registry is not there.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
vsix=$(readlink -f "$1") prefix=$(readlink -f "$2") work=$3
chromium=${TARNIX_CHROMIUM:-/usr/bin/chromium}
if [ ! -x "$chromium" ]; then
    echo "SKIP: no Chromium at $chromium (Debian: apt-get install chromium)"
    exit 77
fi
mkdir -p "$work"
work=$(readlink -f "$work")
packages=$work/packages
code_server=$packages/node_modules/code-server

# Install scripts stay off: code-server's refuses root and the rest would download
# prebuilt binaries; prepare_code_server does their work from source instead. A fresh
# install replaces node_modules whole, and with it the mark that it was prepared.
npm_config_ignore_scripts=true sh "$here/../../../../cmake/npm_install.sh" "$here" "$packages" \
    "VS Code end-to-end test" || exit $?

# What code-server's postinstall does, with the native modules built against the
# system's Node headers and the system's ripgrep in place of a downloaded one.
prepare_code_server() {
    export npm_config_nodedir=/usr
    gyp="node $packages/node_modules/node-gyp/bin/node-gyp.js"
    vscode=$code_server/lib/vscode
    (cd "$packages/node_modules/argon2" &&
        "$packages/node_modules/.bin/node-pre-gyp" rebuild --build-from-source) >"$work/native.log" 2>&1
    # As code-server's own script: npm install, which follows its shrinkwrap (npm ci
    # refuses it, since the shrinkwrap lacks one of its packages' dependencies).
    (cd "$vscode" && npm install --omit=dev --ignore-scripts --no-audit --no-fund --loglevel=error)
    for module in kerberos @vscode/spdlog native-watchdog node-pty @vscode/deviceid; do
        (cd "$vscode/node_modules/$module" && $gyp rebuild -j "$(nproc)") >>"$work/native.log" 2>&1 ||
            { tail -40 "$work/native.log"; echo "FAIL: building $module"; exit 1; }
    done
    mkdir -p "$vscode/node_modules/@vscode/ripgrep/bin"
    ln -sfn "$(command -v rg)" "$vscode/node_modules/@vscode/ripgrep/bin/rg"
    ln -sfn node_modules "$vscode/node_modules.asar"
    ln -sfn code-linux.sh "$vscode/bin/remote-cli/code-server"
    ln -sfn browser-linux.sh "$vscode/bin/helpers/browser.sh"
    (cd "$vscode/extensions" && npm install --omit=dev --ignore-scripts --no-audit --no-fund --loglevel=error &&
        node postinstall.mjs >/dev/null)
    touch "$code_server/.prepared"
}
if [ ! -f "$code_server/.prepared" ]; then
    if ! command -v rg >/dev/null 2>&1; then
        echo "FAIL: ripgrep is not installed (Debian: apt-get install ripgrep)"
        exit 1
    fi
    echo "preparing code-server (native modules from source)"
    (prepare_code_server)
fi

# A fresh profile each run: home, config, cache and data inside WORK.
profile=$work/profile
rm -rf "$profile" "$work/screenshots"
mkdir -p "$profile/home" "$profile/config" "$profile/cache" "$profile/data/User" "$profile/data/Machine" \
    "$profile/extensions" "$work/screenshots"
cat >"$profile/data/User/settings.json" <<'JSON'
{
  "terminal.integrated.gpuAcceleration": "off",
  "workbench.startupEditor": "none",
  "workbench.tips.enabled": false,
  "workbench.colorTheme": "Default Dark Modern",
  "extensions.autoCheckUpdates": false,
  "extensions.autoUpdate": false,
  "extensions.ignoreRecommendations": true,
  "update.mode": "none",
  "telemetry.telemetryLevel": "off",
  "chat.commandCenter.enabled": false,
  "editor.minimap.enabled": false,
  "editor.hover.delay": 100,
  "editor.semanticHighlighting.enabled": true,
  "files.autoSave": "off",
  "git.enabled": false
}
JSON
# The workbench takes its environment from a login shell, as it would for a user who
# put the installation on PATH in their profile.
echo "PATH=\"$prefix/bin:\$PATH\"" >"$profile/home/.profile"
export HOME=$profile/home XDG_CONFIG_HOME=$profile/config XDG_CACHE_HOME=$profile/cache \
    XDG_DATA_HOME=$profile/home/.local/share
# An empty gallery: nothing is looked up or fetched from a marketplace.
export EXTENSIONS_GALLERY='{}'
code_server_cli() {
    node "$code_server/out/node/entry.js" --user-data-dir "$profile/data" \
        --extensions-dir "$profile/extensions" "$@"
}
code_server_cli --install-extension "$vsix" >"$work/install-extension.log" 2>&1 ||
    { cat "$work/install-extension.log"; echo "FAIL: installing $vsix"; exit 1; }

workspace=$work/workspace
rm -rf "$workspace"
cp -R "$here/workspace" "$workspace"

port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
# In a session of its own, so that its helpers (the extension host, the terminals'
# host, the file watcher, the editor server) end with it when the trap ends the group.
setsid node "$code_server/out/node/entry.js" --user-data-dir "$profile/data" \
    --extensions-dir "$profile/extensions" --auth none --disable-update-check \
    --disable-telemetry --disable-workspace-trust --disable-getting-started-override \
    --ignore-last-opened --bind-addr "127.0.0.1:$port" "$workspace" \
    >"$work/code-server.log" 2>&1 </dev/null &
server=$!
trap 'kill -TERM -- -"$server" 2>/dev/null || true' EXIT INT TERM

TARNIX_CODE_SERVER_URL=http://127.0.0.1:$port TARNIX_WORKSPACE=$workspace \
    TARNIX_PREFIX=$prefix TARNIX_CHROMIUM=$chromium TARNIX_SCREENSHOTS=$work/screenshots \
    TARNIX_MACHINE_SETTINGS=$profile/data/Machine/settings.json \
    NODE_PATH=$packages/node_modules timeout 600 node --test --test-concurrency=1 \
    "$here/vscode.test.js" || { status=$?; echo "code-server's log: $work/code-server.log"; exit $status; }
