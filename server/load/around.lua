-- wrk: one player's rows around them, again and again. args: TOKENS-FILE LINE
local token
function init(args)
  local want, n = tonumber(args[2]), 0
  for line in io.lines(args[1]) do
    n = n + 1
    if n == want then token = line:match("%S+ (%S+)") end
  end
end
function request()
  return wrk.format("GET", "/v1/boards/kills?around=me&limit=5",
    {["Authorization"] = "Bearer " .. token})
end
