// The endpoints without sockets, on each back end in turn (a SQLite store in memory, and a real
// redis-server started for the test): players made, renamed and ranked through the game's own
// request builders, and every request the game would never send refused with "error" and
// nothing stored.
#include "server/endpoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "protocol/protocol.h"
#include "redis_process.h"
#include "server/redis_link.h"
#include "server/redis_score_store.h"
#include "server/replay_verifier.h"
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
// The ids in the order in which new players receive them. Clearing the top bit of 0x80000457
// leaves 0x457, which is 1111.
constexpr PlayerId kA = 1111, kB = 2222, kC = 3333, kD = 4444, kE = 5555;

// Chooses the store that SetUp() opens; the tests themselves do not ask which one they run on.
enum class Backend { Sqlite, Redis };

// Joins a store, a replay verifier and the endpoints without a network. Tests talk to it through
// the short helpers below, which build the game's own requests, and look at the reply text, the
// public page or the store.
class EndpointsTest : public ::testing::TestWithParam<Backend> {
  protected:
    // Seven draws make five players. The plain 0 is skipped, and 0x80000000 becomes 0 once its top
    // bit is cleared, so it is skipped too and the fifth player gets 5555.
    EndpointsTest() : ids_({kFirstDraw, 0, 2222, 3333, 4444, 0x80000000u, 5555}) {}

    // Builds from the bottom up: the store, then the verifier that marks bests in it, then the
    // endpoints that use both.
    void SetUp() override {
        std::string why;
        if (GetParam() == Backend::Redis) {
            redis_ = zbservertest::RedisProcess::start();
            // A skip inside SetUp() also keeps the test body from running, so no test meets a null
            // store on a machine without Redis.
            if (!redis_) GTEST_SKIP() << zbservertest::kNoRedis;
            link_ = std::make_unique<RedisLink>(redis_->address());
            store_ = RedisScoreStore::open(*link_, proto::kRankingAppId, ids_, why);
        } else {
            store_ = SqliteScoreStore::open(":memory:", ids_, why);
        }
        // Stops here with the store's own reason, before the store is dereferenced below.
        ASSERT_TRUE(store_) << why;
        Site site;
        // The address used in links when the request's Host cannot be echoed.
        site.listenUrl = "http://127.0.0.1:8642/";
        ReplayCheckDef checks;
        // With this probe the uploaded text decides the outcome. In "score 2500 9000" the first
        // number is the score played to and the second the score recorded in the replay; "status
        // 2" makes the run fail.
        checks.replayer = ZB_REPLAY_PROBE;  // plays what the "replay" tells it to
        checks.tempRoot = temp_.path;
        verifier_ = std::make_unique<ReplayVerifier>(*store_, checks);
        // Passing the verifier is what makes this server take replays and offer to do so. Tests
        // that leave the argument out get a server that does not ask for them.
        endpoints_ = std::make_unique<Endpoints>(*store_, limiter_, site, verifier_.get());
    }

    // The replay of `uid`'s best, as the game POSTs it; checked before this returns.
    Reply upload(PlayerId uid, const std::string& replay, const std::string& method = "POST") {
        const Reply reply =
            call(proto::replayUploadRequest(uid), "scores.example:8642", method, replay);
        // Checking goes on after the reply is given. Draining waits for it, so a test can read the
        // page straight away and find the mark.
        verifier_->drain();
        return reply;
    }

    // `target` is a path and query as the game appends them to the base address.
    Reply call(const std::string& target, const std::string& host = "scores.example:8642",
               const std::string& method = "GET", const std::string& content = "") {
        return callOn(*endpoints_, target, host, method, content);
    }
    // Does the split that a server would do on the request line: "getTweetURL.php?aid=24" becomes
    // the path "/getTweetURL.php" and the query "aid=24". It is static so that a test can also
    // call a second Endpoints over the same store.
    static Reply callOn(Endpoints& endpoints, const std::string& target,
                        const std::string& host = "scores.example:8642",
                        const std::string& method = "GET", const std::string& content = "") {
        Request r;
        const size_t q = target.find('?');
        // Without a question mark q is npos, and substr then takes the whole target. An empty
        // target therefore becomes "/", the home page.
        r.path = "/" + target.substr(0, q);
        if (q != std::string::npos) r.query = target.substr(q + 1);
        r.host = host;
        r.peer = "192.0.2.1";
        r.method = method;
        r.body = content;
        return endpoints.serve(r);
    }
    // Unlike upload(), this does not wait for the verifier; a test that needs the outcome must
    // drain it itself.
    Reply post(const std::string& target, const std::string& content) {
        return call(target, "scores.example:8642", "POST", content);
    }
    // Drops the status and headers, which suits the game's protocol: a refusal there is the body
    // "error", mostly with status 200.
    std::string body(const std::string& target) { return call(target).body; }
    // A uid of 0 asks for a new player, and the reply carries the id that was drawn. Any other uid
    // raises that player's best or leaves it alone.
    std::string score(PlayerId uid, int32_t s) { return body(proto::scoreUpdateRequest(uid, s)); }
    std::string name(PlayerId uid, const std::string& n) {
        return body(proto::nameUpdateRequest(uid, n));
    }
    std::string ranking(PlayerId uid) { return body(proto::rankingListRequest(uid)); }
    // kA "Cheat" at `top`, kB "Mike" at 3,000, kC "Kuro" at 2,000 proved by its replay.
    void cheatMikeAndVerifiedKuro(int32_t top) {
        // Needs an empty store with no id drawn yet, because the names go to kA, kB and kC on the
        // assumption that the three new players receive those ids in this order.
        score(0, top);
        name(kA, "Cheat");
        score(0, 3000);
        name(kB, "Mike");
        score(0, 2000);
        name(kC, "Kuro");
        upload(kC, "score 2000 2000");
    }

