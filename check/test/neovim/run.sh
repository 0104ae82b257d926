#!/bin/sh
# Reads tarnix-check's lines into Neovim's quickfix list with its default errorformat,
# headless: run.sh CHECKER. Exits 77, which CTest counts as skipped, without nvim.
set -u
checker=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../../cmake/neovim_home.sh"
cd "$home" || exit 1
printf 'SIMPLE oop\nFORCE x = 1 # x\nFIRELN oops\nNUKE\n' >script.tnx
"$checker" script.tnx >findings.txt
[ $? -eq 1 ] || { echo "FAIL: tarnix-check did not report the error"; exit 1; }
timeout 60 nvim --headless --clean -n -c "luafile $here/quickfix.lua" </dev/null
status=$?
[ "$status" -eq 124 ] && echo "FAIL: nvim did not finish within 60 seconds"
exit "$status"
