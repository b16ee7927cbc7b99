// The endpoints without sockets, on a real SQLite store in memory: players made, renamed and
// ranked through the game's own request builders, and every request the game would never send
// refused with "error" and nothing stored.
#include "server/endpoints.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ranking/protocol.h"
#include "server/sqlite_score_store.h"
#include "server_fakes.h"

namespace {
using namespace zabolin::server;
namespace proto = zabolin::protocol;
using zbservertest::FakeClock;
using zbservertest::ScriptedIds;

// The ids a fresh player gets, in order: the first draw has its top bit cleared, and a draw of 0
// is drawn again.
constexpr uint32_t kFirstDraw = 0x80000457u;  // → 1111
constexpr PlayerId kA = 1111, kB = 2222, kC = 3333, kD = 4444, kE = 5555;

class EndpointsTest : public ::testing::Test {
  protected:
    EndpointsTest() : ids_({kFirstDraw, 0, 2222, 3333, 4444, 0x80000000u, 5555}) {
        std::string why;
        store_ = SqliteScoreStore::open(":memory:", ids_, why);
        EXPECT_TRUE(store_) << why;
        Site site;
        site.listenUrl = "http://127.0.0.1:8642/";
        endpoints_ = std::make_unique<Endpoints>(*store_, limiter_, site);
    }

    // `target` is a path and query as the game appends them to the base address.
    Reply call(const std::string& target, const std::string& host = "scores.example:8642") {
        Request r;
        const size_t q = target.find('?');
        r.path = "/" + target.substr(0, q);
        if (q != std::string::npos) r.query = target.substr(q + 1);
        r.host = host;
        r.peer = "192.0.2.1";
        return endpoints_->serve(r);
    }
    std::string body(const std::string& target) { return call(target).body; }
    std::string score(PlayerId uid, int32_t s) { return body(proto::scoreUpdateRequest(uid, s)); }
    std::string name(PlayerId uid, const std::string& n) {
        return body(proto::nameUpdateRequest(uid, n));
    }
    std::string ranking(PlayerId uid) { return body(proto::rankingListRequest(uid)); }

    ScriptedIds ids_;
    FakeClock clock_;
    RateLimiter limiter_{RateLimitDef{0.0, 1.0}, clock_};  // off: these tests are not about it
    std::unique_ptr<SqliteScoreStore> store_;
    std::unique_ptr<Endpoints> endpoints_;
};

std::string ok(PlayerId id) {
    return "success," + std::to_string(id);
}

TEST_F(EndpointsTest, PlayersAreMadeRenamedAndRankedBestFirstTiesByArrival) {
    const struct {
        std::string what, reply, expected;
    } steps[] = {
        {"a new player", score(0, 500), ok(kA)},
        {"a second player", score(0, 700), ok(kB)},
        {"a rename", name(kA, "Tama"), ok(kA)},
        {"a lower score is ignored", score(kA, 300), ok(kA)},
        {"a tie arrives later", score(0, 500), ok(kC)},
        {"a best is raised", score(kB, 900), ok(kB)},
        {"a name before any score", name(0, "Mike"), ok(kD)},
        {"an id never issued", score(987654, 100), ok(kE)},
        {"an equal score keeps its place", score(kA, 500), ok(kA)},
        {"a name with spaces around", name(kC, "  Kuro "), ok(kC)},
    };
    for (const auto& s : steps) EXPECT_EQ(s.reply, s.expected) << s.what;

    const std::string list = "1,no name,900,点|2,Tama,500,点|3,Kuro,500,点|4,no name,100,点";
    EXPECT_EQ(ranking(kA), "4,Tama,2,500,点#" + list);
    EXPECT_EQ(ranking(kC), "4,Kuro,3,500,点#" + list);
    EXPECT_EQ(ranking(kE), "4,,4,100,点#" + list);
    EXPECT_EQ(ranking(kD), "4,Mike,-,0,点#" + list) << "named, without a score";
    EXPECT_EQ(ranking(0), "4,,-,0,点#" + list) << "no id yet";
    EXPECT_EQ(ranking(987654), "4,,-,0,点#" + list) << "an id never issued";
    EXPECT_EQ(store_->playerCount(), 4);
}

TEST_F(EndpointsTest, TheGameReadsTheRankingBack) {
    score(0, 4567);
    name(kA, "たまちゃん");
    score(0, 3210);
    const proto::RankingReply r = proto::parseRanking(ranking(kA));
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.header.name, "たまちゃん");
    EXPECT_EQ(r.header.rank, "1");
    EXPECT_EQ(r.header.score, "4567");
    EXPECT_EQ(r.header.unit, "点");
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[1].score, "3210");
    EXPECT_EQ(proto::parseScoreUpdate(score(kA, 1)).uid, kA);
}