    // The members are declared in the order they depend on each other. Destruction runs backwards,
    // so the endpoints go before the verifier, the verifier before its temporary folder and the
    // store, and the store before the link and the Redis process.
    ScriptedIds ids_;
    FakeClock clock_;
    RateLimiter limiter_{RateLimitDef{0.0, 1.0}, clock_};  // off: these tests are not about it
    std::unique_ptr<zbservertest::RedisProcess> redis_;
    std::unique_ptr<RedisLink> link_;
    std::unique_ptr<ScoreStore> store_;
    zbservertest::TempDir temp_;
    std::unique_ptr<ReplayVerifier> verifier_;
    std::unique_ptr<Endpoints> endpoints_;
};

// The last argument names the instances, so a failure reads as .../Sqlite or .../Redis instead of
// a bare index.
INSTANTIATE_TEST_SUITE_P(BothStores, EndpointsTest,
                         ::testing::Values(Backend::Sqlite, Backend::Redis),
                         [](const ::testing::TestParamInfo<Backend>& p) {
                             return p.param == Backend::Sqlite ? "Sqlite" : "Redis";
                         });

// The reply to an accepted score or name, for example "success,1111".
std::string ok(PlayerId id) {
    return "success," + std::to_string(id);
}

// The requests run while the array is being filled, and a braced list is evaluated from left to
// right, so the rows are a script in which every step builds on those before it. Moving a row
// changes the ids that later rows expect.
TEST_P(EndpointsTest, PlayersAreMadeRenamedAndRankedBestFirstTiesByArrival) {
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
    // By now all the steps have run; this loop only compares their replies.
    for (const auto& s : steps) EXPECT_EQ(s.reply, s.expected) << s.what;

    // Rows are place, name, score and unit, joined by bars. kA and kC both have 500, and kA stays
    // ahead because it got there first; sending 500 again did not move it. kD has a name but no
    // score and is not listed.
    const std::string list = "1,no name,900,点|2,Tama,500,点|3,Kuro,500,点|4,no name,100,点";
    // The part before the hash is about the asking player: number ranked, name, place, score and
    // unit. A missing name is empty here but "no name" in the list, and a missing place is a dash.
    EXPECT_EQ(ranking(kA), "4,Tama,2,500,点#" + list);
    EXPECT_EQ(ranking(kC), "4,Kuro,3,500,点#" + list);
    EXPECT_EQ(ranking(kE), "4,,4,100,点#" + list);
    EXPECT_EQ(ranking(kD), "4,Mike,-,0,点#" + list) << "named, without a score";
    EXPECT_EQ(ranking(0), "4,,-,0,点#" + list) << "no id yet";
    EXPECT_EQ(ranking(987654), "4,,-,0,点#" + list) << "an id never issued";
    // Five players exist, but kD has no score, so the count is 4, the same number that heads the
    // ranking.
    EXPECT_EQ(store_->playerCount(), 4);
}

// Sends the server's text through the game's own parser, so a change of format on one side alone
// is caught even if the literal strings elsewhere are updated with it.
TEST_P(EndpointsTest, TheGameReadsTheRankingBack) {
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
    // A lower score is still answered with success and the player's id, which the game can read
    // back.
    EXPECT_EQ(proto::parseScoreUpdate(score(kA, 1)).uid, kA);
}

TEST_P(EndpointsTest, AnEmptyRankingSaysSo) {
    // The hash is there even with no rows after it, so the reply keeps the same two parts.
    EXPECT_EQ(ranking(0), "0,,-,0,点#");
    EXPECT_EQ(proto::parseRanking(ranking(0)).count, 0);
}

// The scores run from 1000 down to 896, so row 100 holds 901. The asking player is 105th and
// outside the list, yet the header still gives the true place and score.
TEST_P(EndpointsTest, TheListStopsAtTheTopHundred) {
    std::optional<int32_t> last;
    for (int i = 0; i < 105; ++i) last = proto::parseScoreUpdate(score(0, 1000 - i)).uid;
    ASSERT_TRUE(last);
    const proto::RankingReply r = proto::parseRanking(ranking(*last));
    EXPECT_EQ(r.count, 105);
    // Checked with ASSERT because front() and back() below must not be called on an empty list.
    ASSERT_EQ(r.rows.size(), kRankingRows);
    EXPECT_EQ(r.rows.front().score, "1000");
    EXPECT_EQ(r.rows.back().rank, "100");
    EXPECT_EQ(r.rows.back().score, "901");
    EXPECT_EQ(r.header.rank, "105");
    EXPECT_EQ(r.header.score, "896");
}

