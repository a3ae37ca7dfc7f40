-- Fill a 1M-element table, then sum it.
local t = {}
for i = 1, 1000000 do
  t[i] = i
end
local s = 0
for i = 1, 1000000 do
  s = s + t[i]
end
print(s)