TEST_F(EndpointsTest, AnEmptyRankingSaysSo) {
    EXPECT_EQ(ranking(0), "0,,-,0,点#");
    EXPECT_EQ(proto::parseRanking(ranking(0)).count, 0);
}

TEST_F(EndpointsTest, TheListStopsAtTheTopHundred) {
    std::optional<int32_t> last;
    for (int i = 0; i < 105; ++i) last = proto::parseScoreUpdate(score(0, 1000 - i)).uid;
    ASSERT_TRUE(last);
    const proto::RankingReply r = proto::parseRanking(ranking(*last));
    EXPECT_EQ(r.count, 105);
    ASSERT_EQ(r.rows.size(), kRankingRows);
    EXPECT_EQ(r.rows.front().score, "1000");
    EXPECT_EQ(r.rows.back().rank, "100");
    EXPECT_EQ(r.rows.back().score, "901");
    EXPECT_EQ(r.header.rank, "105");
    EXPECT_EQ(r.header.score, "896");
}

TEST_F(EndpointsTest, NamesThatLookLikeSqlAreStoredAsTheyAre) {
    score(0, 10);
    for (const std::string n : {"' OR 1=1", "x';--", "\"); --", "%s%n"}) {
        EXPECT_EQ(name(kA, n), ok(kA)) << n;
        EXPECT_EQ(proto::parseRanking(ranking(kA)).header.name, n);
    }
    EXPECT_EQ(store_->playerCount(), 1);
}

