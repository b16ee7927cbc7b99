// A real Redis Cluster of three primaries, made by the test on free ports. The server is given
// one node; it follows the cluster to the node of each ranking and of the rate limit, and keeps
// serving when a ranking's slot moves to another node.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "plain_get.h"
#include "protocol/protocol.h"
#include "redis_process.h"
#include "server/redis_rate_limiter.h"
#include "server/redis_score_store.h"
#include "server_fakes.h"
#include "support/server_process.h"

namespace {
namespace proto = zabolin::protocol;
using namespace std::chrono_literals;
using namespace zabolin::server;
using zbservertest::RedisProcess;

class RedisClusterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!RedisProcess::onPath("redis-cli")) GTEST_SKIP() << zbservertest::kNoRedis;
        std::string create = "redis-cli --cluster create";
        for (int i = 0; i < 3; ++i) {
            nodes_.push_back(RedisProcess::start({"--cluster-enabled", "yes"}));
            if (!nodes_.back()) GTEST_SKIP() << zbservertest::kNoRedis;
            create += " 127.0.0.1:" + std::to_string(nodes_.back()->port());
        }
        ASSERT_EQ(std::system((create + " --cluster-yes >/dev/null 2>&1").c_str()), 0) << create;
        for (const auto& n : nodes_) {
            bool ok = false;
            for (int i = 0; i < 500 && !(ok = formed(*n)); ++i) std::this_thread::sleep_for(20ms);
            ASSERT_TRUE(ok) << "the cluster did not form";
        }
    }
    static bool formed(const RedisProcess& node) {
        return node.command({"CLUSTER", "INFO"}).find("cluster_state:ok") != std::string::npos;
    }
    // The node that holds `key`'s slot, as the cluster's own slot map says.
    size_t ownerOf(const std::string& key) const {
        const std::string slotText = nodes_[0]->command({"CLUSTER", "KEYSLOT", key});
        const long long slot = std::atoll(slotText.c_str());
        RedisLink link(nodes_[0]->address());
        const auto map = link.command({"CLUSTER", "SLOTS"});
        for (const RedisValue& range : map ? map->items : std::vector<RedisValue>{}) {
            if (range.items.size() < 3 || slot < range.items[0].integer ||
                slot > range.items[1].integer)
                continue;
            for (size_t i = 0; i < nodes_.size(); ++i)
                if (range.items[2].items.size() > 1 &&
                    range.items[2].items[1].integer == nodes_[i]->port())
                    return i;
        }
        return nodes_.size();
    }
    // How many keys of `key`'s slot the node itself holds.
    static std::string keysHeld(const RedisProcess& node, const std::string& key) {
        const std::string slot = node.command({"CLUSTER", "KEYSLOT", key});
        return node.command({"CLUSTER", "COUNTKEYSINSLOT", slot});
    }
    std::vector<std::unique_ptr<RedisProcess>> nodes_;
};

