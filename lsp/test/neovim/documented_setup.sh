#!/bin/sh
# The Neovim setup that docs/editor-server.md shows, run as written (with the built
# server for `tarnix-lsp`) on two scripts opened at once: both buffers must share one
# server; and its mend for a CR LF file. documented_setup.sh SERVER GUIDE. Exits 77, which CTest counts as skipped,
# when nvim is not installed.
set -u
server=$(readlink -f "$1") guide=$(readlink -f "$2")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../../cmake/neovim_home.sh"
# The first lua block after the Neovim heading.
awk '/^## Neovim/ { section = 1 } section && /^```lua/ { inside = 1; next }
     inside && /^```/ { exit } inside { print }' "$guide" |
    sed "s|\"tarnix-lsp\"|\"$server\"|" >"$home/init.lua"
if ! grep -q "$server" "$home/init.lua"; then
    echo "FAIL: no Neovim setup that starts tarnix-lsp in $guide"
    exit 1
fi
printf 'NUKE\n' >"$home/a.tnx"
printf 'NUKE\n' >"$home/b.tnx"
cd "$home" || exit 1
# A client counts once it is initialized: wait for the first, then give a second
# (the fault) time to start too.
clients=$(timeout 60 nvim --headless -n -u "$home/init.lua" -p a.tnx b.tnx \
    -c 'lua vim.wait(30000, function() return #vim.lsp.get_active_clients() > 0 end)' \
    -c 'sleep 1' \
    -c 'lua io.stdout:write(#vim.lsp.get_active_clients() .. "\n")' -c 'qa!' </dev/null)
if [ "$clients" != "1" ]; then
    echo "FAIL: two buffers started ${clients:-no} servers, not one"
    exit 1
fi

# The guide's mend for a CR LF file, as written: after it the server is sent the file's
# new text, and the CR LF warning goes.
mend=$(sed -n 's/.*`:\(set ff=unix[^`]*\)`.*/\1/p' "$guide" | head -n 1)
if [ -z "$mend" ]; then
    echo "FAIL: no ':set ff=unix' mend for CR LF files in $guide"
    exit 1
fi
printf 'SIMPLE x\r\nFIRELN x\r\nNUKE\r\n' >"$home/c.tnx"
crlf_warnings='lua io.stdout:write(#vim.tbl_filter(function(d) return d.code == "crlf-line-ends" end, vim.diagnostic.get(0)) .. " ")'
counts=$(timeout 60 nvim --headless -n -u "$home/init.lua" c.tnx \
    -c 'lua vim.wait(30000, function() return #vim.diagnostic.get(0) > 0 end)' \
    -c "$crlf_warnings" -c "$mend" \
    -c 'lua vim.wait(30000, function() return #vim.diagnostic.get(0) == 0 end)' \
    -c "$crlf_warnings" -c 'qa!' </dev/null 2>/dev/null | tr -d '\n')
case $counts in
    *"1 0 ") ;;
    *) echo "FAIL: CR LF warnings before and after '$mend': ${counts:-none}"; exit 1 ;;
esac
