// Both ranking screens against the real score server over loopback: a game's score goes in from
// the result screen, the registration names the player and records the consent, the list shows
// name and score, and a rename from the list's name window shows when the list is opened again.
// Then a new best against servers that do and do not take replays: our server, with and without
// its replay check, and a stranger's server that speaks only the plain protocol.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "app/common_item.h"
#include "app/scene_factory.h"
#include "app/server_requests.h"
#include "app/settings_keys.h"
#include "engine/check_box.h"
#include "engine/director.h"
#include "engine/host_bridge.h"
#include "engine/http_client.h"
#include "engine/label.h"
#include "engine/menu.h"
#include "engine/scroll_view.h"
#include "engine/sprite.h"
#include "engine/text_box.h"
#include "native/desktop_activity.h"
#include "ranking/ranking.h"
#include "ranking/ranking_chk.h"
#include "ranking_scene_support.h"
#include "result/result_scene.h"
#include "support/server_process.h"
#include "support/test_director.h"

namespace {
using namespace zabolin;
using namespace std::chrono_literals;

constexpr int kMaxFrames = 3000;  // with 3 ms between frames: nine seconds, far beyond loopback

struct RoundTrip : ::testing::Test {
    zbtest::TestServices back;
    zb::CurlHttp http;
    std::unique_ptr<zb::Director> director;
    std::unique_ptr<zbtest::ServerProcess> server;
    std::string savedBase = ServerRequests::shared().base();

    void SetUp() override {
        zb::DirectorServices s = back.services();
        s.http = &http;
        director = std::make_unique<zb::Director>(s);
        director->setFrameSize(480, 854);
        SceneFactory::clear();
        SceneFactory::add(SceneId::Title, [] { return zb::Scene::create(); });
        SceneFactory::add(SceneId::Ranking, [] { return Ranking::createScene(); });
        SceneFactory::add(SceneId::RankingChk, [] { return RankingChk::createScene(); });
        CommonItem::sharedCommonItem()->m_soundOff = 1;
        installDesktopActivity(zb::HostBridge::shared());
    }
    void TearDown() override {
        uninstallDesktopActivity(zb::HostBridge::shared());
        SceneFactory::clear();
        ServerRequests::shared().setBase(savedBase);
        director.reset();
    }

    // Our server on a free port, with `options` after its database.
    void startOurServer(std::vector<std::string> options = {}) {
        server.reset();  // it holds its database while it runs
        options.insert(options.begin(), {"--db", back.dir + "/ranking.db"});
        server = std::make_unique<zbtest::ServerProcess>(ZB_SERVER_BINARY, options,
                                                         back.dir + "/server.log");
        ASSERT_FALSE(server->url().empty()) << "the server did not say where it listens";
        ServerRequests::shared().setBase(server->url());
    }
    // Steps frames, with real time between them for the replies, until `done` holds.
    bool until(const std::function<bool()>& done) {
        for (int i = 0; i < kMaxFrames; ++i) {
            if (done()) return true;
            director->mainLoop();
            std::this_thread::sleep_for(3ms);
        }
        return done();
    }
    template <class L>
    L* layer() {
        zb::Scene* s = director->currentScene();
        if (!s || s->isTransition() || director->runningScene() != s || s->children().empty())
            return nullptr;
        return dynamic_cast<L*>(s->children().front().get());
    }
    Ranking* loadedList() {
        Ranking* r = nullptr;
        EXPECT_TRUE(until([&] { return (r = layer<Ranking>()) && !r->m_loadingAnim; }));
        return r;
    }
    void tap(const zb::Node* n) { zbtest::tapNode(*director, n); }
    int32_t stored(const char* key) { return back.settings.getInt(key, 0); }
};

TEST_F(RoundTrip, RegisterRenameAndSeeItInTheList) {
    ASSERT_NO_FATAL_FAILURE(startOurServer());
    // A game's new best goes to the server, which hands out the player's id.
    CommonItem::sharedCommonItem()->m_lastScore = 4567;
    director->runWithScene(ResultScene::createScene());
    ASSERT_TRUE(until([&] { return stored(keys::kRankUid) != 0; }));
    const int32_t uid = stored(keys::kRankUid);

    director->replaceScene(RankingChk::createScene());
    RankingChk* chk = nullptr;
    ASSERT_TRUE(until([&] { return (chk = layer<RankingChk>()) != nullptr; }));
    tap(chk->m_consentBox);
    chk->m_nameBox->setText("Tama");
    for (const auto& c : chk->children())
        for (const auto& item : c->children())
            if (item->name() == "register") tap(item.get());
    ASSERT_TRUE(until([&] { return chk->m_messageShown; }));
    ASSERT_TRUE(chk->m_registered);
    EXPECT_EQ(stored(keys::kRankPolicy), 1);
    EXPECT_EQ(stored(keys::kRankUid), uid);
    zbtest::tapAt(*director, {20, 20});  // on to the list

    Ranking* list = loadedList();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->m_ownNameLabel, nullptr);
    EXPECT_EQ(list->m_ownNameLabel->string(), "Tama");
    ASSERT_NE(list->m_list, nullptr);
    const auto rows = zbtest::rowsOf(*list->m_list->container());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (zbtest::RowSeen{"Own", "medal 1", "Tama", "4,567 pts"}));

    // Renamed in the list's own window, now that the policy is accepted.
    tap(list->m_nameButton);
    ASSERT_TRUE(list->m_window->visible());
    list->m_nameBox->setText("Mike");
    tap(list->m_registerButton);
    ASSERT_TRUE(until([&] { return list->m_messageShown; }));
    EXPECT_TRUE(list->m_donePicture->visible());
    EXPECT_EQ(list->m_ownNameLabel->string(), "Mike");
    zbtest::tapAt(*director, {20, 20});
    tap(list->m_closeButton);
    ASSERT_TRUE(until([&] {
        return director->currentScene() && !layer<Ranking>() &&
               !director->runningScene()->isTransition();
    }));

    director->replaceScene(Ranking::createScene());
    list = loadedList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->m_ownNameLabel->string(), "Mike");
    EXPECT_EQ(zbtest::rowsOf(*list->m_list->container())[0].name, "Mike");
    EXPECT_EQ(stored(keys::kRankUid), uid);
}