TEST_P(EndpointsTest, NamesThatLookLikeSqlAreStoredAsTheyAre) {
    score(0, 10);
    // Each name fits the limit of eight characters, so it passes the name check and really reaches
    // the store. Were it longer, the length check would refuse it and the quoting would go
    // untested.
    for (const std::string n : {"' OR 1=1", "x';--", "\"); --", "%s%n"}) {
        EXPECT_EQ(name(kA, n), ok(kA)) << n;
        EXPECT_EQ(proto::parseRanking(ranking(kA)).header.name, n);
    }
    // One player before and one after: no name removed the table's row or added another.
    EXPECT_EQ(store_->playerCount(), 1);
}

// Each case takes a request that would be accepted and spoils one thing in it, so the refusal can
// be traced to that thing.
TEST_P(EndpointsTest, RequestsTheGameWouldNeverSendAreRefused) {
    // These strings hide the fixture's helpers of the same names inside this test. The first two
    // end in an open "score=" or "name=", so a case only has to append its value.
    const std::string score = "rankingScoreUpdate2.php?aid=36&os=1&uid=0&unit=%E7%82%B9&score=";
    const std::string name = "rankingNameUpdate2.php?aid=36&os=1&uid=0&unit=%E7%82%B9&name=";
    const std::string list = "rankingSelect2.php?";
    const struct {
        std::string what, target;
        // Most refusals keep status 200 and say "error" in the body. The rows that set another
        // status are the ones refused for length (414) or for an unknown path (404).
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
    // All cases share one store, which is sound because none of them may change it; the checks
    // after the loop confirm that.
    for (const auto& c : cases) {
        const Reply r = call(c.target);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.body, "error") << c.what;
    }
    EXPECT_EQ(store_->playerCount(), 0);
    EXPECT_EQ(ranking(0), "0,,-,0,点#") << "no player was made, not even a nameless one";
    // Stronger than an empty ranking: a request checked only after drawing an id would use up ids
    // even though it stored nothing.
    EXPECT_EQ(ids_.draws(), 0u) << "no id was drawn";
}

TEST_P(EndpointsTest, AQueryAtTheBoundIsRead) {
    const std::string target = proto::scoreUpdateRequest(0, 5);
    const std::string query = target.substr(target.find('?') + 1);
    // The 3 is the length of "&x=". With a query of q bytes the total is q + 3 + (kMaxQueryBytes -
    // q - 3), exactly the bound, and one more byte takes it over.
    const std::string padded = "&x=" + std::string(kMaxQueryBytes - query.size() - 3, 'x');
    ASSERT_EQ((query + padded).size(), kMaxQueryBytes);
    // Read, then refused for the unknown key, not for its length.
    EXPECT_EQ(call(target + padded).status, 200);
    // A single extra byte changes the answer from a refusal by content to a refusal by length.
    EXPECT_EQ(call(target + padded + "x").status, 414);
}

TEST_P(EndpointsTest, ShareLinksAndTheBannerPointBackAtThisServer) {
    // The two links are divided by a bar, iOS first and Android second. With nothing configured
    // the first is NON and the second leads to this server's own page.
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
    // A bracketed IPv6 address with a port is a proper Host and is echoed, while the unclosed
    // "[::1" above is not.
    EXPECT_EQ(call(proto::shareLinksRequest(), "[::1]:80").body,
              "NON|http://[::1]:80/portal/index.html");
}

// Set addresses take precedence over the Host "h" that the request carries, so the links stay the
// same whichever name a client used to reach the server.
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
    // No verifier is passed, which is enough here because links and pictures do not involve
    // replays.
    Endpoints e(*store, limiter, site);
    // Fills the request by position: path, query, host and peer. The fields left out keep their
    // defaults.
    auto get = [&](const std::string& target) {
        const size_t q = target.find('?');
        return e.serve({"/" + target.substr(0, q),
                        q == std::string::npos ? "" : target.substr(q + 1), "h", "p"});
    };
    EXPECT_EQ(get(proto::shareLinksRequest()).body, "https://apps.example/zabolin|NON");
    EXPECT_EQ(get(proto::bannerAddressRequest()).body,
              "https://zabolin.example/ranking/portal/banner.png|https://zabolin.example/news");
    // The same path that the banner reply has just given out must deliver the picture, byte for
    // byte and with its type.
    const Reply picture = get("portal/banner.png");
    EXPECT_EQ(picture.body, site.bannerPng);
    EXPECT_EQ(picture.contentType, "image/png");
}

// The names in the public ranking page, top row first, as they stand in the HTML.
std::vector<std::string> pageNames(const std::string& html) {
    // The lazy ".*?" stops at the first closing cell tag; a greedy match would run on to the last
    // one on the line. The pattern is static so that it is compiled once, not on every call.
    static const std::regex cell("<td class=\"name\">(.*?)</td>");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), cell);
         it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    return names;
}

