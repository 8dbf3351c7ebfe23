-- After the set-up of docs/editors.md has run as init.lua: the server was
-- started for the .sy file and its diagnostics are shown.
local shown = vim.wait(10000, function() return #vim.diagnostic.get(0) > 0 end, 20)
local clients = vim.lsp.get_active_clients()
if shown and #clients == 1 and clients[1].name == "sysy-lsp" then
  io.stderr:write("ok     the set-up of docs/editors.md starts sysy-lsp and shows its diagnostics\n")
  vim.cmd("qall!")
else
  io.stderr:write("FAILED the set-up of docs/editors.md: " .. #clients .. " clients, diagnostics shown: " ..
                  tostring(shown) .. "\n")
  vim.cmd("cquit! 1")
end