// A new best from the result screen, with a replay of it on disk, until every request is
// answered; what was POSTed, as the game noted it.
std::vector<RequestRecord> newBestAgainst(RoundTrip& t, int32_t score) {
    ServerRequests::shared().clear();
    t.back.settings.setInt(keys::kRankUid, 0);
    t.back.settings.setInt(keys::kScore1, 0);
    std::filesystem::create_directories(t.back.dir + "/replays");
    std::ofstream(t.back.dir + "/replays/best.zbr", std::ios::binary) << "ZBR not a real game";
    CommonItem::sharedCommonItem()->m_lastScore = score;
    t.director->runWithScene(ResultScene::createScene());
    EXPECT_TRUE(t.until([&] { return t.stored(keys::kRankUid) != 0 && t.http.inFlight() == 0; }));
    std::vector<RequestRecord> posts;
    for (const RequestRecord& r : ServerRequests::shared().records())
        if (r.post) posts.push_back(r);
    return posts;
}

// Our server asks for the replay only while it has a game program to check replays with.
TEST_F(RoundTrip, OurServerIsSentTheReplayOnlyWhileItChecksThem) {
    const struct {
        const char* replayer;
        bool posted;
    } cases[] = {{ZB_GAME_BINARY, true}, {"none", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replayer);
        ASSERT_NO_FATAL_FAILURE(startOurServer({"--replayer", c.replayer}));
        const std::vector<RequestRecord> posts = newBestAgainst(*this, 4567);
        ASSERT_EQ(posts.size(), c.posted ? 1u : 0u);
        if (!c.posted) continue;
        EXPECT_EQ(posts[0].request,
                  "rankingReplay2.php?aid=36&os=1&uid=" + std::to_string(stored(keys::kRankUid)));
        EXPECT_EQ(posts[0].fate, ReplyFate::Handled) << "the server took it";
    }
}

// A server written from the plain protocol alone: it ends its replies in a newline, and it has
// never heard of replays.
class PlainServer {
  public:
    PlainServer() {
        auto note = [this](const httplib::Request& req) {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back(req.method + " " + req.path);
        };
        server_.Get(".*", [note](const httplib::Request& req, httplib::Response& res) {
            note(req);
            res.set_content(req.path == "/rankingScoreUpdate2.php" ? "success,42\n" : "error\n",
                            "text/plain");
        });
        server_.Post(".*", [note](const httplib::Request& req, httplib::Response& res) {
            note(req);
            res.status = 404;
        });
        server_.set_keep_alive_max_count(1);  // no idle connection to wait out when it stops
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~PlainServer() {
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    std::vector<std::string> seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> seen_;
};

TEST_F(RoundTrip, AStrangersServerGivesItsIdAndIsSentNoReplay) {
    PlainServer stranger;
    ServerRequests::shared().setBase(stranger.url());
    EXPECT_TRUE(newBestAgainst(*this, 4567).empty());
    EXPECT_EQ(stored(keys::kRankUid), 42);
    const std::vector<std::string> seen = stranger.seen();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "GET /rankingScoreUpdate2.php"), seen.end());
    for (const std::string& request : seen) EXPECT_EQ(request.rfind("POST", 0), std::string::npos);
}

}  // namespace