// Tests containment alone. An empty part is found in any text, so callers must pass something
// real.
bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Covers the characters that mean something in HTML, inside text and quotes. "&amp;" has to come
// out as "&amp;amp;", because a name that already looks escaped must still show as it was typed.
TEST_P(EndpointsTest, TheRootIsTheRankingWithEveryNameEscaped) {
    const struct {
        std::string name, shown;
    } cases[] = {
        {"<script>", "&lt;script&gt;"},
        {"a&b", "a&amp;b"},
        {"&amp;", "&amp;amp;"},
        {"\"q\" 'x'", "&quot;q&quot; &#39;x&#39;"},
        {"<b>Tama", "&lt;b&gt;Tama"},
        {"たま&ねこ", "たま&amp;ねこ"},
    };
    int32_t points = 9000;
    for (const auto& c : cases) {
        // The points fall by 100 before each use, giving 8900, 8800 and so on. That puts the
        // page's rows in the order of the cases, so they can be compared by index below.
        const auto uid = proto::parseScoreUpdate(score(0, points -= 100)).uid;
        ASSERT_TRUE(uid);
        ASSERT_EQ(name(*uid, c.name), ok(*uid)) << c.name;
    }
    const Reply r = call("");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.contentType, "text/html; charset=utf-8");
    const std::vector<std::string> names = pageNames(r.body);
    ASSERT_EQ(names.size(), std::size(cases));
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], cases[i].shown);
    // The closing bracket is left out on purpose, so that a script tag with attributes would be
    // found as well.
    EXPECT_FALSE(has(r.body, "<script")) << "a name never becomes markup";
    EXPECT_FALSE(has(r.body, "<b>Tama"));
    // 8900 is the first case's score, shown on the page with a thousands separator, whereas the
    // game's list has plain digits.
    EXPECT_TRUE(has(r.body, "8,900"));
}

// A file edited by hand, or written by an older server, can hold names the game would refuse:
// bytes that are not UTF-8, a name cut inside a character, one too long, one with a separator.
// Each is shown as nameless, like the game's own "no name", and the page stays valid UTF-8.
TEST_P(EndpointsTest, NamesTheGameWouldRefuseAreShownAsNameless) {
    const std::string stored[] = {"\xFF\xFE<b>", "Tama\xE7\x82", "<script>alert(1)</script>",
                                  "a,b", "\xC0\xBCscript"};
    int32_t points = 900;
    for (const std::string& n : stored) {
        // Writes to the store directly, because the name request would refuse these names and they
        // would never reach the page.
        const auto uid = store_->submitScore(kNoPlayer, points -= 10);
        ASSERT_TRUE(uid);
        ASSERT_TRUE(store_->rename(*uid, n));
    }
    // One more player, added through the endpoints, shows that a registered "no name" looks the
    // same as a stored name that cannot be shown.
    const auto uid = proto::parseScoreUpdate(score(0, 10)).uid;
    ASSERT_TRUE(uid);
    ASSERT_EQ(name(*uid, ""), "error") << "the server takes no empty name";
    ASSERT_EQ(name(*uid, "no name"), ok(*uid)) << "what the game registers for an empty box";

    const std::string html = call("").body;
    const std::vector<std::string> names = pageNames(html);
    // The stored names plus the one registered above. Bad names must not drop their rows; the
    // players keep their places.
    ASSERT_EQ(names.size(), std::size(stored) + 1);
    for (const std::string& shown : names)
        EXPECT_EQ(shown, "<span class=\"unnamed\">名無し · no name</span>");
    // The cleaned text equals the page itself, so none of the stored bytes that break UTF-8
    // reached the output.
    EXPECT_EQ(proto::validUtf8(html), html);
    EXPECT_FALSE(has(html, "<script")) << "a name never becomes markup";
}

TEST_P(EndpointsTest, AnEmptyRankingPageSaysSoKindly) {
    const std::string html = call("").body;
    EXPECT_TRUE(has(html, "No scores yet")) << html;
    EXPECT_TRUE(has(html, "最初の1人になろう"));
    // The message takes the table's place; an empty table with headings would not do.
    EXPECT_FALSE(has(html, "<table"));
}

TEST_P(EndpointsTest, TheRankingPageFollowsTheGamesListAndStopsAtAHundred) {
    // Ties among the scores, a nameless player, and more players than the list shows.
    for (int i = 0; i < 105; ++i) {
        // Integer division gives three players in a row the same score: 1000 for i = 0 to 2, 990
        // for 3 to 5, down to 660. The page must break these ties exactly as the game's list does.
        const auto uid = proto::parseScoreUpdate(score(0, 1000 - (i / 3) * 10)).uid;
        ASSERT_TRUE(uid);
        if (i % 7 != 3) name(*uid, "p" + std::to_string(i));
    }
    const proto::RankingReply game = proto::parseRanking(ranking(0));
    const std::string html = call("").body;
    const std::vector<std::string> names = pageNames(html);
    // Both sizes are asserted first, because the loop indexes the two lists side by side.
    ASSERT_EQ(names.size(), kRankingRows);
    ASSERT_EQ(game.rows.size(), kRankingRows);
    for (size_t i = 0; i < names.size(); ++i) {
        // The game's list says "no name" in plain text, while the page marks it up in two
        // languages. The difference is translated here so that the rest can be compared as it
        // stands.
        const std::string expected = game.rows[i].name == "no name"
                                         ? "<span class=\"unnamed\">名無し · no name</span>"
                                         : game.rows[i].name;
        EXPECT_EQ(names[i], expected) << "row " << i + 1;
    }
    EXPECT_TRUE(has(html, "<td class=\"rank\">100</td>"));
    EXPECT_FALSE(has(html, "<td class=\"rank\">101</td>"));
    // The number of ranked players is the full 105, not the number of rows, so the page tells the
    // reader that the list was cut.
    EXPECT_TRUE(has(html, "105 players ranked, the top 100 shown"));
    EXPECT_TRUE(has(html, "<td class=\"score\">1,000</td>"));
}

