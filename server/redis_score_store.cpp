#include "server/redis_score_store.h"
#include "server/server_log.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace zabolin::server {
namespace {

constexpr char kLayout[] = "2";
constexpr char kLayoutWithoutMarks[] = "1";  // the same keys but the two mark sets: none marked
constexpr int kIdAttempts = 32;  // fresh ids drawn before giving up; a clash is already rare
constexpr long long kUnknownPlayer = -2;
constexpr long long kIdTaken = -1;

// Every script takes the same keys, in the order of keysOf: names, entries, ranking, arrivals,
// top, layout, verified, disputed, skipped.

// Refuses keys of another kind under our names, and keys of a ranking without the layout mark;
// marks an empty ranking as ours, and takes a ranking of the layout before the replay marks as it
// is (it has no marks yet). ARGV the layout, the layout before.
constexpr char kCheckLayout[] = R"lua(
local kinds = {'hash', 'hash', 'zset', 'string', 'hash', 'string', 'set', 'set', 'zset'}
for i = 1, 9 do
  local kind = redis.call('TYPE', KEYS[i]).ok
  if kind ~= 'none' and kind ~= kinds[i] then return 'the key ' .. KEYS[i] .. ' holds a ' .. kind end
end
local layout = redis.call('GET', KEYS[6])
if not layout then
  if redis.call('EXISTS', KEYS[1], KEYS[2], KEYS[3], KEYS[4], KEYS[5], KEYS[7], KEYS[8]) > 0 then
    return 'keys of a ranking are there without its layout mark ' .. KEYS[6]
  end
  redis.call('SET', KEYS[6], ARGV[1])
  return 'ok'
end
if layout == ARGV[2] then
  redis.call('SET', KEYS[6], ARGV[1])
  return 'ok'
end
if layout ~= ARGV[1] then return 'the ranking is kept in layout ' .. layout end
return 'ok'
)lua";

// The top list kept ready (KEYS[5]) holds the first `rows` players; a change of a player placed
// among them drops it, to be built again by the next ranking page.
constexpr char kTopGuard[] = R"lua(
local function shownRows()
  return tonumber(redis.call('HGET', KEYS[5], 'rows') or 0)
end
local function dropTopIfAmong(entry, rows)
  local rank = redis.call('ZRANK', KEYS[3], entry)
  if rows > 0 and rank and rank < rows then
    redis.call('DEL', KEYS[5])
    return 0
  end
  return rows
end
)lua";

// What this server writes into the sorted set, and only that, is a ranking entry: the member
// "ARRIVAL:ID" (15 digits, an id 1..2147483647) that the player's field of `entries` names, its
// score minus a best 0..2147483647. Anything else (written by someone else) is set aside into
// KEYS[9] with its score, so that ranks and counts are those of the real entries.
constexpr char kEntryGuard[] = R"lua(
local function validEntry(member, score)
  local s = tonumber(score)
  if not s or s ~= s or s > 0 or s < -2147483647 or s ~= math.floor(s) then return false end
  local id = string.match(member, '^%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d:([1-9]%d*)$')
  return id ~= nil and #id <= 10 and tonumber(id) <= 2147483647 and
         redis.call('HGET', KEYS[2], id) == member
end
local function setAside(member)
  local id = string.sub(member, 17)
  if redis.call('HGET', KEYS[2], id) == member then redis.call('HDEL', KEYS[2], id) end
  redis.call('ZADD', KEYS[9], redis.call('ZSCORE', KEYS[3], member), member)
  redis.call('ZREM', KEYS[3], member)
  redis.call('DEL', KEYS[5])
end
-- Scores outside the bests lie at the two ends of the order, where a range finds them at once;
-- a bad entry among the others is found when a page meets it, and by the sweep at start.
local function setAsideOutliers()
  local n = 0
  for _, range in ipairs({{'-inf', '(-2147483647'}, {'(0', '+inf'}}) do
    for _, m in ipairs(redis.call('ZRANGEBYSCORE', KEYS[3], range[1], range[2])) do
      setAside(m)
      n = n + 1
    end
  end
  return n
end
-- Runs `build` until it gives an answer; it gives none after it has set an entry aside, and is
-- run again on the set without it. The answer's last field is the count set aside.
local function settled(build)
  local moved = setAsideOutliers()
  local out = build()
  while not out do
    moved = moved + 1
    out = build()
  end
  out[#out + 1] = moved
  return out
end
)lua";

