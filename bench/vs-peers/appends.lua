-- 100k string appends: 4 strings of 25000 one-character appends each.
local total = 0
for j = 1, 4 do
  local s = ""
  for i = 1, 25000 do
    s = s .. "x"
  end
  total = total + #s
end
print(total)