TEST_P(EndpointsTest, TheRankingPageIsReadAfreshEveryTime) {
    // Asking once while the ranking is empty matters: a page kept from this first call would still
    // be empty after the score.
    EXPECT_TRUE(has(call("").body, "No scores yet"));
    score(0, 1234);
    const Reply r = call("");
    EXPECT_TRUE(has(r.body, "1,234"));
    // One player is written in the singular.
    EXPECT_TRUE(has(r.body, "1 player ranked"));
    // back() on an empty vector is undefined, so this has to stop the test first.
    ASSERT_FALSE(r.headers.empty());
    EXPECT_EQ(r.headers.back(), (std::pair<std::string, std::string>{"Cache-Control", "no-store"}));
}

// The policy link is relative and depends on the depth of the address. From "portal/" it must
// climb one level first, otherwise it would lead to portal/portal/policy.
TEST_P(EndpointsTest, EveryHomeAddressShowsTheRankingAndLinksThePolicy) {
    score(0, 77);
    const struct {
        std::string path, policyLink;
    } cases[] = {
        {"", "href=\"portal/policy/index.html\""},
        {"index.html", "href=\"portal/policy/index.html\""},
        {"portal/", "href=\"../portal/policy/index.html\""},
        {"portal/index.html", "href=\"../portal/policy/index.html\""},
    };
    for (const auto& c : cases) {
        const Reply r = call(c.path);
        EXPECT_EQ(r.status, 200) << c.path;
        EXPECT_EQ(pageNames(r.body).size(), 1u) << c.path;
        EXPECT_TRUE(has(r.body, c.policyLink)) << c.path;
    }
}

// The rows of the public page as "name score" (plus " ✓" for a verified best), top row first.
std::vector<std::string> pageRows(const std::string& html) {
    // The score cell must follow the name cell directly. The third group is optional: it matches
    // when the verified mark stands right after the number, and pageRows() turns that into the
    // tick.
    static const std::regex row(
        "<td class=\"name\">(.*?)</td><td class=\"score\">([0-9,]+)(<span class=\"verified\")?");
    std::vector<std::string> rows;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), row);
         it != std::sregex_iterator(); ++it)
        rows.push_back((*it)[1].str() + " " + (*it)[2].str() + ((*it)[3].matched ? " ✓" : ""));
    return rows;
}

TEST_P(EndpointsTest, AReplayIsTakenOnlyByPostForAKnownPlayersBest) {
    // Two players are needed: kA has a best that a replay could prove, and kB has a name but no
    // score, so there is nothing to prove.
    ASSERT_EQ(score(0, 4500), ok(kA));
    ASSERT_EQ(name(kA, "Tama"), ok(kA));
    ASSERT_EQ(name(0, "Mike"), ok(kB));  // a player without a best
    const std::string fair = "score 4500 4500";
    const std::string path = "rankingReplay2.php";
    // As in the ranking script above, the requests are sent while the array is filled. The replies
    // are compared afterwards, and the state of the store is checked once for all of them.
    const struct {
        std::string what;
        Reply reply;
        int status;
    } cases[] = {
        {"by GET", upload(kA, fair, "GET"), 405},
        {"by PUT", upload(kA, fair, "PUT"), 405},
        {"uid 0", upload(0, fair), 200},
        {"an id never issued", upload(987654, fair), 200},
        {"a player without a best", upload(kB, fair), 200},
        {"no body", upload(kA, ""), 200},
        {"over the cap", upload(kA, fair + std::string(kMaxReplayBytes, ' ')), 413},
        {"a score update by POST", post(proto::scoreUpdateRequest(kA, 9000), ""), 405},
        {"an extra key", post(path + "?aid=36&os=1&uid=1111&score=1", fair), 200},
        {"the promotional aid", post(path + "?aid=24&os=1&uid=1111", fair), 200},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.reply.status, c.status) << c.what;
        EXPECT_EQ(c.reply.body, "error") << c.what;
    }
    // post() does not wait, so without this a check wrongly started by one of its rows might
    // finish only after the page was read.
    verifier_->drain();
    EXPECT_EQ(pageRows(call("").body), std::vector<std::string>{"Tama 4,500"})
        << "nothing was checked";
    // The refused POST carried 9000 for kA. The 4500 still standing shows that the method was
    // checked before the score was stored.
    EXPECT_EQ(ranking(kA), "1,Tama,1,4500,点#1,Tama,4500,点") << "no score was changed";

    // The same player and the same replay now succeed, so the refusals above came from what each
    // case changed. Status 202 says that the replay was accepted, with the check still to come.
    const Reply taken = upload(kA, fair);
    EXPECT_EQ(taken.status, 202);
    EXPECT_EQ(taken.body, "success");
    EXPECT_EQ(pageRows(call("").body), std::vector<std::string>{"Tama 4,500 ✓"});
}