TEST_F(EndpointsTest, RequestsTheGameWouldNeverSendAreRefused) {
    const std::string score = "rankingScoreUpdate2.php?aid=36&os=1&uid=0&unit=%E7%82%B9&score=";
    const std::string name = "rankingNameUpdate2.php?aid=36&os=1&uid=0&unit=%E7%82%B9&name=";
    const std::string list = "rankingSelect2.php?";
    const struct {
        std::string what, target;
        int status = 200;
    } cases[] = {
        {"negative score", score + "-1"},
        {"score past 32 bits", score + "2147483648"},
        {"huge score", score + "184467440737095516160000"},
        {"score with a sign", score + "+5"},
        {"score with a space", score + "%205"},
        {"fractional score", score + "1.5"},
        {"non-numeric score", score + "lots"},
        {"empty score", score},
        {"score missing", "rankingScoreUpdate2.php?aid=36&os=1&uid=0&unit=%E7%82%B9"},
        {"uid missing", "rankingScoreUpdate2.php?aid=36&os=1&score=5&unit=%E7%82%B9"},
        {"unit missing", "rankingScoreUpdate2.php?aid=36&os=1&uid=0&score=5"},
        {"another unit", "rankingScoreUpdate2.php?aid=36&os=1&uid=0&score=5&unit=pt"},
        {"repeated score", score + "5&score=6"},
        {"repeated uid", score + "5&uid=7"},
        {"wrong aid", "rankingScoreUpdate2.php?aid=24&os=1&uid=0&score=5&unit=%E7%82%B9"},
        {"aid missing", "rankingScoreUpdate2.php?os=1&uid=0&score=5&unit=%E7%82%B9"},
        {"another os", "rankingScoreUpdate2.php?aid=36&os=2&uid=0&score=5&unit=%E7%82%B9"},
        {"an extra key", score + "5&cheat=1"},
        {"negative uid", "rankingScoreUpdate2.php?aid=36&os=1&uid=-3&score=5&unit=%E7%82%B9"},
        {"uid past 31 bits",
         "rankingScoreUpdate2.php?aid=36&os=1&uid=2147483648&score=5&unit=%E7%82%B9"},
        {"text uid", "rankingScoreUpdate2.php?aid=36&os=1&uid=me&score=5&unit=%E7%82%B9"},
        {"bad escape", score + "5%zz"},
        {"empty piece", score + "5&&"},
        {"empty name", name},
        {"spaces only", name + "%20%20%20"},
        {"nine characters", name + "123456789"},
        {"nine kana", name + proto::urlEncode("ねこねこねこねこね")},
        {"comma", name + "a%2Cb"},
        {"bar", name + "a%7Cb"},
        {"hash", name + "a%23b"},
        {"tab", name + "a%09b"},
        {"line feed", name + "a%0Ab"},
        {"nul", name + "a%00b"},
        {"delete", name + "a%7Fb"},
        {"invalid UTF-8", name + "%FF%FE"},
        {"overlong UTF-8", name + "%C0%AF"},
        {"cut-off UTF-8", name + "ab%E7%82"},
        {"long SQL-looking name", name + proto::urlEncode("Robert'); DROP TABLE players;--")},
        {"repeated name", name + "a&name=b"},
        {"name update without unit", "rankingNameUpdate2.php?aid=36&os=1&uid=0&name=a"},
        {"ranking without uid", list + "aid=36&os=1"},
        {"ranking with wrong aid", list + "aid=24&os=1&uid=0"},
        {"ranking with repeated uid", list + "aid=36&os=1&uid=0&uid=0"},
        {"ranking with a score", list + "aid=36&os=1&uid=0&score=5"},
        {"share links with ranking aid", "getTweetURL.php?aid=36"},
        {"share links without aid", "getTweetURL.php"},
        {"share links with repeated aid", "getTweetURL.php?aid=24&aid=24"},
        {"banner without osid", "getBannerURL.php?aid=24"},
        {"banner with ranking aid", "getBannerURL.php?osid=1&aid=36"},
        {"query over the bound", score + "5&x=" + std::string(kMaxQueryBytes, 'x'), 414},
        {"1 MB query", name + std::string(1 << 20, 'a'), 414},
        {"unknown endpoint", "rankingDelete.php?aid=36", 404},
        {"endpoint in another case", "RANKINGSELECT2.PHP?aid=36&os=1&uid=0", 404},
        {"endpoint spelled with an escape", "ranking%53elect2.php?aid=36&os=1&uid=0", 404},
    };
    for (const auto& c : cases) {
        const Reply r = call(c.target);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.body, "error") << c.what;
    }
    EXPECT_EQ(store_->playerCount(), 0);
    EXPECT_EQ(ranking(0), "0,,-,0,点#") << "no player was made, not even a nameless one";
    EXPECT_EQ(ids_.draws(), 0u) << "no id was drawn";
}

TEST_F(EndpointsTest, AQueryAtTheBoundIsRead) {
    const std::string target = proto::scoreUpdateRequest(0, 5);
    const std::string query = target.substr(target.find('?') + 1);
    const std::string padded = "&x=" + std::string(kMaxQueryBytes - query.size() - 3, 'x');
    ASSERT_EQ((query + padded).size(), kMaxQueryBytes);
    // Read, then refused for the unknown key, not for its length.
    EXPECT_EQ(call(target + padded).status, 200);
    EXPECT_EQ(call(target + padded + "x").status, 414);
}

