-- 1M NUMBER multiply-adds with a fractional factor.
local acc = 0.0
local x = 1.25
for i = 1, 1000000 do
  acc = acc + i * x
end
print(string.format("%.0f", acc))
