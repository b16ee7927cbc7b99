// A game with no score server set: every screen that would talk to one sends nothing at all,
// and the ranking screens and sharing tell the player, in the player's language, how to set one.
#include <gtest/gtest.h>

#include <map>

#include "app/common_item.h"
#include "app/scene_factory.h"
#include "app/server_requests.h"
#include "app/settings_keys.h"
#include "engine/host_bridge.h"
#include "engine/label.h"
#include "engine/text_box.h"
#include "frontend/title_scene.h"
#include "native/desktop_activity.h"
#include "ranking/ranking.h"
#include "ranking/ranking_chk.h"
#include "ranking_scene_support.h"
#include "result/result_scene.h"
#include "support/share_support.h"
#include "support/test_director.h"
#include "support/test_server_base.h"

namespace {
using namespace zabolin;

struct Offline : ::testing::Test {
    zbtest::TestDirector t;
    CommonItem* ci = CommonItem::sharedCommonItem();

    void SetUp() override {
        ServerRequests::shared().setBase("");
        ServerRequests::shared().clear();
        installDesktopActivity(zb::HostBridge::shared());
        ci->m_soundOff = 0;
    }
    void TearDown() override {
        ServerRequests::shared().setBase(zbtest::kTestServerBase);
        SceneFactory::clear();
        uninstallDesktopActivity(zb::HostBridge::shared());
    }
    template <class Layer>
    Layer* show(zb::ScenePtr scene) {
        t.run(std::move(scene));
        return dynamic_cast<Layer*>(t.director->runningScene()->children().front().get());
    }
    // The lines on the ranking list's message panel.
    static std::vector<std::string> panelLines(const Ranking& r) {
        std::vector<std::string> v;
        for (const auto& c : r.children())
            if (c->name() == "message")
                for (const auto& l : c->children())
                    if (auto* label = dynamic_cast<zb::Label*>(l.get()))
                        v.push_back(label->string());
        return v;
    }
};

// The title (share links, banner), a new best (score update, replay), the ranking list and a
// registration: not one request leaves, and none is even noted.
TEST_F(Offline, NothingIsSentFromAnyScreen) {
    t.settings.setInt(keys::kScore1, 100);
    ci->m_lastScore = 4567;
    ASSERT_NE(show<TitleScene>(TitleScene::createScene()), nullptr);
    ASSERT_NE(show<ResultScene>(ResultScene::createScene()), nullptr);
    EXPECT_EQ(t.settings.getInt(keys::kScore1), 4567);  // the best is kept all the same
    Ranking* ranking = show<Ranking>(Ranking::createScene());
    ASSERT_NE(ranking, nullptr);
    RankingChk* chk = show<RankingChk>(RankingChk::createScene());
    ASSERT_NE(chk, nullptr);
    chk->m_consent = true;
    chk->m_nameBox->setText("Tama");
    chk->tapAddName(nullptr);
    chk->tapPolicy(nullptr);
    t.frames(120);
    EXPECT_TRUE(t.http.requests().empty());
    EXPECT_TRUE(ServerRequests::shared().records().empty());
    EXPECT_TRUE(t.host.opened.empty()) << "the policy page is the server's own";
    // The registration is not left waiting for a reply that never comes.
    EXPECT_TRUE(chk->m_failPicture->visible());
    EXPECT_TRUE(chk->m_messageShown);
}

TEST_F(Offline, TheRankingListSaysHowToSetAServerInThePlayersLanguage) {
    const struct {
        const char* lang;
        std::vector<std::string> lines;
        std::string registration;  // the line under the registration's failure picture
    } cases[] = {
        {"en",
         {"No score server is set.", "Start the game with --server URL,\nor set ZABOLIN_SERVER."},
         "No score server is set (start with --server URL, or set ZABOLIN_SERVER)."},
        {"ja",
         {"スコアサーバーが設定されていません",
          "--server URL をつけて起動するか、\n環境変数 ZABOLIN_SERVER を設定してください。"},
         "スコアサーバーが設定されていません（--server URL か ZABOLIN_SERVER で設定）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        t.host.lang = c.lang;
        Ranking* r = show<Ranking>(Ranking::createScene());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(panelLines(*r), c.lines);
        EXPECT_EQ(r->m_loadingAnim, nullptr) << "nothing is awaited";
        EXPECT_EQ(r->m_nameButton, nullptr) << "no name can be sent";
        EXPECT_EQ(r->m_retryButton, nullptr) << "nothing to ask again";
        for (const zb::Label* dash : r->m_fieldDashes)  // no empty box to fill in
            EXPECT_TRUE(dash->visible() && dash->string() == "—");
        // The way out still works.
        SceneFactory::add(SceneId::Title, [] { return zb::Scene::create(); });
        r->tapClose1(nullptr);
        EXPECT_TRUE(r->m_leaving);

        RankingChk* chk = show<RankingChk>(RankingChk::createScene());
        chk->m_consent = true;
        chk->m_nameBox->setText("Tama");
        chk->tapAddName(nullptr);
        EXPECT_EQ(chk->m_refusalLine->string(), c.registration);
    }
}

// Sharing works as ever (clipboard, picture) and its line says the text went without links.
TEST_F(Offline, SharingSaysTheTextHasNoLinks) {
    for (const char* lang : {"en", "ja"}) {
        t.host.lang = lang;
        TitleScene* title = show<TitleScene>(TitleScene::createScene());
        title->tapTwitter(nullptr);
        t.frames(70);  // the dialog opens a second after the tap
        EXPECT_NE(zbtest::shownNotice().find(offlineShareNote(std::string(lang) == "ja")),
                  std::string::npos)
            << lang << ": " << zbtest::shownNotice();
        EXPECT_EQ(t.host.clipboard.find("http"), std::string::npos) << lang;
    }
    EXPECT_TRUE(t.http.requests().empty());
}

}  // namespace
