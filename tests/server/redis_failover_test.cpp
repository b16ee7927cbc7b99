// Redis behind Sentinel, with real processes the test starts on free ports: a primary, two
// replicas and three sentinels. The zabolin-server follows a failover, and every score it
// answered "success" to (which waited for a replica) is in the ranking afterwards. The server
// only ever writes to a primary, and a write that no replica took in time is not accepted.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "plain_get.h"
#include "protocol/protocol.h"
#include "redis_process.h"
#include "server/redis_score_store.h"
#include "server_fakes.h"
#include "support/server_process.h"

namespace {
namespace proto = zabolin::protocol;
using namespace zabolin::server;
using namespace std::chrono_literals;
using zbservertest::RedisProcess;

constexpr char kMaster[] = "zb";
constexpr int kDownAfterMs = 1000;

// Polls `ready` every 20 ms for at most `seconds`: for processes to reach a state, never to
// time anything.
template <class Ready>
bool waitFor(Ready ready, double seconds) {
    for (int i = 0; i < int(seconds * 50); ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return ready();
}

// A replica whose link to its primary is up.
bool linked(const RedisProcess& replica) {
    zabolin::server::RedisLink link(replica.address());
    const auto role = link.command({"ROLE"});
    return role && role->items.size() >= 4 && role->items[0].text == "slave" &&
           role->items[3].text == "connected";
}

size_t countOf(const RedisProcess& sentinel, const char* what) {
    zabolin::server::RedisLink link(sentinel.address());
    const auto v = link.command({"SENTINEL", what, kMaster});
    return v ? v->items.size() : 0;
}

struct Watched {
    std::unique_ptr<RedisProcess> primary;
    std::vector<std::unique_ptr<RedisProcess>> replicas, sentinels;

    // Nothing, with `why` filled in, when a process would not start.
    bool start(int replicaCount, int sentinelCount, std::string& why) {
        primary = RedisProcess::start();
        if (!primary) return (why = zbservertest::kNoRedis, false);
        for (int i = 0; i < replicaCount; ++i) {
            replicas.push_back(
                RedisProcess::start({"--replicaof", "127.0.0.1", std::to_string(primary->port())}));
            if (!replicas.back()) return (why = "a replica did not start", false);
        }
        for (int i = 0; i < sentinelCount; ++i) {
            sentinels.push_back(RedisProcess::startSentinel(kMaster, primary->port(),
                                                            sentinelCount / 2 + 1, kDownAfterMs));
            if (!sentinels.back()) return (why = zbservertest::kNoSentinel, false);
        }
        return true;
    }
    std::string url() const {
        std::string u = "redis-sentinel://";
        for (const auto& s : sentinels)
            u += (s == sentinels.front() ? "" : ",") + std::string("127.0.0.1:") +
                 std::to_string(s->port());
        return u + "/" + kMaster;
    }
    // Every replica linked and every sentinel aware of the replicas and of the other sentinels,
    // which a failover needs.
    bool settled() const {
        for (const auto& r : replicas)
            if (!linked(*r)) return false;
        for (const auto& s : sentinels)
            if (countOf(*s, "replicas") != replicas.size() ||
                countOf(*s, "sentinels") != sentinels.size() - 1)
                return false;
        return true;
    }
};

TEST(RedisFailover, EveryScoreAnsweredSuccessOutlivesTheLossOfThePrimary) {
    Watched redis;
    std::string why;
    if (!redis.start(2, 3, why)) GTEST_SKIP() << why;
    ASSERT_TRUE(waitFor([&] { return redis.settled(); }, 15)) << "the sentinels did not meet";

    zbservertest::TempDir dir;
    zbtest::ServerProcess server(ZB_SERVER_BINARY, {"--store", redis.url(), "--rate-burst", "0"},
                                 dir.file("server.log"));
    ASSERT_FALSE(server.url().empty()) << "the server did not start on " << redis.url();
    const int port = zbservertest::portOf(server.url());

    // Clients send rising scores, now and then as a newcomer; every "success" is recorded. Once
    // kAcceptedBeforeKill are in, the primary is killed outright; the clients go on until
    // kAcceptedAfter more have been accepted by the new primary.
    constexpr int kClients = 4, kAcceptedBeforeKill = 200, kAcceptedAfter = 100;
    std::mutex mutex;
    std::map<int32_t, int32_t> accepted;  // player -> highest score answered "success"
    int acceptedCount = 0, acceptedAtKill = -1;
    int refusedAfterKill = 0;
    std::chrono::steady_clock::time_point killedAt, lastRefused;
    std::atomic<bool> done{false};
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            int32_t uid = 0;
            for (int i = 0; !done && std::chrono::steady_clock::now() < giveUp; ++i) {
                if (i % 20 == 0) uid = 0;
                const int32_t score = 100000 * c + i;
                const auto [status, body] =
                    zbservertest::plainGet(port, proto::scoreUpdateRequest(uid, score));
                const auto reply = proto::parseScoreUpdate(body);
                std::lock_guard lock(mutex);
                if (status != 200 || !reply.success || !reply.uid) {
                    EXPECT_EQ(body, "error") << "refused as the protocol says";
                    if (acceptedAtKill >= 0) {
                        ++refusedAfterKill;
                        lastRefused = std::chrono::steady_clock::now();
                    }
                    continue;
                }
                uid = *reply.uid;
                int32_t& best = accepted[uid];
                best = std::max(best, score);
                ++acceptedCount;
                if (acceptedCount == kAcceptedBeforeKill) {
                    redis.primary->kill(SIGKILL);
                    killedAt = std::chrono::steady_clock::now();
                    acceptedAtKill = acceptedCount;
                }
                if (acceptedAtKill >= 0 && acceptedCount >= acceptedAtKill + kAcceptedAfter)
                    done = true;
            }
        });
    for (auto& t : clients) t.join();
    ASSERT_GE(acceptedAtKill, 0) << "the load never got going";
    ASSERT_TRUE(done) << "no new primary took writes within 30 s";
    EXPECT_GT(refusedAfterKill, 0) << "the failover was seen";
    std::printf("failover window: writes refused for %.2f s after the kill (%d refused)\n",
                std::chrono::duration<double>(lastRefused - killedAt).count(), refusedAfterKill);

