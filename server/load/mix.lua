-- wrk: reads and posts mixed on a seeded board: a third each of around=me for a random player,
-- the top ten, and a new best from a player near the middle. args: TOKENS-FILE PLAYERS
local players, n = {}, 0
local mid_score
function init(args)
  for line in io.lines(args[1]) do
    local id, token = line:match("(%S+) (%S+)")
    players[#players + 1] = {id, token}
  end
  mid_score = math.floor(#players / 2) + math.random(0, 1000) * 1000
end
function request()
  n = n + 1
  if n % 3 == 0 then
    return wrk.format("GET", "/v1/boards/kills/top?limit=10")
  end
  local p = players[math.random(#players)]
  if n % 3 == 1 then
    return wrk.format("GET", "/v1/boards/kills?around=me&limit=5",
      {["Authorization"] = "Bearer " .. p[2]})
  end
  mid_score = mid_score + 1
  local m = players[math.floor(#players / 2) + math.random(0, 999)]
  return wrk.format("POST", "/v1/boards/kills/scores",
    {["Authorization"] = "Bearer " .. m[2], ["Content-Type"] = "application/json"},
    string.format('{"player_id":"%s","score":%d}', m[1], mid_score))
end
