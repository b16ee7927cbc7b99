// The ranking in Redis: the back end for any number of server instances behind one load
// balancer. The instances keep nothing of their own; every call is one Lua script that Redis runs
// as a single step, so two instances can never hand out the same id or interleave a best.
//
// One ranking's keys share the hash tag {zabolin:AID} (AID the application id), so they sit in
// one slot of a Redis Cluster and every script touches a single slot:
//   {zabolin:AID}:ranking   sorted set of "ARRIVAL:ID" (ARRIVAL 15 digits), score minus the best;
//                           ascending order is the ranking: higher best first, then, for equal
//                           bests, the member's text, which is the order of arrival
//   {zabolin:AID}:entries   hash ID -> that player's member of the sorted set, for ranked players
//   {zabolin:AID}:names     hash ID -> name ("" for none): every player the store ever issued
//   {zabolin:AID}:arrivals  counter of accepted new bests (INCR)
//   {zabolin:AID}:top       hash rows, list: the first `rows` players as the last ranking page
//                           found them, names included; dropped by any write that changes one
//                           of them, so a page reads the sorted set only after such a change
//   {zabolin:AID}:layout    "2": which layout these keys follow ("1", from before the two sets
//                           below, is taken as it is and marked "2")
//   {zabolin:AID}:verified  set of the IDs whose current best a replay reached exactly
//   {zabolin:AID}:disputed  set of the IDs whose current best their replay did not reach; both
//                           lose an ID when its best changes
//   {zabolin:AID}:skipped   sorted set: entries found in the ranking that this server did not
//                           write (a score that is no best, a member that names no player), set
//                           aside with their scores so that they count in no rank
// A score is accepted ("success") only once Redis has answered; with appendonly yes and
// appendfsync always, Redis has it on disk before it answers; with replicas asked for, only once
// they have it too (WAIT).
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "server/redis_link.h"
#include "server/score_store.h"

namespace zabolin::server {

class RedisScoreStore final : public ScoreStore {
  public:
    // The ranking of `appId` on the Redis behind `link`. Nothing, with `why` filled in, when
    // Redis cannot be reached or its keys under that tag are not a ranking this server wrote.
    static std::unique_ptr<RedisScoreStore> open(RedisLink& link, const std::string& appId,
                                                 IdSource& ids, std::string& why);

    std::optional<PlayerId> submitScore(PlayerId id, int32_t score) override;
    std::optional<PlayerId> rename(PlayerId id, const std::string& name) override;
    std::optional<RankingPage> rankingFor(PlayerId id, size_t topCount) override;
    std::optional<int64_t> playerCount() override;
    std::optional<bool> markReplay(PlayerId id, int32_t best, ReplayMark mark) override;
    std::optional<RankingPage> publicRanking(size_t topCount, PublicBests shown) override;
    // The backup is a SQLite ranking file; a restore writes the backup's players under keys of
    // its own, then renames them onto the ranking's in one script.
    bool backupTo(const std::string& path, bool overwrite, std::string& why) override;
    std::optional<bool> removePlayer(PlayerId id) override;
    bool restoreFrom(const std::string& path, std::string& why) override;
    std::optional<StoreStats> stats() override;

    // The keys of `appId`'s ranking, in the order the scripts take them: names, entries,
    // ranking, arrivals, top, layout, verified, disputed, skipped.
    static std::vector<std::string> keysOf(const std::string& appId);

  private:
    RedisScoreStore(RedisLink& link, const std::string& appId, IdSource& ids);
    // Runs a write script that may have to make a new player, with the arguments id, `value`
    // and a new id; the reply is the player's id, -2 for an unknown player (draw an id), -1 for
    // a drawn id already taken (draw again).
    std::optional<PlayerId> write(const RedisScript& script, PlayerId id, std::string value,
                                  const char* what);
    void report(const char* what, const std::optional<RedisValue>& reply) const;
    // The operator's scripts, registered at the first call of one.
    void addAdminScripts();
    std::optional<std::vector<StoredPlayer>> snapshot(std::string& why);
    bool stage(const std::vector<std::string>& staging, const std::vector<StoredPlayer>& players,
               std::string& why);
    // The warning for entries a script set aside (`moved` their count), when there were any.
    void noteSetAside(const RedisValue& moved) const;

    RedisLink& link_;
    IdSource& ids_;
    std::mutex drawMutex_;  // the id source is drawn from one thread at a time
    std::vector<std::string> keys_;
    const RedisScript* submit_;
    const RedisScript* rename_;
    const RedisScript* page_;
    const RedisScript* mark_;
    const RedisScript* publicPage_;
    std::once_flag adminOnce_;
    const RedisScript* snapshot_ = nullptr;
    const RedisScript* remove_ = nullptr;
    const RedisScript* stage_ = nullptr;
    const RedisScript* swapIn_ = nullptr;
    const RedisScript* count_;
};

}  // namespace zabolin::server
