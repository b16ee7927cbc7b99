// The real zabolin-server, started on a free port in a temporary directory and talked to with the
// game's own HTTP client and reply parsers: every endpoint once, then a score accepted just before
// the process is killed outright is still there when it starts again on the same file. Then two
// servers sharing one Redis under load: one killed outright, then Redis itself, and every score
// either of them accepted is still there.
#include <gtest/gtest.h>


#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "engine/http_client.h"
#include "protocol/protocol.h"
#include "server_fakes.h"
#include "plain_get.h"
#include "raw_http.h"
#include "redis_process.h"
#include "support/server_process.h"

namespace {
namespace proto = zabolin::protocol;
using namespace std::chrono_literals;
using zbservertest::plainGet;
using zbservertest::portOf;
using zbservertest::TempDir;
using zbservertest::plainGet;
using zbservertest::portOf;

constexpr int kMaxPumps = 2000;  // 5 ms polls: ten seconds, far beyond any local reply

// The server under test, on a free port.
class ServerProcess : public zbtest::ServerProcess {
  public:
    ServerProcess(const std::string& db, const std::string& log)
        : zbtest::ServerProcess(ZB_SERVER_BINARY, db, log) {}
    ServerProcess(const std::vector<std::string>& options, const std::string& log)
        : zbtest::ServerProcess(ZB_SERVER_BINARY, options, log) {}
};

std::optional<zb::HttpReply> fetch(zb::Http& http, const std::string& url) {
    std::optional<zb::HttpReply> got;
    http.getDetached(url, [&](const zb::HttpReply& r) { got = r; });
    for (int i = 0; i < kMaxPumps && !got; ++i) {
        http.pump();
        if (!got) std::this_thread::sleep_for(5ms);
    }
    return got;
}

std::string bodyOf(zb::Http& http, const std::string& url) {
    const auto r = fetch(http, url);
    EXPECT_TRUE(r && r->ok) << url << (r ? ": " + r->error : ": no reply");
    return r ? r->body : "";
}

TEST(ServerProcess, ServesTheGameAndKeepsAScoreThroughAKill) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string db = dir.file("ranking.db"), log = dir.file("server.log");
    std::optional<zb::CurlHttp> http(std::in_place);
    int32_t uid = 0;
    {
        ServerProcess server(db, log);
        ASSERT_FALSE(server.url().empty()) << "the server did not say where it listens";
        const std::string base = server.url();
        auto at = [&](const std::string& target) { return proto::joinAddress(base, target); };

        const proto::ShareLinks links =
            proto::parseShareLinks(bodyOf(*http, at(proto::shareLinksRequest())));
        EXPECT_FALSE(links.ios);
        EXPECT_EQ(links.android, base + "portal/index.html");

        const auto banner =
            proto::parseBannerAddress(bodyOf(*http, at(proto::bannerAddressRequest())));
        ASSERT_TRUE(banner);
        // The banner is the picture built with the game's assets beside the program.
        const std::filesystem::path built =
            std::filesystem::path(ZB_SERVER_BINARY).parent_path() / "assets/server/banner.png";
        std::ifstream file(built, std::ios::binary);
        ASSERT_TRUE(file) << built;
        std::stringstream bytes;
        bytes << file.rdbuf();
        EXPECT_EQ(bodyOf(*http, banner->picture), bytes.str());
        EXPECT_NE(bodyOf(*http, at(proto::kPolicyPage)).find("Privacy policy"), std::string::npos);

        const auto scored =
            proto::parseScoreUpdate(bodyOf(*http, at(proto::scoreUpdateRequest(0, 4567))));
        ASSERT_TRUE(scored.success && scored.uid);
        uid = *scored.uid;
        EXPECT_TRUE(proto::parseNameUpdate(bodyOf(*http, at(proto::nameUpdateRequest(uid, "Tama"))))
                        .success);

        // Past the query bound, and then a lower score: refused and ignored, the server goes on.
        const auto tooLong =
            fetch(*http, at(proto::nameUpdateRequest(uid, std::string(3000, 'a'))));
        ASSERT_TRUE(tooLong);
        EXPECT_EQ(tooLong->status, 414);
        EXPECT_EQ(bodyOf(*http, at(proto::scoreUpdateRequest(uid, 4000))),
                  "success," + std::to_string(uid));

        EXPECT_EQ(server.stop(SIGKILL), -1);
    }
    ServerProcess again(db, log);
    ASSERT_FALSE(again.url().empty());
    const proto::RankingReply r = proto::parseRanking(
        bodyOf(*http, proto::joinAddress(again.url(), proto::rankingListRequest(uid))));
    http.reset();  // its kept-alive connection closes, so the stop below need not wait it out
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.header.name, "Tama");
    EXPECT_EQ(r.header.rank, "1");
    EXPECT_EQ(r.header.score, "4567");
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0].name, "Tama");
    EXPECT_EQ(again.stop(SIGTERM), 0) << "a clean stop on SIGTERM";

    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    const std::string lines = text.str();
    EXPECT_NE(lines.find("GET /rankingScoreUpdate2.php 200 "), std::string::npos) << lines;
    EXPECT_NE(lines.find("GET /rankingSelect2.php 200 "), std::string::npos) << lines;
    for (const std::string personal : {"Tama", "uid=", "score=", "?", "127.0.0.1"})
        EXPECT_EQ(lines.find(personal), std::string::npos) << personal << " in the log:\n" << lines;
}

