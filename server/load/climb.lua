-- wrk: players from LINE on post a score one above their last, so each post is a new best and
-- stays near the rank it started at. args: TOKENS-FILE LINE COUNT START-SCORE
local players, n, score = {}, 0, 0
function init(args)
  local first, count = tonumber(args[2]), tonumber(args[3])
  score = tonumber(args[4])
  local i = 0
  for line in io.lines(args[1]) do
    i = i + 1
    if i >= first and i < first + count then
      local id, token = line:match("(%S+) (%S+)")
      players[#players + 1] = {id, token}
    end
    if i >= first + count then break end
  end
end
function request()
  n = n + 1
  score = score + 1
  local p = players[n % #players + 1]
  return wrk.format("POST", "/v1/boards/kills/scores",
    {["Authorization"] = "Bearer " .. p[2], ["Content-Type"] = "application/json"},
    string.format('{"player_id":"%s","score":%d}', p[1], score))
end
