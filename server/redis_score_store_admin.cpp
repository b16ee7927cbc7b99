// RedisScoreStore's operator calls: backup, remove, restore and stats while servers run on it.
#include <charconv>
#include <cstdio>
#include <string_view>

#include "server/ranking_file.h"
#include "server/redis_score_store.h"
#include "server/sqlite_score_store.h"

namespace zabolin::server {
namespace {

// The whole ranking at one moment: every name (ID, name pairs), the sorted set with its scores,
// the verified and the disputed IDs.
constexpr char kSnapshot[] = R"lua(
return {redis.call('HGETALL', KEYS[1]), redis.call('ZRANGE', KEYS[3], 0, -1, 'WITHSCORES'),
        redis.call('SMEMBERS', KEYS[7]), redis.call('SMEMBERS', KEYS[8])}
)lua";

// ARGV id. 1 when the player was there and is gone, 0 for an id never issued.
constexpr char kRemove[] = R"lua(
if redis.call('HEXISTS', KEYS[1], ARGV[1]) == 0 then return 0 end
local entry = redis.call('HGET', KEYS[2], ARGV[1])
if entry then redis.call('ZREM', KEYS[3], entry) end
redis.call('HDEL', KEYS[1], ARGV[1])
redis.call('HDEL', KEYS[2], ARGV[1])
redis.call('SREM', KEYS[7], ARGV[1])
redis.call('SREM', KEYS[8], ARGV[1])
redis.call('DEL', KEYS[5])
return 1
)lua";

// KEYS the restore's own names, entries, ranking, verified, disputed; ARGV groups of five: id,
// name, best ('' for none), arrival, mark.
constexpr char kStage[] = R"lua(
for i = 1, #ARGV, 5 do
  local id = ARGV[i]
  redis.call('HSET', KEYS[1], id, ARGV[i + 1])
  if ARGV[i + 2] ~= '' then
    local entry = string.format('%015d:%s', tonumber(ARGV[i + 3]), id)
    redis.call('ZADD', KEYS[3], '-' .. ARGV[i + 2], entry)
    redis.call('HSET', KEYS[2], id, entry)
    if ARGV[i + 4] == '1' then redis.call('SADD', KEYS[4], id) end
    if ARGV[i + 4] == '2' then redis.call('SADD', KEYS[5], id) end
  end
end
return 1
)lua";

// KEYS the ranking's nine, then the restore's five; ARGV the last arrival, the layout. The
// restore's keys take the ranking's names all in this one step; entries set aside stay aside.
constexpr char kSwapIn[] = R"lua(
local into = {1, 2, 3, 7, 8}
for i = 1, 5 do
  if redis.call('EXISTS', KEYS[9 + i]) == 1 then
    redis.call('RENAME', KEYS[9 + i], KEYS[into[i]])
  else
    redis.call('DEL', KEYS[into[i]])
  end
end
redis.call('SET', KEYS[4], ARGV[1])
redis.call('DEL', KEYS[5])
redis.call('SET', KEYS[6], ARGV[2])
return 1
)lua";

// Text rather than a number because it goes to kSwapIn as a script argument, which writes it to
// KEYS[6].
constexpr char kLayout[] = "2";
constexpr size_t kStagedPerCall = 500;  // players per script call: a few kB each, Redis stays quick
// Must stay equal to the width in kStage's '%015d:%s'. The zero padding makes text order match
// number order, so among equal scores Redis lists the lower arrival first.
constexpr size_t kArrivalDigits = 15;