// ARGV id, score, new id ("0": none drawn yet). Keeps the higher best; a new best gets the next
// arrival, so equal bests keep their order.
constexpr char kSubmit[] = R"lua(
local id = ARGV[1]
if id == '0' or redis.call('HEXISTS', KEYS[1], id) == 0 then
  if ARGV[3] == '0' then return -2 end
  if redis.call('HSETNX', KEYS[1], ARGV[3], '') == 0 then return -1 end
  id = ARGV[3]
end
local rows = shownRows()
local entry = redis.call('HGET', KEYS[2], id)
if entry then
  local held = redis.call('ZSCORE', KEYS[3], entry)
  if held and validEntry(entry, held) and -tonumber(held) >= tonumber(ARGV[2]) then
    return tonumber(id)
  end
  -- A best of another's making in the player's place is replaced like a lower one.
  rows = dropTopIfAmong(entry, rows)
  redis.call('ZREM', KEYS[3], entry)
end
entry = string.format('%015d:%s', redis.call('INCR', KEYS[4]), id)
redis.call('ZADD', KEYS[3], '-' .. ARGV[2], entry)
redis.call('HSET', KEYS[2], id, entry)
redis.call('SREM', KEYS[7], id)
redis.call('SREM', KEYS[8], id)
dropTopIfAmong(entry, rows)
return tonumber(id)
)lua";

// ARGV id, name, new id ("0": none drawn yet).
constexpr char kRename[] = R"lua(
if ARGV[1] ~= '0' and redis.call('HEXISTS', KEYS[1], ARGV[1]) == 1 then
  redis.call('HSET', KEYS[1], ARGV[1], ARGV[2])
  local entry = redis.call('HGET', KEYS[2], ARGV[1])
  if entry then dropTopIfAmong(entry, shownRows()) end
  return tonumber(ARGV[1])
end
if ARGV[3] == '0' then return -2 end
if redis.call('HSETNX', KEYS[1], ARGV[3], ARGV[2]) == 0 then return -1 end
return tonumber(ARGV[3])
)lua";

// ARGV id, rows. Replies: ranked count, 1 when the id is a player (else 0), its name, its rank
// (0: no score), its sorted-set score, the top rows, best first, as one text (for each row the
// name's length in bytes, ":", the name and the sorted-set score, then ";"), and the count of
// entries set aside.
constexpr char kPage[] = R"lua(
return settled(function()
  local out = {redis.call('ZCARD', KEYS[3]), 0, '', 0, '0', ''}
  local name = ARGV[1] ~= '0' and redis.call('HGET', KEYS[1], ARGV[1])
  if name then
    out[2] = 1
    out[3] = name
    local entry = redis.call('HGET', KEYS[2], ARGV[1])
    local score = entry and redis.call('ZSCORE', KEYS[3], entry)
    if score then
      if not validEntry(entry, score) then return setAside(entry) end
      out[4] = redis.call('ZRANK', KEYS[3], entry) + 1
      out[5] = score
    end
  end
  local rows = tonumber(ARGV[2])
  if rows == 0 then return out end
  local kept = redis.call('HMGET', KEYS[5], 'rows', 'list')
  if tonumber(kept[1]) == rows then
    out[6] = kept[2]
    return out
  end
  local top = redis.call('ZRANGE', KEYS[3], 0, rows - 1, 'WITHSCORES')
  local parts = {}
  if #top > 0 then
    local ids = {}
    for i = 1, #top, 2 do
      if not validEntry(top[i], top[i + 1]) then return setAside(top[i]) end
      ids[#ids + 1] = string.sub(top[i], 17)
    end
    local names = redis.call('HMGET', KEYS[1], unpack(ids))
    for i = 1, #ids do
      local n = names[i] or ''
      parts[i] = #n .. ':' .. n .. top[2 * i] .. ';'
    end
  end
  out[6] = table.concat(parts)
  redis.call('HSET', KEYS[5], 'rows', rows, 'list', out[6])
  return out
end)
)lua";

