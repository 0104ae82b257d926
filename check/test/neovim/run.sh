#!/bin/sh
# Reads tarnix-check's lines into Neovim's quickfix list with its default errorformat,
# headless: run.sh CHECKER. Exits 77, which CTest counts as skipped, without nvim.
set -u
checker=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v nvim >/dev/null 2>&1; then
    echo "SKIP: nvim is not installed (Debian: apt-get install neovim)"
    exit 77
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_CACHE_HOME="$home/cache" XDG_STATE_HOME="$home/state" XDG_DATA_HOME="$home/data"
export XDG_CONFIG_HOME="$home/config" HOME="$home"
cd "$home" || exit 1
printf 'SIMPLE oop\nFORCE x = 1 # x\nFIRELN oops\nNUKE\n' >script.tnx
"$checker" script.tnx >findings.txt
[ $? -eq 1 ] || { echo "FAIL: tarnix-check did not report the error"; exit 1; }
timeout 60 nvim --headless --clean -n -c "luafile $here/quickfix.lua" </dev/null
status=$?
[ "$status" -eq 124 ] && echo "FAIL: nvim did not finish within 60 seconds"
exit "$status"
