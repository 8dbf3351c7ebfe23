-- Neovim's own LSP client against sysy-lsp: opens a program, shows its
-- diagnostics, edits it, asks for its symbols and selection ranges.
-- Run headless: SYSY_LSP=... SYSY_PROGRAM=... nvim --headless --clean -u NONE -c "luafile editor_test.lua"
local server = os.getenv("SYSY_LSP")
local program = os.getenv("SYSY_PROGRAM")
-- The encoding the client offers: unset, Neovim's default (UTF-16).
local encoding = os.getenv("SYSY_ENCODING")
if encoding == "" then encoding = nil end
local failures = 0

local function say(line)
  io.stderr:write(line .. "\n")
end

local function check(ok, what)
  if ok then
    say("ok     " .. what)
  else
    failures = failures + 1
    say("FAILED " .. what)
  end
  return ok
end

local function finish()
  say(failures == 0 and "all passed" or (failures .. " failed"))
  vim.cmd(failures == 0 and "qall!" or "cquit! 1")
end

local function main()
  vim.cmd("edit " .. vim.fn.fnameescape(program))
  local buf = vim.api.nvim_get_current_buf()
  local capabilities = vim.lsp.protocol.make_client_capabilities()
  if encoding then
    capabilities.offsetEncoding = { encoding }
    capabilities.general = { positionEncodings = { encoding } }
  end
  local answered_encoding
  local client_id = vim.lsp.start_client({
    name = "sysy-lsp",
    cmd = { server },
    root_dir = vim.fn.fnamemodify(program, ":h"),
    capabilities = capabilities,
    -- Neovim before 0.9 takes the encoding from here, not from the server.
    offset_encoding = encoding,
    on_init = function(_, result)
      answered_encoding = result.offsetEncoding or result.capabilities.positionEncoding
    end,
  })
  if not check(client_id ~= nil, "the client starts the server") then return end
  vim.lsp.buf_attach_client(buf, client_id)
  local client = vim.lsp.get_client_by_id(client_id)
  check(vim.wait(10000, function() return client.initialized end, 20), "the server is initialized")
  check(client.offset_encoding == (encoding or "utf-16") and answered_encoding == client.offset_encoding,
        "positions in " .. tostring(client.offset_encoding) .. ", as the server answered: " .. tostring(answered_encoding))

  -- The diagnostics, where the stray '@' is: line 15, after a comment with
  -- a two-byte character (column counted by the client's own encoding).
  local shown = vim.wait(10000, function() return #vim.diagnostic.get(buf) > 0 end, 20)
  check(shown, "diagnostics are shown")
  local diagnostics = vim.diagnostic.get(buf)
  local stray
  for _, d in ipairs(diagnostics) do
    if d.code == "stray_character" then stray = d end
  end
  local line15 = vim.api.nvim_buf_get_lines(buf, 14, 15, false)[1]
  local at = line15:find("@", 1, true) - 1  -- the byte column nvim keeps
  check(stray ~= nil and stray.lnum == 14 and stray.col == at,
        "the stray '@' is at line 15, byte column " .. at .. " (got " .. vim.inspect(stray and { stray.lnum, stray.col }) .. ")")
  check(stray ~= nil and stray.severity == vim.diagnostic.severity.ERROR, "it is an error")

  -- Delete the '@' as a user does: an incremental change.
  vim.api.nvim_win_set_cursor(0, { 15, at })
  vim.cmd("normal! x")
  local cleared = vim.wait(10000, function()
    for _, d in ipairs(vim.diagnostic.get(buf)) do
      if d.code == "stray_character" then return false end
    end
    return true
  end, 20)
  check(cleared, "the diagnostic goes once the '@' is deleted")

  -- Document symbols.
  local answers = vim.lsp.buf_request_sync(buf, "textDocument/documentSymbol",
    { textDocument = vim.lsp.util.make_text_document_params(buf) }, 10000)
  local names = {}
  for _, answer in pairs(answers or {}) do
    for _, symbol in ipairs(answer.result or {}) do table.insert(names, symbol.name) end
  end
  check(table.concat(names, ",") == "N,total,add,main", "document symbols: " .. table.concat(names, ","))

  -- A selection range on "total" in "total = add(total, i);".
  local params = { textDocument = vim.lsp.util.make_text_document_params(buf),
                   positions = { { line = 11, character = 5 } } }
  answers = vim.lsp.buf_request_sync(buf, "textDocument/selectionRange", params, 10000)
  local range
  for _, answer in pairs(answers or {}) do
    if answer.result and answer.result[1] then range = answer.result[1].range end
  end
  check(range ~= nil and range.start.line == 11 and range.start.character == 4 and range["end"].character == 9,
        "the innermost selection is the name: " .. vim.inspect(range))

  -- Definition, hover and rename.
  do
    -- Jump from the call of add (line 12) to its definition (line 5).
    vim.api.nvim_win_set_cursor(0, { 12, 14 })
    vim.lsp.buf.definition()
    local jumped = vim.wait(10000, function()
      local cursor = vim.api.nvim_win_get_cursor(0)
      return cursor[1] == 5 and cursor[2] == 4
    end, 20)
    check(jumped, "definition jumps to add's name: " .. vim.inspect(vim.api.nvim_win_get_cursor(0)))

    -- Hover on the call: a floating window with the signature.
    vim.api.nvim_win_set_cursor(0, { 12, 14 })
    vim.lsp.buf.hover()
    local shown_text
    vim.wait(10000, function()
      for _, win in ipairs(vim.api.nvim_list_wins()) do
        if vim.api.nvim_win_get_config(win).relative ~= "" then
          shown_text = table.concat(vim.api.nvim_buf_get_lines(vim.api.nvim_win_get_buf(win), 0, -1, false), "\n")
          return true
        end
      end
      return false
    end, 20)
    check(shown_text ~= nil and shown_text:find("int add(int a, int b)", 1, true) ~= nil,
          "hover shows add's signature: " .. vim.inspect(shown_text))
    for _, win in ipairs(vim.api.nvim_list_wins()) do
      if vim.api.nvim_win_get_config(win).relative ~= "" then vim.api.nvim_win_close(win, true) end
    end

    -- Rename total to sum: its declaration and its uses.
    vim.api.nvim_win_set_cursor(0, { 3, 5 })
    vim.lsp.buf.rename("sum")
    local renamed = vim.wait(10000, function()
      local text = table.concat(vim.api.nvim_buf_get_lines(buf, 0, -1, false), "\n")
      return not text:find("total", 1, true)
    end, 20)
    local lines = vim.api.nvim_buf_get_lines(buf, 0, -1, false)
    check(renamed and lines[3] == "int sum;" and lines[12] == "    sum = add(sum, i);",
          "rename changes the declaration and every use: " .. vim.inspect({ lines[3], lines[12], lines[15] }))
  end

  vim.lsp.stop_client(client_id)
  check(vim.wait(10000, function() return vim.lsp.client_is_stopped(client_id) end, 20), "the server stops")
end

local ok, problem = pcall(main)
if not ok then
  failures = failures + 1
  say("FAILED with an error: " .. tostring(problem))
end
finish()
