-- 100k raised and handled errors.
local function oops()
  error("oops")
end
local n = 0
for i = 1, 100000 do
  if not pcall(oops) then
    n = n + 1
  end
end
print(n)