// ARGV id, best, mark (0 none, 1 verified, 2 disputed). 1 when the player's best is that best
// (and now bears the mark, unless it was verified already), else 0.
constexpr char kMark[] = R"lua(
local entry = redis.call('HGET', KEYS[2], ARGV[1])
local held = entry and redis.call('ZSCORE', KEYS[3], entry)
if not held or -tonumber(held) ~= tonumber(ARGV[2]) then return 0 end
if redis.call('SISMEMBER', KEYS[7], ARGV[1]) == 1 then return 1 end
redis.call('SREM', KEYS[7], ARGV[1])
redis.call('SREM', KEYS[8], ARGV[1])
if ARGV[3] == '1' then redis.call('SADD', KEYS[7], ARGV[1]) end
if ARGV[3] == '2' then redis.call('SADD', KEYS[8], ARGV[1]) end
return 1
)lua";

// ARGV rows, verified only (1 or 0). Replies: the count of those shown, then for each shown row,
// best first, its name, its sorted-set score and its mark (0 or 1), then the count of entries set
// aside. Disputed bests are skipped, and with verified only every best not verified.
constexpr char kPublicPage[] = R"lua(
return settled(function()
  local rows = tonumber(ARGV[1])
  local verifiedOnly = ARGV[2] == '1'
  local out = {redis.call('ZCARD', KEYS[3]) - redis.call('SCARD', KEYS[8])}
  if verifiedOnly then out[1] = redis.call('SCARD', KEYS[7]) end
  -- Few verified among many: sorting them beats walking the ranking past everyone unverified.
  -- With more than this, a walk meets a verified best every ZCARD / 4096 rows at worst.
  if verifiedOnly and out[1] <= 4096 then
    local found = {}
    for _, id in ipairs(redis.call('SMEMBERS', KEYS[7])) do
      local entry = redis.call('HGET', KEYS[2], id)
      local score = entry and redis.call('ZSCORE', KEYS[3], entry)
      if score then
        if not validEntry(entry, score) then return setAside(entry) end
        found[#found + 1] = {entry, score, id}
      end
    end
    table.sort(found, function(a, b)
      local x, y = tonumber(a[2]), tonumber(b[2])
      if x ~= y then return x < y end
      return a[1] < b[1]
    end)
    for i = 1, math.min(rows, #found) do
      out[#out + 1] = redis.call('HGET', KEYS[1], found[i][3]) or ''
      out[#out + 1] = found[i][2]
      out[#out + 1] = 1
    end
    return out
  end
  local from, chunk = 0, rows + 16
  while (#out - 1) / 3 < rows do
    local top = redis.call('ZRANGE', KEYS[3], from, from + chunk - 1, 'WITHSCORES')
    if #top == 0 then break end
    for i = 1, #top, 2 do
      if not validEntry(top[i], top[i + 1]) then return setAside(top[i]) end
      local id = string.sub(top[i], 17)
      local verified = redis.call('SISMEMBER', KEYS[7], id)
      local shown = verified == 1 or
                    (not verifiedOnly and redis.call('SISMEMBER', KEYS[8], id) == 0)
      if (#out - 1) / 3 < rows and shown then
        out[#out + 1] = redis.call('HGET', KEYS[1], id) or ''
        out[#out + 1] = top[i + 1]
        out[#out + 1] = verified
      end
    end
    from = from + chunk
  end
  return out
end)
)lua";

// Replies the ranked count and the count of entries set aside.
constexpr char kCount[] = R"lua(
return settled(function() return {redis.call('ZCARD', KEYS[3])} end)
)lua";

// ARGV from, chunk: checks that many entries from that place on. Replies where the next chunk
// starts (-1: the end was reached) and the count of entries set aside.
constexpr char kSweep[] = R"lua(
local from, chunk = tonumber(ARGV[1]), tonumber(ARGV[2])
local top = redis.call('ZRANGE', KEYS[3], from, from + chunk - 1, 'WITHSCORES')
local moved = 0
for i = 1, #top, 2 do
  if not validEntry(top[i], top[i + 1]) then
    setAside(top[i])
    moved = moved + 1
  end
end
if #top < 2 * chunk then return {-1, moved} end
return {from + chunk - moved, moved}
)lua";

constexpr int kSweepChunk = 1000;
constexpr size_t kSkipped = 8;
constexpr size_t kPageFields = 7;

// A best as the sorted set holds it: its negative.
std::optional<int32_t> bestOf(std::string_view text) {
    int64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || n > 0 || n < -int64_t(kMaxScore))
        return std::nullopt;
    return static_cast<int32_t>(-n);
}

// The top rows as the page script writes them: "LENGTH:NAME" and the sorted-set score, then ";".
bool readRows(std::string_view text, std::vector<RankedPlayer>& rows) {
    while (!text.empty()) {
        size_t length = 0;
        const auto [colon, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
        const size_t at = size_t(colon - text.data());
        if (ec != std::errc() || at >= text.size() || *colon != ':' ||
            length > text.size() - at - 1)
            return false;
        const std::string_view name = text.substr(at + 1, length);
        text.remove_prefix(at + 1 + length);
        const size_t end = text.find(';');
        if (end == std::string_view::npos) return false;
        const auto best = bestOf(text.substr(0, end));
        if (!best) return false;
        rows.push_back({int64_t(rows.size()) + 1, std::string(name), *best});
        text.remove_prefix(end + 1);
    }
    return true;
}

}  // namespace

std::vector<std::string> RedisScoreStore::keysOf(const std::string& appId) {
    const std::string tag = "{zabolin:" + appId + "}:";
    return {tag + "names",  tag + "entries",  tag + "ranking",  tag + "arrivals", tag + "top",
            tag + "layout", tag + "verified", tag + "disputed", tag + "skipped"};
}

RedisScoreStore::RedisScoreStore(RedisLink& link, const std::string& appId, IdSource& ids)
    : link_(link),
      ids_(ids),
      keys_(keysOf(appId)),
      submit_(link.add(std::string(kTopGuard) + kEntryGuard + kSubmit)),
      rename_(link.add(std::string(kTopGuard) + kRename)),
      page_(link.add(std::string(kEntryGuard) + kPage)),
      mark_(link.add(kMark)),
      publicPage_(link.add(std::string(kEntryGuard) + kPublicPage)),
      count_(link.add(std::string(kEntryGuard) + kCount)) {}

std::unique_ptr<RedisScoreStore> RedisScoreStore::open(RedisLink& link, const std::string& appId,
                                                       IdSource& ids, std::string& why) {
    std::unique_ptr<RedisScoreStore> store(new RedisScoreStore(link, appId, ids));
    const auto checked =
        link.run(*link.add(kCheckLayout), store->keys_, {kLayout, kLayoutWithoutMarks});
    if (!checked) {
        why = link.lastProblem();
        return nullptr;
    }
    if (checked->kind != RedisValue::Kind::Text || checked->text != "ok") {
        why = checked->text;
        return nullptr;
    }
    // Entries written by others before this start are set aside now, wherever they lie.
    const RedisScript* sweep = link.add(std::string(kEntryGuard) + kSweep);
    for (long long from = 0; from >= 0;) {
        const auto swept =
            link.run(*sweep, store->keys_, {std::to_string(from), std::to_string(kSweepChunk)});
        const auto next =
            swept && swept->kind == RedisValue::Kind::Array && swept->items.size() == 2
                ? swept->items[0].number()
                : std::nullopt;
        if (!next) {
            why = link.explain(swept);
            return nullptr;
        }
        store->noteSetAside(swept->items[1]);
        from = *next;
    }
    return store;
}

void RedisScoreStore::noteSetAside(const RedisValue& moved) const {
    const auto n = moved.number();
    if (!n || *n <= 0) return;
    // Once: the entries are out of the ranking now, for every server on this Redis.
    logLine(LogLevel::Warn,
            "storage: " + std::to_string(*n) + " ranking " +
                (*n == 1 ? "entry that is not a valid best was"
                         : "entries that are not valid bests were") +
                " set aside into " + keys_[kSkipped]);
}

void RedisScoreStore::report(const char* what, const std::optional<RedisValue>& reply) const {
    logLine(LogLevel::Error, std::string("storage: ") + what + ": " + link_.explain(reply));
}

std::optional<PlayerId> RedisScoreStore::write(const RedisScript& script, PlayerId id,
                                               std::string value, const char* what) {
    std::vector<std::string> args = {std::to_string(id), std::move(value), "0"};
    // An id is drawn only for a player the store does not know: at once for a newcomer without
    // one, otherwise once Redis has said that it does not know the id sent.
    auto draw = [&] {
        std::lock_guard lock(drawMutex_);
        args[2] = std::to_string(drawPlayerId(ids_));
    };
    if (id == kNoPlayer) draw();
    for (int attempt = 0; attempt <= kIdAttempts; ++attempt) {
        const auto reply = link_.runKept(script, keys_, args);
        const auto n = reply ? reply->number() : std::nullopt;
        if (!n || (*n != kUnknownPlayer && *n != kIdTaken && (*n < 1 || *n > kMaxPlayerId))) {
            report(what, reply);
            return std::nullopt;
        }
        if (*n > 0) return static_cast<PlayerId>(*n);
        draw();
    }
    logLine(LogLevel::Error, "storage: no free id after " + std::to_string(kIdAttempts) + " draws");
    return std::nullopt;
}

std::optional<PlayerId> RedisScoreStore::submitScore(PlayerId id, int32_t score) {
    if (score < 0) return std::nullopt;
    return write(*submit_, id, std::to_string(score), "cannot store a score");
}

std::optional<PlayerId> RedisScoreStore::rename(PlayerId id, const std::string& name) {
    return write(*rename_, id, name, "cannot store a name");
}

std::optional<RankingPage> RedisScoreStore::rankingFor(PlayerId id, size_t topCount) {
    const std::vector<std::string> args = {std::to_string(id), std::to_string(topCount)};
    // A read changes nothing but the top list kept ready: one that met a broken connection is
    // simply asked again.
    auto reply = link_.run(*page_, keys_, args);
    if (!reply) reply = link_.run(*page_, keys_, args);
    auto fail = [&]() -> std::optional<RankingPage> {
        report("cannot read the ranking", reply);
        return std::nullopt;
    };
    if (!reply || reply->kind != RedisValue::Kind::Array) return fail();
    const std::vector<RedisValue>& f = reply->items;
    if (f.size() != kPageFields) return fail();
    const auto count = f[0].number();
    const auto known = f[1].number();
    const auto rank = f[3].number();
    if (!count || !known || !rank) return fail();

    RankingPage page;
    page.rankedPlayers = *count;
    if (*known == 1) {
        Standing own;
        own.name = f[2].text;
        if (*rank > 0) {
            const auto best = bestOf(f[4].text);
            if (!best) return fail();
            own.rank = *rank;
            own.score = *best;
        }
        page.own = std::move(own);
    }
    if (!readRows(f[5].text, page.top) || page.top.size() > topCount) return fail();
    noteSetAside(f[6]);
    return page;
}

std::optional<int64_t> RedisScoreStore::playerCount() {
    auto reply = link_.run(*count_, keys_, {});
    if (!reply) reply = link_.run(*count_, keys_, {});
    const auto n = reply && reply->kind == RedisValue::Kind::Array && reply->items.size() == 2
                       ? reply->items[0].number()
                       : std::nullopt;
    if (!n) {
        report("cannot count the ranking", reply);
        return std::nullopt;
    }
    noteSetAside(reply->items[1]);
    return *n;
}

}  // namespace zabolin::server

namespace zabolin::server {

std::optional<bool> RedisScoreStore::markReplay(PlayerId id, int32_t best, ReplayMark mark) {
    const auto reply = link_.runKept(
        *mark_, keys_, {std::to_string(id), std::to_string(best), std::to_string(int(mark))});
    const auto n = reply ? reply->number() : std::nullopt;
    if (!n || (*n != 0 && *n != 1)) {
        report("cannot mark a replay", reply);
        return std::nullopt;
    }
    return *n == 1;
}

std::optional<RankingPage> RedisScoreStore::publicRanking(size_t topCount, PublicBests shown) {
    const std::vector<std::string> args = {std::to_string(topCount),
                                           shown == PublicBests::Verified ? "1" : "0"};
    auto reply = link_.run(*publicPage_, keys_, args);
    if (!reply) reply = link_.run(*publicPage_, keys_, args);  // a read: asked again once
    auto fail = [&]() -> std::optional<RankingPage> {
        report("cannot read the public ranking", reply);
        return std::nullopt;
    };
    if (!reply || reply->kind != RedisValue::Kind::Array || reply->items.size() < 2 ||
        reply->items.size() % 3 != 2 || (reply->items.size() - 2) / 3 > topCount)
        return fail();
    const std::vector<RedisValue>& f = reply->items;
    const auto count = f[0].number();
    if (!count) return fail();
    noteSetAside(f.back());
    RankingPage page;
    page.rankedPlayers = *count;
    for (size_t i = 1; i + 1 < f.size(); i += 3) {
        const auto best = bestOf(f[i + 1].text);
        const auto verified = f[i + 2].number();
        if (!best || !verified) return fail();
        page.top.push_back({int64_t(page.top.size()) + 1, f[i].text, *best,
                            *verified == 1 ? ReplayMark::Verified : ReplayMark::None});
    }
    return page;
}

}  // namespace zabolin::server