TEST_F(EndpointsTest, ShareLinksAndTheBannerPointBackAtThisServer) {
    EXPECT_EQ(body(proto::shareLinksRequest()), "NON|http://scores.example:8642/portal/index.html");
    EXPECT_EQ(body(proto::bannerAddressRequest()),
              "http://scores.example:8642/portal/banner.png|"
              "http://scores.example:8642/portal/index.html");
    // A Host that could carry a path or a separator is not echoed; the listen address is used.
    for (const std::string host :
         {"", "evil.example/x", "a|b", "a b", "x:port", "[::1", "h:123456"})
        EXPECT_EQ(call(proto::shareLinksRequest(), host).body,
                  "NON|http://127.0.0.1:8642/portal/index.html")
            << host;
    EXPECT_EQ(call(proto::shareLinksRequest(), "[::1]:80").body,
              "NON|http://[::1]:80/portal/index.html");
}

TEST(Endpoints, ConfiguredLinksAndPublicAddressWin) {
    ScriptedIds ids;
    std::string why;
    auto store = SqliteScoreStore::open(":memory:", ids, why);
    FakeClock clock;
    RateLimiter limiter({0.0, 1.0}, clock);
    Site site;
    site.publicUrl = "https://zabolin.example/ranking/";
    site.shareIos = "https://apps.example/zabolin";
    site.shareAndroid = "NON";
    site.bannerLink = "https://zabolin.example/news";
    site.bannerPng = "\x89PNG\r\n\x1a\n...";
    Endpoints e(*store, limiter, site);
    auto get = [&](const std::string& target) {
        const size_t q = target.find('?');
        return e.serve({"/" + target.substr(0, q),
                        q == std::string::npos ? "" : target.substr(q + 1), "h", "p"});
    };
    EXPECT_EQ(get(proto::shareLinksRequest()).body, "https://apps.example/zabolin|NON");
    EXPECT_EQ(get(proto::bannerAddressRequest()).body,
              "https://zabolin.example/ranking/portal/banner.png|https://zabolin.example/news");
    const Reply picture = get("portal/banner.png");
    EXPECT_EQ(picture.body, site.bannerPng);
    EXPECT_EQ(picture.contentType, "image/png");
}

TEST_F(EndpointsTest, ThePolicyPageIsAPage) {
    for (const std::string path : {"portal/policy/index.html", "portal/policy/"}) {
        const Reply r = call(path);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.contentType, "text/html; charset=utf-8");
        EXPECT_EQ(r.body.rfind("<!DOCTYPE html>", 0), 0u);
        EXPECT_NE(r.body.find("<title>Zabolin — privacy policy</title>"), std::string::npos);
        EXPECT_NE(r.body.find("No tracking"), std::string::npos);
    }
    EXPECT_NE(call("portal/index.html").body.find("href=\"policy/index.html\""), std::string::npos);
}

TEST(Endpoints, AFloodFromOneAddressIsToldWhenToComeBack) {
    ScriptedIds ids;
    std::string why;
    auto store = SqliteScoreStore::open(":memory:", ids, why);
    FakeClock clock;
    RateLimiter limiter({2.0, 0.5}, clock);
    Endpoints e(*store, limiter, Site{});
    auto get = [&](const std::string& peer) {
        return e.serve({"/getTweetURL.php", "aid=24", "h", peer});
    };
    EXPECT_EQ(get("192.0.2.1").status, 200);
    EXPECT_EQ(get("192.0.2.1").status, 200);
    const Reply refused = get("192.0.2.1");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.body, "error");
    ASSERT_EQ(refused.headers.back().first, "Retry-After");
    EXPECT_EQ(refused.headers.back().second, "2");
    EXPECT_EQ(get("192.0.2.2").status, 200) << "another address has its own bucket";
    clock.advance(2.0);
    EXPECT_EQ(get("192.0.2.1").status, 200);
}

}  // namespace