// The score update's reply says the server takes replays, whether it made a player or refused
// the call; no other reply says anything of the kind.
TEST_P(EndpointsTest, OnlyTheScoreUpdateOffersToTakeReplays) {
    // Returns the value of the replay header, or "(none)" so that a missing header reads clearly
    // in a failure.
    const auto offer = [](const Reply& r) {
        for (const auto& [name, value] : r.headers)
            if (name == proto::kReplaysHeader) return value;
        return std::string("(none)");
    };
    EXPECT_EQ(offer(call(proto::scoreUpdateRequest(0, 4500))), "1");
    // A uid of -1 is refused, and the offer is made all the same.
    EXPECT_EQ(offer(call(proto::scoreUpdateRequest(-1, 4500))), "1");
    // These calls run after kA was made above, so the ranking and the rename are ordinary
    // successful requests and still make no offer.
    for (const std::string& other :
         {proto::shareLinksRequest(), proto::bannerAddressRequest(), proto::rankingListRequest(kA),
          proto::nameUpdateRequest(kA, "Tama"), std::string(kHomePath), std::string("")})
        EXPECT_EQ(offer(call(other)), "(none)") << other;
    EXPECT_EQ(offer(upload(kA, "score 4500 4500")), "(none)");
}

TEST_P(EndpointsTest, AReplayThatReachesTheBestMarksItUntilTheBestChanges) {
    score(0, 4500);
    name(kA, "Tama");
    score(0, 3000);
    name(kB, "Mike");
    // Kept for a later comparison: marking a best must leave what the game receives unchanged to
    // the byte.
    const std::string list = ranking(kA);
    // Proves nothing: a damaged file, another version, a run that printed garbage, a replay
    // recorded with another score than the best.
    for (const std::string replay : {"status 2", "status 3", "garbage", "score 4000 4000"})
        EXPECT_EQ(upload(kA, replay).status, 202) << replay;
    EXPECT_EQ(pageRows(call("").body), (std::vector<std::string>{"Tama 4,500", "Mike 3,000"}));

    upload(kA, "score 4500 4500");
    const std::string html = call("").body;
    EXPECT_EQ(pageRows(html), (std::vector<std::string>{"Tama 4,500 ✓", "Mike 3,000"}));
    EXPECT_TRUE(has(html, "aria-label=\"リプレイで確認済み · verified by its replay\""));
    EXPECT_TRUE(has(html, "reached exactly this score")) << "the mark is explained";
    EXPECT_EQ(ranking(kA), list) << "the game's list is as it was";
    // Recorded with 4500 but playing to 100, this would count against an unproved best. The best
    // is already proved, so the mark stays.
    upload(kA, "score 100 4500");  // another file for the same best cannot undo the proof
    EXPECT_EQ(pageRows(call("").body), (std::vector<std::string>{"Tama 4,500 ✓", "Mike 3,000"}));

    score(kA, 4000);  // lower: the best and its mark stay
    EXPECT_EQ(pageRows(call("").body), (std::vector<std::string>{"Tama 4,500 ✓", "Mike 3,000"}));
    // The proof was for 4500 and says nothing about 5000, so raising the best removes the tick.
    score(kA, 5000);
    EXPECT_EQ(pageRows(call("").body), (std::vector<std::string>{"Tama 5,000", "Mike 3,000"}));
    // The recorded 4500 no longer equals the best of 5000, so a late check can neither mark the
    // new best nor hide it.
    upload(kA, "score 4500 4500");  // the old best's replay, checked late
    EXPECT_EQ(pageRows(call("").body), (std::vector<std::string>{"Tama 5,000", "Mike 3,000"}));
    // The explanation of the mark goes away with the last marked row.
    EXPECT_FALSE(has(call("").body, "reached exactly this score"));
}

// The highest score anyone can post tops the page unmarked by default; a server that shows only
// verified bests keeps it off until a replay proves it, on both addresses of the page. The game's
// own list ranks every best either way.
TEST_P(EndpointsTest, APageOfVerifiedBestsOnlyLeavesOutTheUnproved) {
    // kMaxScore is 2,147,483,647, the largest value a score can take, and it is accepted like any
    // other.
    cheatMikeAndVerifiedKuro(kMaxScore);
    EXPECT_EQ(pageRows(call("").body),
              (std::vector<std::string>{"Cheat 2,147,483,647", "Mike 3,000", "Kuro 2,000 ✓"}));

    Site site;
    site.listenUrl = "http://127.0.0.1:8642/";
    site.publicBests = PublicBests::Verified;
    // A second server over the same store, so the two pages differ in the setting alone. It has no
    // verifier, and replays still go in through endpoints_.
    Endpoints verifiedOnly(*store_, limiter_, site);
    for (const std::string& page : {std::string(""), std::string(kHomePath)}) {
        const std::string html = callOn(verifiedOnly, page).body;
        EXPECT_EQ(pageRows(html), std::vector<std::string>{"Kuro 2,000 ✓"}) << page;
        // The count on the page follows the filter as well: three players are ranked in the store,
        // and one is shown.
        EXPECT_TRUE(has(html, "1 player ranked")) << page;
    }
    // Proving Mike's 3,000 brings him onto the filtered page, above Kuro because the score still
    // decides the order.
    upload(kB, "score 3000 3000");
    EXPECT_EQ(pageRows(callOn(verifiedOnly, "").body),
              (std::vector<std::string>{"Mike 3,000 ✓", "Kuro 2,000 ✓"}));
    EXPECT_TRUE(has(ranking(kC), "Cheat,2147483647")) << "the game's list is as it was";
}

