#!/bin/sh
# Runs the Neovim test: run.sh SERVER SCRIPT. Exits 77, which CTest counts as skipped,
# when nvim is not installed; Neovim's cache, state, data and configuration live in a
# temporary folder that is removed afterwards.
set -u
server=$(readlink -f "$1") script=$(readlink -f "$2")
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v nvim >/dev/null 2>&1; then
    echo "SKIP: nvim is not installed (Debian: apt-get install neovim)"
    exit 77
fi
if [ ! -x "$server" ]; then
    echo "FAIL: the server $server is missing or not executable"
    exit 1
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_CACHE_HOME="$home/cache" XDG_STATE_HOME="$home/state" XDG_DATA_HOME="$home/data"
export XDG_CONFIG_HOME="$home/config" HOME="$home"
TARNIX_LSP=$server TARNIX_SCRIPT=$script timeout 60 nvim --headless --clean -n \
    -c "luafile $here/diagnostics.lua" </dev/null
status=$?
if [ "$status" -eq 124 ]; then
    echo "FAIL: nvim did not finish within 60 seconds"
fi
exit "$status"
