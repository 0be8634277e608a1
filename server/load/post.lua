-- wrk: posts a random score for a random seeded player to one of the three boards.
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
  local p = players[math.random(#players)]
  local b = boards[n % 3 + 1]
  local score = b == "achievements" and math.random(0, 40) or math.random(0, 1000000)
  return wrk.format("POST", "/v1/boards/" .. b .. "/scores",
    {["Authorization"] = "Bearer " .. p[2], ["Content-Type"] = "application/json"},
    string.format('{"player_id":"%s","score":%d}', p[1], score))
end