TEST_P(EndpointsTest, AReplayThatReachesAnotherScoreKeepsTheBestOffThePage) {
    cheatMikeAndVerifiedKuro(9000);
    // Taken before the upload, so that it can show that a best hidden from the page keeps its
    // place in the game's list.
    const std::string list = ranking(kB);

    upload(kA, "score 2500 9000");  // recorded with the best, but it plays to another score
    const std::string html = call("").body;
    EXPECT_EQ(pageRows(html), (std::vector<std::string>{"Mike 3,000", "Kuro 2,000 ✓"}));
    // Mike was second behind 9,000. His place is counted among the rows that are shown, so he now
    // carries the first medal.
    EXPECT_TRUE(has(html, "<span class=\"medal\">1</span></td><td class=\"name\">Mike"))
        << "the players after it move up";
    EXPECT_TRUE(has(html, "2 players ranked"));
    EXPECT_EQ(ranking(kB), list) << "the game's list is as it was";

    // The mark belongs to a score and not to the player: 9,500 has not been checked, so the player
    // is back on the page without a tick.
    score(kA, 9500);  // a new best is unchecked, and shown again
    EXPECT_EQ(pageRows(call("").body),
              (std::vector<std::string>{"Cheat 9,500", "Mike 3,000", "Kuro 2,000 ✓"}));
}

// Every read fails, as a store whose disk has gone away would.
class UnreadableStore final : public ScoreStore {
  public:
    // An empty optional means that the store failed, which differs from a ranking that was read
    // and has no players.
    std::optional<PlayerId> submitScore(PlayerId, int32_t) override { return std::nullopt; }
    std::optional<PlayerId> rename(PlayerId, const std::string&) override { return std::nullopt; }
    std::optional<RankingPage> rankingFor(PlayerId, size_t) override { return std::nullopt; }
    std::optional<int64_t> playerCount() override { return std::nullopt; }
    std::optional<bool> markReplay(PlayerId, int32_t, ReplayMark) override { return std::nullopt; }
    std::optional<RankingPage> publicRanking(size_t, PublicBests) override { return std::nullopt; }
};

TEST(Endpoints, AnUnreadableRankingIsAPageThatSaysSo) {
    UnreadableStore store;
    FakeClock clock;
    RateLimiter limiter({0.0, 1.0}, clock);
    Endpoints e(store, limiter, Site{});
    const Reply r = e.serve({"/", "", "h", "p"});
    // A failed read must not look like an empty ranking. A visitor gets a proper page with status
    // 500, not the bare "error" the game is given.
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.contentType, "text/html; charset=utf-8");
    EXPECT_TRUE(has(r.body, "cannot be read just now")) << r.body;
}

// The game's icon heads every page when the server has it, from each page's own place, and is
// served as a picture that runs nothing; without it the pages neither show nor ask for one.
TEST(Endpoints, ThePagesShowTheGamesIconWhenThereIsOne) {
    // Even this store will do, and it proves something more: "/" answers with the page for an
    // unreadable ranking, and that page shows the icon too.
    UnreadableStore store;
    FakeClock clock;
    RateLimiter limiter({0.0, 1.0}, clock);
    Site site;
    site.logoSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    // Two servers that differ only in having an icon, so each page can be checked both ways in one
    // loop.
    Endpoints with(store, limiter, site), without(store, limiter, Site{});
    // The picture's address is relative to the page. The policy lies two folders down and needs
    // "../../", the portal page one, and the root none.
    const struct {
        std::string path, logo;
    } pages[] = {
        {"/", "src=\"portal/logo.svg\""},
        {"/portal/index.html", "src=\"../portal/logo.svg\""},
        {"/portal/policy/index.html", "src=\"../../portal/logo.svg\""},
    };
    for (const auto& p : pages) {
        EXPECT_TRUE(has(with.serve({p.path, "", "h", "p"}).body, p.logo)) << p.path;
        EXPECT_FALSE(has(without.serve({p.path, "", "h", "p"}).body, "logo.svg")) << p.path;
    }
    const Reply logo = with.serve({"/portal/logo.svg", "", "h", "p"});
    EXPECT_EQ(logo.body, site.logoSvg);
    EXPECT_EQ(logo.contentType, "image/svg+xml");
    const auto csp =
        std::find_if(logo.headers.begin(), logo.headers.end(),
                     [](const auto& h) { return h.first == "Content-Security-Policy"; });
    // Asserted before csp is dereferenced below, since find_if returns end() when the header is
    // missing.
    ASSERT_NE(csp, logo.headers.end());
    // An SVG can contain scripts, and a browser may open it as a document of its own. This policy
    // lets it load and run nothing.
    EXPECT_TRUE(has(csp->second, "default-src 'none'")) << csp->second;
    // Without an icon the address does not exist, which fits the pages not mentioning it.
    EXPECT_EQ(without.serve({"/portal/logo.svg", "", "h", "p"}).status, 404);
}

// A server that checks no replays (--replayer none) must not ask for them.
TEST(Endpoints, WithoutAReplayCheckNoReplaysAreAskedFor) {
    ScriptedIds ids({kFirstDraw});
    std::string why;
    auto store = SqliteScoreStore::open(":memory:", ids, why);
    ASSERT_TRUE(store) << why;
    FakeClock clock;
    RateLimiter limiter({0.0, 1.0}, clock);
    // Leaving out the verifier is what stands for a server started without a replayer.
    Endpoints e(*store, limiter, Site{});
    const std::string target = proto::scoreUpdateRequest(0, 4500);
    const Reply r = e.serve(
        {"/" + target.substr(0, target.find('?')), target.substr(target.find('?') + 1), "h", "p"});
    // The score is stored as usual and the first draw still gives 1111; only the offer is missing.
    EXPECT_EQ(r.body, ok(kA));
    for (const auto& [name, value] : r.headers) EXPECT_NE(name, proto::kReplaysHeader);
}

