#!/bin/sh
# Runs the Neovim test: run.sh SERVER SCRIPT. Exits 77, which CTest counts as skipped,
# when nvim is not installed; Neovim's cache, state, data and configuration live in a
# temporary folder that is removed afterwards.
set -u
server=$(readlink -f "$1") script=$(readlink -f "$2")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../../cmake/neovim_home.sh"
if [ ! -x "$server" ]; then
    echo "FAIL: the server $server is missing or not executable"
    exit 1
fi
TARNIX_LSP=$server TARNIX_SCRIPT=$script timeout 60 nvim --headless --clean -n \
    -c "luafile $here/diagnostics.lua" </dev/null
status=$?
if [ "$status" -eq 124 ]; then
    echo "FAIL: nvim did not finish within 60 seconds"
fi
exit "$status"
