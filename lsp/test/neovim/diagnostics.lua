-- Opens the script in TARNIX_SCRIPT, attaches tarnix-lsp (TARNIX_LSP) to it, waits for
-- its diagnostics and checks their line and message. Writes PASS or FAIL and exits
-- with status 0 or 1; the server is stopped whatever happens.
local server = os.getenv("TARNIX_LSP")
local script = os.getenv("TARNIX_SCRIPT")
local expected_line = 8 -- 0-based: the ninth line of the file
local expected_message = "Illegal Command SPEAK"
local timeout_ms = 20000

local client_id
local server_exit

local function finish(passed, message)
  io.stdout:write((passed and "PASS: " or "FAIL: ") .. message .. "\n")
  if client_id and not server_exit then
    vim.lsp.stop_client(client_id, true)
    vim.wait(2000, function() return server_exit ~= nil end, 20)
  end
  vim.cmd(passed and "qall!" or "cquit!")
end

local ok, failure = pcall(function()
  vim.cmd("edit " .. vim.fn.fnameescape(script))
  local buffer = vim.api.nvim_get_current_buf()
  client_id = vim.lsp.start_client({
    name = "tarnix",
    cmd = { server },
    root_dir = vim.fn.fnamemodify(script, ":h"),
    on_exit = function(code, signal) server_exit = { code = code, signal = signal } end,
  })
  if not client_id then
    return finish(false, "the server " .. server .. " could not be started")
  end
  vim.lsp.buf_attach_client(buffer, client_id)

  local arrived = vim.wait(timeout_ms, function()
    return #vim.diagnostic.get(buffer) > 0 or server_exit ~= nil
  end, 50)
  local found = vim.diagnostic.get(buffer)
  if #found == 0 then
    if server_exit then
      return finish(false, string.format("the server exited (code %s, signal %s) before it "
        .. "published diagnostics", tostring(server_exit.code), tostring(server_exit.signal)))
    end
    return finish(false, arrived and "no diagnostics" or
      string.format("the server published no diagnostics within %d ms", timeout_ms))
  end
  local diagnostic = found[1]
  if diagnostic.lnum ~= expected_line or diagnostic.message ~= expected_message then
    return finish(false, string.format("expected %q on line %d, got %q on line %d",
      expected_message, expected_line + 1, diagnostic.message, diagnostic.lnum + 1))
  end

  -- A clean shutdown: shutdown, exit, and status 0.
  vim.lsp.stop_client(client_id)
  if not vim.wait(5000, function() return server_exit ~= nil end, 20) then
    return finish(false, "the server did not exit after shutdown")
  end
  if server_exit.code ~= 0 then
    return finish(false, "the server exited with status " .. tostring(server_exit.code)
      .. " after shutdown")
  end
  finish(true, string.format("%q on line %d", diagnostic.message, diagnostic.lnum + 1))
end)
if not ok then
  finish(false, "error in the test: " .. tostring(failure))
end
