-- wrk: reads the top ten and the rows around a random seeded player, in turn.
local players = {}
local boards = {"kills", "honor", "achievements"}
local n = 0

function init(args)
  for line in io.lines(args[1]) do
    local id, token = line:match("(%S+) (%S+)")
    players[#players + 1] = {id, token}
  end
end

function request()
  n = n + 1
  local b = boards[n % 3 + 1]
  if n % 2 == 0 then return wrk.format("GET", "/v1/boards/" .. b .. "/top?limit=10") end
  local p = players[math.random(#players)]
  return wrk.format("GET", "/v1/boards/" .. b .. "?around=me&limit=5",
    {["Authorization"] = "Bearer " .. p[2]})
end