TEST(ServerProcess, TwoServersOnOneRedisLoseNoAcceptedScoreThroughKills) {
    auto redis = zbservertest::RedisProcess::start();
    if (!redis) GTEST_SKIP() << zbservertest::kNoRedis;
    TempDir dir;
    const std::vector<std::string> options = {"--store", redis->url(), "--rate-burst", "0"};
    auto first = std::make_unique<ServerProcess>(options, dir.file("first.log"));
    ServerProcess second(options, dir.file("second.log"));
    ASSERT_FALSE(first->url().empty() || second.url().empty());
    const int ports[] = {portOf(first->url()), portOf(second.url())};

    // Clients send rising scores for players of their own to both servers in turn; every
    // "success" is an accepted score. The client whose answer is the 300th kills the first server
    // outright, while the others are in the middle of their requests.
    constexpr int kClients = 4, kRequestsEach = 250, kAcceptedBeforeKill = 300;
    std::mutex mutex;
    std::map<int32_t, int32_t> accepted;  // player -> highest accepted score
    int acceptedCount = 0;
    int killed = 0;
    std::atomic<int> refusedByTheDead{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            int32_t uid = 0;
            for (int i = 0; i < kRequestsEach; ++i) {
                if (i % 10 == 0) uid = 0;  // now and then a newcomer
                const int32_t score = 1000 * c + i;
                const auto [status, body] =
                    plainGet(ports[i % 2], proto::scoreUpdateRequest(uid, score));
                const auto reply = proto::parseScoreUpdate(body);
                if (status != 200 || !reply.success || !reply.uid) {
                    ++refusedByTheDead;
                    continue;
                }
                uid = *reply.uid;
                std::lock_guard lock(mutex);
                int32_t& best = accepted[uid];
                best = std::max(best, score);
                if (++acceptedCount == kAcceptedBeforeKill) killed = first->stop(SIGKILL);
            }
        });
    for (auto& t : clients) t.join();
    EXPECT_EQ(killed, -1) << "ended by the signal";
    EXPECT_GT(refusedByTheDead.load(), 0) << "the kill fell inside the load";
    EXPECT_GT(acceptedCount, kAcceptedBeforeKill) << "the second server went on alone";

    // Redis crashes and comes back from its append-only file; the surviving server, whose
    // connections went with the crash, answers from it.
    redis->kill(SIGKILL);
    ASSERT_TRUE(redis->restart());
    const auto [status, list] = plainGet(ports[1], proto::rankingListRequest(0));
    ASSERT_EQ(status, 200) << list;
    // Newcomers whose answer was lost with the server may be there too: at least.
    EXPECT_GE(proto::parseRanking(list).count, int64_t(accepted.size()));
    for (const auto& [uid, best] : accepted) {
        const proto::RankingReply r =
            proto::parseRanking(plainGet(ports[1], proto::rankingListRequest(uid)).second);
        ASSERT_FALSE(r.header.score.empty()) << uid;
        // A score sent as the server died may have been stored without its answer: at least.
        EXPECT_GE(std::stoll(r.header.score), best) << "player " << uid;
    }
}

}  // namespace
