// The Redis back end against a real redis-server the test starts: two stores on their own
// connections stand for two server instances sharing one Redis. They hand out ids without
// clashing, agree on one ranking with equal scores in order of arrival, keep every accepted
// write through a crash and restart of Redis, and refuse keys they did not write.
#include "server/redis_score_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "naive_ranking.h"
#include "redis_process.h"
#include "server_fakes.h"

namespace {
using namespace zabolin::server;
using zbservertest::NaiveRanking;
using zbservertest::RedisProcess;
using zbservertest::ScriptedIds;

constexpr char kAid[] = "36";

// One server instance: its own connections and its own id source.
struct Instance {
    RedisLink link;
    ScriptedIds ids;
    std::unique_ptr<RedisScoreStore> store;
    std::string why;
    explicit Instance(const RedisProcess& redis, IdSource* drawFrom = nullptr)
        : link(redis.address()) {
        store = RedisScoreStore::open(link, kAid, drawFrom ? *drawFrom : ids, why);
    }
};

// Ids from a pool so small that two instances drawing from it keep meeting each other.
class SmallPool final : public IdSource {
  public:
    explicit SmallPool(unsigned seed) : random_(seed) {}
    uint32_t next32() override {
        ++draws;
        return std::uniform_int_distribution<uint32_t>(1, kSize)(random_);
    }
    static constexpr uint32_t kSize = 1000;
    size_t draws = 0;

  private:
    std::mt19937 random_;
};

class RedisScoreStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        redis_ = RedisProcess::start();
        if (!redis_) GTEST_SKIP() << zbservertest::kNoRedis;
    }
    std::unique_ptr<RedisProcess> redis_;
};

// Both instances draw from a pool of a thousand ids, so their first draws already meet (seeded:
// the same ones every run): each call still gets an id of its own.
TEST_F(RedisScoreStoreTest, TwoInstancesNeverHandOutOneIdTwice) {
    SmallPool poolA(1), poolB(2);
    Instance a(*redis_, &poolA), b(*redis_, &poolB);
    ASSERT_TRUE(a.store && b.store) << a.why << b.why;
    constexpr int kThreadsEach = 3, kPlayersEach = 40;
    std::vector<std::vector<PlayerId>> made(2 * kThreadsEach);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2 * kThreadsEach; ++t)
        threads.emplace_back([&, t] {
            RedisScoreStore& store = *(t % 2 ? a : b).store;
            for (int i = 0; i < kPlayersEach; ++i) {
                const auto id = i % 2 ? store.submitScore(kNoPlayer, 1000 * t + i)
                                      : store.rename(kNoPlayer, "t" + std::to_string(t));
                if (!id) return;
                made[size_t(t)].push_back(*id);
            }
        });
    for (auto& th : threads) th.join();
    std::set<PlayerId> all;
    for (const auto& ids : made) {
        ASSERT_EQ(ids.size(), size_t(kPlayersEach)) << "every write answered";
        all.insert(ids.begin(), ids.end());
    }
    EXPECT_EQ(all.size(), size_t(2 * kThreadsEach * kPlayersEach)) << "no id given twice";
    EXPECT_EQ(redis_->command({"HLEN", RedisScoreStore::keysOf(kAid)[0]}),
              std::to_string(all.size()));
    EXPECT_EQ(a.store->playerCount(), kThreadsEach * kPlayersEach);
    EXPECT_GT(poolA.draws + poolB.draws, all.size()) << "the clashes were drawn again";
}

// Writes alternate between the instances; either one reads the ranking the rules give, and the
// top list kept ready is never one write behind (the other instance reads it after each).
TEST_F(RedisScoreStoreTest, TwoInstancesKeepOneRankingWithTiesInOrderOfArrival) {
    Instance a(*redis_), b(*redis_);
    ASSERT_TRUE(a.store && b.store) << a.why << b.why;
    NaiveRanking naive;
    auto instance = [&](int step) -> RedisScoreStore& { return *(step % 2 ? a : b).store; };
    playAtRandom(instance, naive, 300, 5, [&](int step) {
        zbservertest::expectSameTop(instance(step + 1), naive, 8, "step " + std::to_string(step));
    });
    zbservertest::expectSameRanking(*a.store, naive, "read by the first");
    zbservertest::expectSameRanking(*b.store, naive, "read by the second");
}

