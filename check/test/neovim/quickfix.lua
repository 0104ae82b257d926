-- Loads findings.txt with the default 'errorformat' and checks every entry: file,
-- line, column and text, as :cfile would show them (that format reads no type, so the
-- severity stays in the text).
local function fail(message)
  io.stdout:write("FAIL: " .. message .. "\n")
  vim.cmd("cquit 1")
end

vim.cmd("cgetfile findings.txt")
-- The error, its notes, then the warnings in line order.
local expected = {
  { lnum = 3, col = 1, text = "error: TEXT must be surrounded" },
  { lnum = 3, col = 1, text = "note: tarnix reports this as line 2" },
  { lnum = 3, col = 8, text = "note: an unquoted text must be a declared name" },
  { lnum = 2, col = 1, text = "warning: this line is dropped because it holds" },
}
local entries = vim.fn.getqflist()
local valid = {}
for _, entry in ipairs(entries) do
  if entry.valid == 1 then
    table.insert(valid, entry)
  end
end
if #valid ~= #expected then
  fail(#valid .. " valid quickfix entries, expected " .. #expected)
end
for i, want in ipairs(expected) do
  local got = valid[i]
  if vim.fn.bufname(got.bufnr) ~= "script.tnx" then
    fail("entry " .. i .. " names " .. vim.fn.bufname(got.bufnr))
  end
  if got.lnum ~= want.lnum or got.col ~= want.col then
    fail(("entry %d at %d:%d, expected %d:%d"):format(i, got.lnum, got.col, want.lnum, want.col))
  end
  if not got.text:find(want.text, 1, true) then
    fail("entry " .. i .. " reads: " .. got.text)
  end
end
io.stdout:write("ok: " .. #valid .. " quickfix entries\n")
vim.cmd("qall!")
