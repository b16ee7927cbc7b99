-- wrk script for the score server bench (tools/score_server_bench.py): the request lines the
-- game sends (protocol/protocol.cpp). Ids 1..PLAYERS exist (the pre-filled ranking). MODE says
-- which lines:
--   mix      half score updates, half ranking lists (the default). An update either raises a
--            best or leaves it; one update in ten comes from an id above them that was never
--            issued, which adds a new player under a fresh id, as a newcomer's first best does.
--   updates  only the score updates of mix
--   lists    only the ranking lists of mix
--   bests    score updates that are each a new best: a known id, a score above BASE that no
--            line sent before it reached (BASE must be above every best already stored; at
--            most 16 threads)
--   wrk ... -s score_load.lua URL -- PLAYERS LINES SEED [MODE [BASE]] [check]
-- Each wrk thread makes LINES request lines from SEED + its index before the clock starts and
-- sends them in order, round and round: every server measured with the same arguments gets the
-- same lines in the same order on the same connection (bests makes each line as it goes, from the
-- same seed). "check" reads every reply and counts those that are not what the game expects
-- (slower: not for timed runs).
-- done() prints one JSON line: counts, errors, latency percentiles in microseconds and the whole
-- latency histogram, so several runs can be merged into one percentile.

local threads = {}
local kStride = 16

function setup(thread)
  thread:set("index", #threads)
  table.insert(threads, thread)
end

local function checkReply(status, headers, body)
  if status == 200 and body:sub(1, 8) == "success," then
    updates = updates + 1
  elseif status == 200 and body:find("#", 1, true) then
    rankings = rankings + 1
  else
    refused = refused + 1
    if refusedSample == "" then refusedSample = status .. " " .. body:sub(1, 40) end
  end
end

local function updatePath(uid, score)
  return "/rankingScoreUpdate2.php?aid=36&os=1&uid=" .. uid .. "&score=" .. score ..
         "&unit=%E7%82%B9"
end

function init(args)
  players = tonumber(args[1])
  local count = tonumber(args[2])
  math.randomseed(tonumber(args[3]) + index)
  mode = "mix"
  local check = false
  for i = 4, #args do
    if args[i] == "check" then check = true
    elseif tonumber(args[i]) then base = tonumber(args[i])
    else mode = args[i] end
  end
  lines = {}
  for i = 1, count do
    local uid = math.random(1, players)
    local path
    local update = math.random(0, 1) == 0
    if update then
      if math.random(1, 10) == 1 then uid = players + math.random(1, players) end
      path = updatePath(uid, math.random(0, 99999))
    else
      path = "/rankingSelect2.php?aid=36&os=1&uid=" .. uid
    end
    if mode == "mix" or (mode == "updates") == update then
      lines[#lines + 1] = wrk.format("GET", path)
    end
  end
  nextLine = 0
  sent = 0
  updates, rankings, refused, refusedSample = 0, 0, 0, ""
  if check then response = checkReply end
end

function request()
  if mode == "bests" then
    -- Rising in every thread, never the same in two: thread i (of at most kStride) sends
    -- BASE + i + k * kStride for k = 1, 2, ...
    sent = sent + 1
    return wrk.format("GET", updatePath(math.random(1, players), base + index + sent * kStride))
  end
  nextLine = nextLine % #lines + 1
  return lines[nextLine]
end

function done(summary, latency, requests)
  local e = summary.errors
  local buckets = {}
  local i = 1
  while true do
    -- Past the last bucket wrk answers value 0 (no latency is 0 us) with a count that is not.
    local value, count = latency(i)
    if value == nil or value == 0 or count == nil or count == 0 then break end
    buckets[#buckets + 1] = "[" .. value .. "," .. count .. "]"
    i = i + 1
  end
  local u, r, x, sample = 0, 0, 0, ""
  for _, t in ipairs(threads) do
    u = u + t:get("updates")
    r = r + t:get("rankings")
    x = x + t:get("refused")
    if sample == "" then sample = t:get("refusedSample") end
  end
  io.write(string.format(
    '{"requests":%d,"duration_us":%d,"errors":{"connect":%d,"read":%d,"write":%d,' ..
    '"status":%d,"timeout":%d},"p50_us":%d,"p99_us":%d,"max_us":%d,' ..
    '"checked":{"updates":%d,"rankings":%d,"refused":%d,"refused_sample":"%s"},' ..
    '"histogram_us":[%s]}\n',
    summary.requests, summary.duration, e.connect, e.read, e.write, e.status, e.timeout,
    latency:percentile(50), latency:percentile(99), latency.max, u, r, x,
    sample:gsub('[%c"\\]', "?"), table.concat(buckets, ",")))
end