// With appendfsync always, what Redis has answered is on disk: killed outright and started
// again, it has every player, and the connections left over from before find their way back.
TEST_F(RedisScoreStoreTest, EveryAcceptedWriteOutlivesACrashOfRedis) {
    Instance a(*redis_);
    ASSERT_TRUE(a.store) << a.why;
    NaiveRanking naive;
    playAtRandom([&](int) -> ScoreStore& { return *a.store; }, naive, 200, 9);
    redis_->kill(SIGKILL);
    EXPECT_FALSE(a.store->submitScore(kNoPlayer, 5)) << "no Redis: nothing accepted";
    EXPECT_FALSE(a.store->rankingFor(kNoPlayer, 10));
    ASSERT_TRUE(redis_->restart());
    zbservertest::expectSameRanking(*a.store, naive, "after the restart");
    redis_->command({"SCRIPT", "FLUSH"});
    const auto id = a.store->submitScore(kNoPlayer, 99999);
    ASSERT_TRUE(id) << "scripts Redis forgot are loaded again";
    EXPECT_EQ(a.store->rankingFor(*id, 1)->own->rank, 1);
}

// A ranking kept before the replay marks existed has none: it is taken as it is, and marked from
// then on.
TEST_F(RedisScoreStoreTest, ARankingFromBeforeTheReplayMarksIsTakenAsItIs) {
    const std::vector<std::string> keys = RedisScoreStore::keysOf(kAid);
    PlayerId id = kNoPlayer;
    {
        Instance a(*redis_);
        ASSERT_TRUE(a.store) << a.why;
        id = a.store->submitScore(kNoPlayer, 700).value_or(kNoPlayer);
    }
    redis_->command({"SET", keys[5], "1"});
    Instance b(*redis_);
    ASSERT_TRUE(b.store) << b.why;
    EXPECT_EQ(redis_->command({"GET", keys[5]}), "2");
    EXPECT_EQ(b.store->markReplay(id, 700, ReplayMark::Verified), true);
    const auto page = b.store->publicRanking(10, PublicBests::All);
    ASSERT_TRUE(page && page->top.size() == 1);
    EXPECT_EQ(page->top[0].score, 700);
    EXPECT_EQ(page->top[0].mark, ReplayMark::Verified);
}

// An entry in the sorted set that this server would never write (put there by hand or by another
// program) is set aside, logged once, and the pages show the others with their own ranks and
// count. Redis itself refuses a NaN score, so the infinities are the nearest it can hold.
TEST_F(RedisScoreStoreTest, EntriesItDidNotWriteAreSetAsideOnce) {
    const std::vector<std::string> keys = RedisScoreStore::keysOf(kAid);
    ASSERT_NE(redis_->command({"ZADD", keys[2], "nan", "000000000000009:9"}).find("ERR"),
              std::string::npos);
    // A score case overwrites the score of a real player's member (the fourth player, 150);
    // a member case adds a member of its own with a score a best could have.
    const struct {
        std::string score, member;  // member empty: the fourth player's own
    } cases[] = {
        {"-inf", ""},
        {"+inf", ""},
        {"-1.5", ""},
        {"-1e300", ""},
        {"-2147483648", ""},
        {"1", ""},
        {"-250", "not a member"},
        {"-250", "000000000000001:0"},
        {"-250", "000000000000099:12"},             // a player no entry names
        {"-250", "000000000000007:99999999999"},    // an id beyond any
        {"-250", "7:12"},
    };
    for (const auto& c : cases) {
        const std::string label = c.score + " " + c.member;
        redis_->command({"FLUSHALL"});
        Instance a(*redis_);
        ASSERT_TRUE(a.store) << a.why;
        std::vector<PlayerId> ids;
        for (const int32_t best : {300, 200, 100, 150}) {
            ids.push_back(a.store->submitScore(kNoPlayer, best).value_or(kNoPlayer));
            a.store->rename(ids.back(), "p" + std::to_string(best));
        }
        const PlayerId fourth = ids[3];
        if (c.member.empty()) {
            const std::string own = redis_->command({"HGET", keys[1], std::to_string(fourth)});
            ASSERT_EQ(redis_->command({"ZADD", keys[2], "XX", "CH", c.score, own}), "1") << label;
        } else {
            // The fourth player's own entry leaves; a stranger's takes its place.
            const std::string own = redis_->command({"HGET", keys[1], std::to_string(fourth)});
            redis_->command({"ZREM", keys[2], own});
            redis_->command({"HDEL", keys[1], std::to_string(fourth)});
            ASSERT_EQ(redis_->command({"ZADD", keys[2], c.score, c.member}), "1") << label;
        }

        testing::internal::CaptureStderr();
        const auto page = a.store->rankingFor(ids[2], 10);
        const auto again = a.store->rankingFor(fourth, 10);
        const auto count = a.store->playerCount();
        const auto open = a.store->publicRanking(10, PublicBests::All);
        const std::string log = testing::internal::GetCapturedStderr();

        ASSERT_TRUE(page && again && count && open) << label << "\n" << log;
        EXPECT_EQ(page->rankedPlayers, 3) << label;
        EXPECT_EQ(*count, 3) << label;
        EXPECT_EQ(open->rankedPlayers, 3) << label;
        ASSERT_TRUE(page->own && page->own->rank) << label;
        EXPECT_EQ(*page->own->rank, 3) << label;
        EXPECT_EQ(page->own->score, 100) << label;
        ASSERT_TRUE(again->own) << label;
        EXPECT_FALSE(again->own->rank) << label << ": the fourth has no best left";
        for (const auto* rows : {&page->top, &again->top, &open->top}) {
            ASSERT_EQ(rows->size(), 3u) << label;
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_EQ((*rows)[i].rank, int64_t(i) + 1) << label;
                EXPECT_EQ((*rows)[i].score, 300 - 100 * int32_t(i)) << label;
            }
        }
        EXPECT_EQ(redis_->command({"ZCARD", keys[8]}), "1") << label << ": kept aside";
        size_t warnings = 0;
        for (size_t at = log.find("not a valid best was set aside"); at != std::string::npos;
             at = log.find("not a valid best", at + 1))
            ++warnings;
        EXPECT_EQ(warnings, 1u) << label << "\n" << log;
        EXPECT_EQ(log.find(std::to_string(fourth)), std::string::npos) << log;

        // The fourth player plays again: a real best, ranked among the others.
        EXPECT_EQ(a.store->submitScore(fourth, 250), fourth) << label;
        EXPECT_EQ(a.store->rankingFor(fourth, 0)->own->rank, 2) << label;
    }
}