TEST_F(RedisClusterTest, RankingsOnEveryShardAndTheRateLimitWorkThroughOneNode) {
    // One application id for each of the three nodes.
    std::vector<std::string> aids(3);
    for (int aid = 1; aid < 100; ++aid) {
        const size_t owner = ownerOf(RedisScoreStore::keysOf(std::to_string(aid))[2]);
        ASSERT_LT(owner, 3u);
        if (aids[owner].empty()) aids[owner] = std::to_string(aid);
    }
    for (const auto& a : aids) ASSERT_FALSE(a.empty()) << "a node without a ranking";

    RedisLink link(nodes_[0]->address());
    zbservertest::ScriptedIds ids;
    std::vector<std::unique_ptr<RedisScoreStore>> stores;
    for (size_t n = 0; n < 3; ++n) {
        std::string why;
        stores.push_back(RedisScoreStore::open(link, aids[n], ids, why));
        ASSERT_TRUE(stores.back()) << aids[n] << ": " << why;
        PlayerId last = kNoPlayer;
        for (const int32_t best : {30, 10, 20})
            last = stores.back()->submitScore(kNoPlayer, best + int32_t(n)).value_or(kNoPlayer);
        ASSERT_NE(last, kNoPlayer);
        ASSERT_TRUE(stores.back()->rename(last, "n" + std::to_string(n)));
        const auto page = stores.back()->rankingFor(last, 10);
        ASSERT_TRUE(page && page->own && page->own->rank) << aids[n];
        EXPECT_EQ(page->rankedPlayers, 3);
        EXPECT_EQ(*page->own->rank, 2);
        EXPECT_EQ(page->own->name, "n" + std::to_string(n));
        ASSERT_EQ(page->top.size(), 3u);
        EXPECT_EQ(page->top[0].score, 30 + int32_t(n));
        const std::string key = RedisScoreStore::keysOf(aids[n])[2];
        for (size_t other = 0; other < 3; ++other)
            EXPECT_EQ(keysHeld(*nodes_[other], key) != "0", other == n) << "kept on its node";
    }

    zbservertest::FakeClock clock;
    RedisRateLimiter limiter(link, RateLimitDef{2.0, 1.0}, clock, ids);
    EXPECT_EQ(limiter.admit("192.0.2.1"), 0);
    EXPECT_EQ(limiter.admit("192.0.2.1"), 0);
    EXPECT_GT(limiter.admit("192.0.2.1"), 0) << "the bucket lives in the cluster too";
    EXPECT_NE(keysHeld(*nodes_[ownerOf(RedisRateLimiter::kSaltKey)], RedisRateLimiter::kSaltKey),
              "0");

    // The first ranking's slot moves to the next node, keys and all, the way a resharding does
    // it; the link, which knew the old place, is sent on and finds every player there.
    const std::vector<std::string> keys = RedisScoreStore::keysOf(aids[0]);
    const std::string slot = std::to_string(clusterSlot(keys[0]));
    RedisProcess& from = *nodes_[0];
    RedisProcess& to = *nodes_[1];
    const std::string fromId = from.command({"CLUSTER", "MYID"}),
                      toId = to.command({"CLUSTER", "MYID"});
    ASSERT_EQ(to.command({"CLUSTER", "SETSLOT", slot, "IMPORTING", fromId}), "OK");
    ASSERT_EQ(from.command({"CLUSTER", "SETSLOT", slot, "MIGRATING", toId}), "OK");
    std::vector<std::string> migrate = {"MIGRATE", "127.0.0.1", std::to_string(to.port()), "", "0",
                                        "5000",    "KEYS"};
    migrate.insert(migrate.end(), keys.begin(), keys.end());
    ASSERT_EQ(from.command(migrate), "OK");
    // Keys moved, slot not yet handed over: the old node sends the call on (ASK), where Redis
    // takes a call on several keys only once the move is done (TRYAGAIN): a few tries, then
    // the call fails cleanly, as it would for the instant a resharding takes. (Without ASKING
    // the new node would have sent the call back, and the answer would be MOVED.)
    EXPECT_FALSE(stores[0]->rankingFor(kNoPlayer, 10));
    EXPECT_NE(link.lastProblem().find("TRYAGAIN"), std::string::npos) << link.lastProblem();
    for (const auto& n : nodes_)
        ASSERT_EQ(n->command({"CLUSTER", "SETSLOT", slot, "NODE", toId}), "OK");

    const auto moved = stores[0]->submitScore(kNoPlayer, 25);
    ASSERT_TRUE(moved) << link.lastProblem();
    const auto page = stores[0]->rankingFor(*moved, 10);
    ASSERT_TRUE(page && page->own && page->own->rank);
    EXPECT_EQ(page->rankedPlayers, 4);
    EXPECT_EQ(*page->own->rank, 2);
    EXPECT_EQ(keysHeld(from, keys[2]), "0");
    EXPECT_NE(keysHeld(to, keys[2]), "0");
}

// The server itself, given a node that does not hold the game's ranking: scores in and the
// ranking out, rate limit on.
TEST_F(RedisClusterTest, TheServerServesFromANodeOfTheCluster) {
    const size_t holder = ownerOf(RedisScoreStore::keysOf(proto::kRankingAppId)[2]);
    ASSERT_LT(holder, 3u);
    zbservertest::TempDir dir;
    zbtest::ServerProcess server(ZB_SERVER_BINARY, {"--store", nodes_[(holder + 1) % 3]->url()},
                                 dir.file("server.log"));
    ASSERT_FALSE(server.url().empty());
    const int port = zbservertest::portOf(server.url());
    const auto [status, body] = zbservertest::plainGet(port, proto::scoreUpdateRequest(0, 4567));
    ASSERT_EQ(status, 200);
    const auto scored = proto::parseScoreUpdate(body);
    ASSERT_TRUE(scored.success && scored.uid) << body;
    const auto list = proto::parseRanking(
        zbservertest::plainGet(port, proto::rankingListRequest(*scored.uid)).second);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.header.score, "4567");
}

}  // namespace