TEST(Endpoints, ThePolicyNamesTheContactEscapedOrTheOperator) {
    ScriptedIds ids;
    std::string why;
    auto store = SqliteScoreStore::open(":memory:", ids, why);
    FakeClock clock;
    RateLimiter limiter({0.0, 1.0}, clock);
    // Builds a server for each contact. The reply is returned by value, so it can be read after
    // that server is gone.
    auto policy = [&](const std::string& contact) {
        Site site;
        site.contact = contact;
        Endpoints e(*store, limiter, site);
        return e.serve({"/portal/policy/index.html", "", "h", "p"});
    };
    const Reply plain = policy("");
    EXPECT_EQ(plain.status, 200);
    // Searching backwards from position 0 can match only at the start, so this says that the page
    // begins with its doctype.
    EXPECT_EQ(plain.body.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_TRUE(has(plain.body, "Contact: the operator of this server"));
    EXPECT_TRUE(has(plain.body, "連絡先：このサーバーの運営者"));
    // Statements the policy has to keep making in both languages. Rewording the page means
    // changing them here as well.
    for (const std::string said : {"random player id", "RANK_UID", "ランダムなプレイヤーID",
                                   "No date or time of day is kept", "how long the answer took"})
        EXPECT_TRUE(has(plain.body, said)) << said;
    EXPECT_FALSE(has(plain.body, "<script"));

    const std::string body = policy("<i>Ops</i> & \"Co\" <ops@example.org>").body;
    // The contact is the operator's free text, so it is escaped like a player's name, with the
    // quotes included.
    const std::string shown = "&lt;i&gt;Ops&lt;/i&gt; &amp; &quot;Co&quot; &lt;ops@example.org&gt;";
    EXPECT_TRUE(has(body, "Contact: " + shown));
    EXPECT_TRUE(has(body, "連絡先：" + shown));
    EXPECT_FALSE(has(body, "<i>Ops"));
    // A given contact replaces the general wording; the two never stand side by side.
    EXPECT_FALSE(has(body, "the operator of this server"));
    Endpoints e(*store, limiter, Site{});
    // The folder's address gives the same page as its index.html, here with the contact left empty
    // as in the first call.
    EXPECT_EQ(e.serve({"/portal/policy/", "", "h", "p"}).body, plain.body);
}

// The policy says how long the server holds a client's address, from the rate limit it runs
// with: not at all, a number of minutes, or for a limit that slow, until it stops.
TEST(Endpoints, ThePolicyTellsHowLongAnAddressIsHeld) {
    ScriptedIds ids;
    std::string why;
    auto store = SqliteScoreStore::open(":memory:", ids, why);
    FakeClock clock;
    // Named and changed here because sweepEvery is not among the two values given in braces. A
    // shorter sweep turns the promise from 2 minutes into 1.
    RateLimitDef quick{1.0, 1.0};
    quick.sweepEvery = 30.0;
    const struct {
        RateLimitDef def;
        // One phrase in each language per limit, so that a translation left behind when the other
        // changes is noticed. In the last case a bucket of 30 refilled at one millionth a second
        // would need 30,000,000 seconds to fill, far too long to promise in minutes.
        std::string en, ja;
    } cases[] = {
        {{0.0, 1.0}, "keeps nothing of it once the request is done", "何も残しません"},
        {RateLimitDef{}, "forgotten within 2 minutes of the last request", "最後の要求から2分以内"},
        {quick, "forgotten within 1 minute of the last request", "最後の要求から1分以内"},
        {{30.0, 1e-6}, "forgotten when the server stops", "遅くともサーバーが止まるとき"},
    };
    for (const auto& c : cases) {
        // The limiter must be the one the server runs with, because the page takes its promise
        // from it and not from the site's settings.
        RateLimiter limiter(c.def, clock);
        Endpoints e(*store, limiter, Site{});
        const std::string html = e.serve({"/portal/policy/index.html", "", "h", "p"}).body;
        EXPECT_TRUE(has(html, c.en)) << c.en;
        EXPECT_TRUE(has(html, c.ja)) << c.ja;
        // Holds for all the limits, including those that keep an address in memory for a while.
        EXPECT_TRUE(has(html, "never written to the database, to a file or to the log"));
    }
}

TEST(Endpoints, AFloodFromOneAddressIsToldWhenToComeBack) {
    ScriptedIds ids;
    std::string why;
    auto store = SqliteScoreStore::open(":memory:", ids, why);
    FakeClock clock;
    // Two requests may come at once, and half a request is regained each second. The fake clock
    // stands still, so the first three calls fall at the same moment and the third finds nothing
    // left.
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
    // One request at 0.5 a second takes 1 / 0.5 = 2 seconds, which is the wait the client is told.
    EXPECT_EQ(refused.headers.back().second, "2");
    EXPECT_EQ(get("192.0.2.2").status, 200) << "another address has its own bucket";
    // Exactly the wait that was announced: 2.0 × 0.5 gives one request back, so a client that
    // obeys the header is served.
    clock.advance(2.0);
    EXPECT_EQ(get("192.0.2.1").status, 200);
}

}  // namespace