// The whole text has to be the number: "12x", an empty text and a value too big for T all give
// nullopt. Leading zeros are fine, so a padded "000000000000042" reads as 42.
template <typename T>
std::optional<T> numberIn(std::string_view text) {
    T n{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

}  // namespace

// Whatever runs one of these scripts has to call this first, since the handles are dereferenced
// unchecked. stage() doesn't call it itself and relies on restoreFrom() having done so. call_once
// lets concurrent callers register the scripts a single time.
void RedisScoreStore::addAdminScripts() {
    std::call_once(adminOnce_, [&] {
        snapshot_ = link_.add(kSnapshot);
        remove_ = link_.add(kRemove);
        stage_ = link_.add(kStage);
        swapIn_ = link_.add(kSwapIn);
    });
}

// Builds the players from the names first, then lays bests, arrivals and marks over them. One
// malformed name or ranking entry fails the whole call, so a backup is never made from half a
// ranking.
std::optional<std::vector<StoredPlayer>> RedisScoreStore::snapshot(std::string& why) {
    addAdminScripts();
    const auto reply = link_.run(*snapshot_, keys_, {});
    auto fail = [&]() -> std::optional<std::vector<StoredPlayer>> {
        why = "cannot read the ranking: " + link_.explain(reply);
        return std::nullopt;
    };
    // The four items come in the order of kSnapshot's return: names, ranking, verified, disputed.
    if (!reply || reply->kind != RedisValue::Kind::Array || reply->items.size() != 4) return fail();
    const auto& names = reply->items[0].items;
    const auto& ranking = reply->items[1].items;
    std::unordered_map<PlayerId, StoredPlayer> players;
    // HGETALL comes back flat, id then name, hence the step of two.
    for (size_t i = 0; i + 1 < names.size(); i += 2) {
        const auto id = numberIn<PlayerId>(names[i].text);
        if (!id) return fail();
        players[*id] = StoredPlayer{*id, names[i + 1].text, std::nullopt, std::nullopt,
                                    ReplayMark::None};
    }
    for (size_t i = 0; i + 1 < ranking.size(); i += 2) {
        const std::string_view member = ranking[i].text;
        // A member is 15 digits, a colon and the id: "000000000000042:7" is arrival 42 of player
        // 7. At 16 characters or fewer there is no room for an id.
        if (member.size() <= kArrivalDigits + 1 || member[kArrivalDigits] != ':') return fail();
        const auto arrival = numberIn<int64_t>(member.substr(0, kArrivalDigits));
        const auto id = numberIn<PlayerId>(member.substr(kArrivalDigits + 1));
        const auto negative = numberIn<int64_t>(ranking[i + 1].text);
        // Scores are stored negated so that ascending order puts the best first: a best of 500 is
        // -500. The range is tested in 64 bits before the cast to int32_t, and a ranked id without
        // a name is an error.
        if (!arrival || !id || !negative || *negative > 0 || *negative < -int64_t(kMaxScore) ||
            !players.count(*id))
            return fail();
        players[*id].best = static_cast<int32_t>(-*negative);
        players[*id].arrival = *arrival;
    }
    // The number is the set's place in the reply. Disputed comes second, so it wins for an id in
    // both sets; ids without a name are skipped here, not treated as errors.
    for (const auto& [set, mark] : {std::pair{2, ReplayMark::Verified}, {3, ReplayMark::Disputed}})
        for (const RedisValue& member : reply->items[size_t(set)].items)
            if (const auto id = numberIn<PlayerId>(member.text); id && players.count(*id))
                players[*id].mark = mark;
    // The order is the hash map's, so callers can't expect the players sorted by rank or id.
    std::vector<StoredPlayer> out;
    out.reserve(players.size());
    for (auto& [id, p] : players) out.push_back(std::move(p));
    return out;
}

// The ranking is read before any file is made, so a failed read leaves nothing behind on disk. The
// data goes to file.path(), and only place() at the end brings it to the requested path, where
// `overwrite` counts.
bool RedisScoreStore::backupTo(const std::string& path, bool overwrite, std::string& why) {
    const auto players = snapshot(why);
    if (!players) return false;
    BackupFile file(path);
    if (file.path().empty()) {
        why = file.why();
        return false;
    }
    std::string written;
    if (!SqliteScoreStore::writeFile(file.path(), *players, ids_, written)) {
        why = "cannot write " + path + ": " + written;
        return false;
    }
    return file.place(overwrite, why);
}

// True when the player was removed, false when the id was not there, nullopt when the script
// failed or answered anything but 0 or 1.
std::optional<bool> RedisScoreStore::removePlayer(PlayerId id) {
    addAdminScripts();
    const auto reply = link_.run(*remove_, keys_, {std::to_string(id)});
    const auto n = reply ? reply->number() : std::nullopt;
    if (!n || (*n != 0 && *n != 1)) {
        report("cannot remove a player", reply);
        return std::nullopt;
    }
    return *n == 1;
}

// Sends the players in batches: 1200 of them take three calls of 500, 500 and 200. `staging` must
// be in kStage's key order. A failure leaves the earlier batches in Redis for the caller to
// delete; no players means no calls and success.
bool RedisScoreStore::stage(const std::vector<std::string>& staging,
                            const std::vector<StoredPlayer>& players, std::string& why) {
    std::vector<std::string> args;
    for (size_t from = 0; from < players.size(); from += kStagedPerCall) {
        args.clear();
        for (size_t i = from; i < std::min(players.size(), from + kStagedPerCall); ++i) {
            const StoredPlayer& p = players[i];
            args.push_back(std::to_string(p.id));
            args.push_back(p.name);
            args.push_back(p.best ? std::to_string(*p.best) : "");
            args.push_back(p.arrival ? std::to_string(*p.arrival) : "");
            // kStage compares this with '1' and '2' to choose the set, so ReplayMark's numeric
            // values are part of the script's contract. For a player without a best it ignores
            // both arrival and mark.
            args.push_back(std::to_string(int(p.mark)));
        }
        const auto reply = link_.run(*stage_, staging, args);
        // A reply that isn't a number gives an empty optional, which also differs from 1 and so
        // counts as failure.
        if (!reply || reply->number() != 1) {
            why = "cannot write the backup's players: " + link_.explain(reply);
            return false;
        }
    }
    return true;
}

// Checks the whole file, fills keys of its own, then swaps them in with one script. Until that
// last step the live ranking is untouched, so an earlier failure only needs the staging keys
// deleted.
bool RedisScoreStore::restoreFrom(const std::string& path, std::string& why) {
    const auto players = readRankingFile(path, why);
    if (!players) return false;
    addAdminScripts();
    int64_t lastArrival = 0;
    for (const StoredPlayer& p : *players) {
        // A best needs its arrival because kStage formats it into the entry; tonumber('') would be
        // nil and break the script.
        if (p.id < 1 || p.id > kMaxPlayerId || (p.best && (*p.best < 0 || !p.arrival))) {
            why = path + " holds a player out of range";
            return false;
        }
        if (p.arrival) lastArrival = std::max(lastArrival, *p.arrival);
    }
    // Keys of this restore's own beside the ranking's (the same hash tag, so one slot): another
    // restore at the same time writes its own.
    std::string run;
    {
        std::lock_guard lock(drawMutex_);
        run = std::to_string(drawPlayerId(ids_));
    }
    // keys_[0] must end in "names". If it were "{z}:names", run 41 would stage its names under
    // "{z}:restore:41:names".
    const std::string tag = keys_[0].substr(0, keys_[0].size() - std::string_view("names").size());
    std::vector<std::string> staging;
    for (const char* k : {"names", "entries", "ranking", "verified", "disputed"})
        staging.push_back(tag + "restore:" + run + ":" + k);
    // HSET, ZADD and SADD add to what exists, so the staging keys have to start out empty.
    link_.command({"DEL", staging[0], staging[1], staging[2], staging[3], staging[4]});
    if (!stage(staging, *players, why)) {
        link_.command({"DEL", staging[0], staging[1], staging[2], staging[3], staging[4]});
        return false;
    }
    // kSwapIn finds the staging keys at KEYS[10] to KEYS[14], so keys_ must hold exactly nine and
    // come first.
    std::vector<std::string> keys = keys_;
    keys.insert(keys.end(), staging.begin(), staging.end());
    const auto reply = link_.run(*swapIn_, keys, {std::to_string(lastArrival), kLayout});
    if (!reply || reply->number() != 1) {
        why = "cannot put the backup in place: " + link_.explain(reply);
        // If the swap did happen and only its reply was lost, RENAME has already moved these names
        // away and the DEL does not touch the ranking.
        link_.command({"DEL", staging[0], staging[1], staging[2], staging[3], staging[4]});
        return false;
    }
    return true;
}

// `players` counts everyone with a name, ranked or not. If either count can't be read there are no
// stats at all, rather than a misleading zero.
std::optional<StoreStats> RedisScoreStore::stats() {
    const auto ranked = playerCount();
    const auto all = link_.command({"HLEN", keys_[0]});
    const auto players = all ? all->number() : std::nullopt;
    if (!ranked || !players) return std::nullopt;
    StoreStats s;
    s.kind = "redis";
    s.where = link_.address().url();
    s.rankedPlayers = *ranked;
    s.players = *players;
    return s;
}

}  // namespace zabolin::server