    for (const auto& [uid, best] : accepted) {
        const auto [status, body] = zbservertest::plainGet(port, proto::rankingListRequest(uid));
        ASSERT_EQ(status, 200) << body;
        const proto::RankingReply r = proto::parseRanking(body);
        ASSERT_FALSE(r.header.score.empty()) << "player " << uid << " lost";
        EXPECT_GE(std::stoll(r.header.score), best) << "player " << uid;
    }
}

// A Redis a sentinel still names as the primary but that has become a replica is not taken,
// neither at the start nor by a link that was writing to it. (The sentinel looks at its Redis
// every ten seconds; the test is done long before it could notice.)
TEST(RedisFailover, ADemotedPrimaryIsNeverWrittenTo) {
    Watched redis;
    std::string why;
    if (!redis.start(0, 1, why)) GTEST_SKIP() << why;
    auto other = RedisProcess::start();
    ASSERT_TRUE(other);
    const auto address = parseRedisUrl(redis.url());
    ASSERT_TRUE(address);
    RedisLink::Limits fast;
    fast.failoverPauseMs = 1;
    RedisLink before(*address, fast), after(*address, fast);
    zbservertest::ScriptedIds ids;
    auto store = RedisScoreStore::open(before, "36", ids, why);
    ASSERT_TRUE(store) << why;
    ASSERT_TRUE(store->submitScore(kNoPlayer, 10));

    redis.primary->command({"REPLICAOF", "127.0.0.1", std::to_string(other->port())});
    EXPECT_FALSE(store->submitScore(kNoPlayer, 20)) << "READONLY: asked again, and refused";
    EXPECT_NE(before.lastProblem().find("ROLE slave"), std::string::npos) << before.lastProblem();
    EXPECT_FALSE(RedisScoreStore::open(after, "36", ids, why));
    EXPECT_NE(why.find("ROLE slave"), std::string::npos) << why;
}

// A write answers "success" only once WAIT has seen it on as many replicas as asked for.
TEST(RedisFailover, AWriteCountsOnceTheReplicasAskedForHaveIt) {
    Watched redis;
    std::string why;
    if (!redis.start(1, 0, why)) GTEST_SKIP() << why;
    ASSERT_TRUE(waitFor([&] { return linked(*redis.replicas[0]); }, 10));
    // The replica calls itself connected before the primary has its first acknowledgement.
    RedisLink primary(redis.primary->address());
    ASSERT_TRUE(waitFor(
        [&] {
            const auto acked = primary.command({"WAIT", "1", "100"});
            return acked && acked->number() && *acked->number() >= 1;
        },
        10));
    const struct {
        int asked;
        bool accepted;
    } cases[] = {{0, true}, {1, true}, {2, false}};
    for (const auto& c : cases) {
        RedisLink::Limits limits;
        limits.replicas = c.asked;
        // A write that reaches its replicas is answered at once; only the refusal waits it out.
        limits.waitMs = c.accepted ? 5000 : 100;
        RedisLink link(redis.primary->address(), limits);
        zbservertest::ScriptedIds ids;
        auto store = RedisScoreStore::open(link, "36", ids, why);
        ASSERT_TRUE(store) << why;
        EXPECT_EQ(store->submitScore(kNoPlayer, 5).has_value(), c.accepted) << c.asked;
        EXPECT_EQ(store->rename(kNoPlayer, "Tama").has_value(), c.accepted) << c.asked;
        if (!c.accepted) {
            EXPECT_NE(link.lastProblem().find("reached 1 of 2 replicas"), std::string::npos)
                << link.lastProblem();
        }
    }
}

}  // namespace
