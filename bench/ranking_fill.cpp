// zb_ranking_fill: makes the ranking the score server bench starts from, through the real store:
// a SqliteScoreStore file, or a RedisScoreStore when DB is redis://HOST:PORT[/DB]. Players get
// the ids 1..N in order (so the load script can address them), an eight-letter name and a seeded
// random best, the way the game would have sent them: a name update for a new player, then a
// score update for that id.
//   zb_ranking_fill DB PLAYERS [SEED]
// The file should not exist yet; give it a path on tmpfs and copy it where the bench runs, as
// every write here waits for the disk (a Redis is best filled before it syncs on every write).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "protocol/protocol.h"
#include "server/id_source.h"
#include "server/redis_link.h"
#include "server/redis_score_store.h"
#include "server/sqlite_score_store.h"

namespace {

using namespace zabolin::server;

constexpr int32_t kTopScore = 100000;  // the load script draws its scores from the same range
constexpr uint32_t kDefaultSeed = 1;

// 1, 2, 3, ...: drawPlayerId keeps the low 31 bits, so the ids come out in the same order.
class CountingIds final : public IdSource {
  public:
    uint32_t next32() override { return ++last_; }

  private:
    uint32_t last_ = 0;
};

std::string nameFor(int32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "p%07d", id);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fputs("usage: zb_ranking_fill DB PLAYERS [SEED]\n", stderr);
        return 2;
    }
    const long players = std::strtol(argv[2], nullptr, 10);
    if (players < 1 || players > kMaxPlayerId) {
        std::fputs("zb_ranking_fill: PLAYERS must be a number from 1 on\n", stderr);
        return 2;
    }
    const uint32_t seed = argc == 4 ? uint32_t(std::strtoul(argv[3], nullptr, 10)) : kDefaultSeed;

    CountingIds ids;
    std::string why;
    const auto redisAddress = parseRedisUrl(argv[1]);
    std::unique_ptr<RedisLink> redis;
    std::unique_ptr<ScoreStore> store;
    if (redisAddress) {
        redis = std::make_unique<RedisLink>(*redisAddress);
        store = RedisScoreStore::open(*redis, zabolin::protocol::kRankingAppId, ids, why);
    } else {
        store = SqliteScoreStore::open(argv[1], ids, why);
    }
    if (!store) {
        std::fprintf(stderr, "zb_ranking_fill: %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> score(0, kTopScore - 1);
    for (int32_t expected = 1; expected <= players; ++expected) {
        const auto id = store->rename(kNoPlayer, nameFor(expected));
        if (!id || *id != expected || !store->submitScore(*id, score(random))) {
            std::fprintf(stderr, "zb_ranking_fill: player %d could not be stored\n", expected);
            return 1;
        }
    }
    const auto count = store->playerCount();
    if (!count || *count != players) {
        std::fputs("zb_ranking_fill: the ranking does not hold every player\n", stderr);
        return 1;
    }
    std::printf("%ld players in %s\n", players, argv[1]);
    return 0;
}