// Entries written by others while no server ran are set aside when a server starts, wherever
// they lie in the order.
TEST_F(RedisScoreStoreTest, EntriesFromBeforeTheStartAreSweptAside) {
    const std::vector<std::string> keys = RedisScoreStore::keysOf(kAid);
    ASSERT_TRUE(Instance(*redis_).store);
    // Players 1..2500 with bests 1..2500, as the server writes them, more than one sweep's chunk.
    redis_->command({"EVAL", R"lua(
for i = 1, 2500 do
  local member = string.format('%015d:%d', i, i)
  redis.call('ZADD', KEYS[3], -i, member)
  redis.call('HSET', KEYS[2], i, member)
  redis.call('HSET', KEYS[1], i, '')
end
redis.call('SET', KEYS[4], 2500)
)lua", "4", keys[0], keys[1], keys[2], keys[3]});
    redis_->command({"ZADD", keys[2], "-1200.5", "000000000000001:3000", "-7", "stray"});
    Instance b(*redis_);
    ASSERT_TRUE(b.store) << b.why;
    EXPECT_EQ(redis_->command({"ZCARD", keys[8]}), "2");
    const auto page = b.store->rankingFor(1, 1);
    ASSERT_TRUE(page && page->own && page->own->rank);
    EXPECT_EQ(page->rankedPlayers, 2500);
    EXPECT_EQ(*page->own->rank, 2500);
}

TEST_F(RedisScoreStoreTest, RefusesKeysItDidNotWrite) {
    const std::vector<std::string> keys = RedisScoreStore::keysOf(kAid);
    const struct {
        std::vector<std::string> command;
        std::string why;
    } cases[] = {
        {{"SET", keys[2], "x"}, "holds a string"},
        {{"HSET", keys[0], "7", "Tama"}, "without its layout mark"},
        {{"SET", keys[5], "9"}, "layout 9"},
        {{"SET", keys[4], "x"}, "holds a string"},
        {{"SET", keys[7], "x"}, "holds a string"},
        {{"SADD", keys[6], "7"}, "without its layout mark"},
    };
    for (const auto& c : cases) {
        redis_->command({"FLUSHALL"});
        redis_->command(c.command);
        Instance a(*redis_);
        EXPECT_FALSE(a.store) << c.why;
        EXPECT_NE(a.why.find(c.why), std::string::npos) << a.why;
    }
    redis_->command({"FLUSHALL"});
    redis_->command({"SET", RedisScoreStore::keysOf("24")[2], "x"});
    EXPECT_TRUE(Instance(*redis_).store) << "another application's keys are not ours to judge";
    redis_->kill(SIGKILL);
    Instance none(*redis_);
    EXPECT_FALSE(none.store);
    EXPECT_NE(none.why.find("cannot connect"), std::string::npos) << none.why;
}

}  // namespace
