-- 1M procedure calls (the IN OUT parameter comes back as the result).
local function bump(x)
  x = x + 1
  return x
end
local n = 0
for i = 1, 1000000 do
  n = bump(n)
end
print(n)
