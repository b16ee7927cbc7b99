// The result screen: what it stores and shows, the score's count-up, the new best's sticker,
// a layout that fits every height, the jingle, and its buttons.
#include "result/result_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/common_item.h"
#include "app/scene_factory.h"
#include "app/screen_layout.h"
#include "app/server_requests.h"
#include "app/settings_keys.h"
#include "engine/director.h"
#include "engine/host_bridge.h"
#include "engine/label.h"
#include "engine/menu.h"
#include "engine/sprite.h"
#include "engine/texture.h"
#include "game/game_scene.h"
#include "native/desktop_activity.h"
#include "result/review_prompt.h"
#include "support/test_director.h"

namespace {
using namespace zabolin;

struct Result : ::testing::Test {
    zbtest::TestDirector t;
    CommonItem* ci = CommonItem::sharedCommonItem();
    ResultScene* result = nullptr;
    int gamesBuilt = 0;

    void show(int32_t score) {
        SceneFactory::clear();
        SceneFactory::add(SceneId::Game, [this] {
            ++gamesBuilt;
            return zb::Scene::create();
        });
        ci->m_soundOff = 0;
        ci->m_lastScore = score;
        t.run(ResultScene::createScene());
        result = dynamic_cast<ResultScene*>(t.director->runningScene()->children().front().get());
        ASSERT_NE(result, nullptr);
    }
    void SetUp() override { installDesktopActivity(zb::HostBridge::shared()); }
    void TearDown() override {
        SceneFactory::clear();
        uninstallDesktopActivity(zb::HostBridge::shared());
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> v;
        for (const auto& c : result->children())
            if (auto* l = dynamic_cast<zb::Label*>(c.get())) v.push_back(l->string());
        return v;
    }
    zb::Label* scoreLabel() const { return dynamic_cast<zb::Label*>(named("score")); }
    std::vector<std::string> bestRows() const {
        std::vector<std::string> v;
        for (const char* name : {"best1", "best2", "best3"})
            if (auto* l = dynamic_cast<zb::Label*>(named(name))) v.push_back(l->string());
        return v;
    }
    zb::Node* named(const std::string& name) const {
        for (const auto& c : result->children()) {
            if (c->name() == name) return c.get();
            for (const auto& g : c->children())  // a button sits in a menu of its own
                if (g->name() == name) return g.get();
        }
        return nullptr;
    }
    int jingles() const {
        return static_cast<int>(
            std::count(t.audio.effects.begin(), t.audio.effects.end(), "sound/newRecord.ogg"));
    }
};

TEST_F(Result, ANewBestIsStoredShownAndCheeredOnce) {
    t.settings.setInt(keys::kScore1, 300);
    t.settings.setInt(keys::kScore2, 200);
    t.settings.setInt(keys::kScore3, 100);
    show(1234567);
    EXPECT_EQ(t.settings.getInt(keys::kScore1), 1234567);
    EXPECT_EQ(t.settings.getInt(keys::kScore2), 300);
    EXPECT_EQ(t.settings.getInt(keys::kScore3), 200);
    t.frames(29);
    EXPECT_EQ(jingles(), 0);
    t.frames(40);
    EXPECT_EQ(jingles(), 1);
    const auto shown = texts();  // once the score has counted up
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "1,234,567"), 2);  // the score and the best
    EXPECT_NE(std::find(shown.begin(), shown.end(), "200"), shown.end());
}

// The score runs up from 0 over the first second, never down, never past the score, and ends
// on exactly the text the score gets without the count; a score of 0 just stays "0".
TEST_F(Result, TheScoreCountsUpToExactlyItsOwnText) {
    for (int32_t score : {0, 7, 50850, 1234567, 2147483647}) {
        show(score);
        zb::Label* label = scoreLabel();
        ASSERT_NE(label, nullptr);
        const std::string final = CommonItem::formatNumber(score);
        auto value = [&] {
            std::string digits;
            for (char c : label->string())
                if (c != ',') digits += c;
            return std::strtoll(digits.c_str(), nullptr, 10);
        };
        long long last = value();
        EXPECT_LE(last, score / 10) << score;  // the first frame shows the count's start
        int between = 0;
        for (int frame = 1; frame <= 58; ++frame) {
            t.frames(1);
            EXPECT_GE(value(), last) << score << " at frame " << frame;
            EXPECT_LE(value(), score) << score;
            between += value() > 0 && value() < score;
            last = value();
        }
        if (score >= 50850) {
            EXPECT_GT(between, 40) << score;  // it really counts
        }
        t.frames(3);
        EXPECT_EQ(label->string(), final);
        t.frames(60);
        EXPECT_EQ(label->string(), final);
    }
}

// The rows show the table this game was measured against until the score has counted up; then
// a score that made the table flies from the figures into its row, the rows under it step down
// and the old third goes; a score that made nothing leaves the rows as they were.
TEST_F(Result, TheRowsShowTheOldBestsUntilTheCountEnds) {
    const struct {
        int32_t score;
        std::vector<std::string> after;
    } cases[] = {
        {500, {"500", "300", "200"}},  // a new best
        {250, {"300", "250", "200"}},  // second
        {150, {"300", "200", "150"}},  // third
        {300, {"300", "300", "200"}},  // a tie ranks below the stored one
        {100, {"300", "200", "100"}},  // nowhere
        {0, {"300", "200", "100"}},
    };
    const std::vector<std::string> before = {"300", "200", "100"};
    for (const auto& c : cases) {
        t.settings.setInt(keys::kScore1, 200);  // stored out of order: shown in order
        t.settings.setInt(keys::kScore2, 300);
        t.settings.setInt(keys::kScore3, 100);
        show(c.score);
        for (int frame = 0; frame < 59; ++frame) {
            EXPECT_EQ(bestRows(), before) << c.score << " at frame " << frame;
            t.frames(1);
        }
        t.frames(60);
        EXPECT_EQ(bestRows(), c.after) << c.score;
        EXPECT_EQ(texts().size(), 3u + 3u + 2u) << c.score << ": the old third has gone";
        const float gap = named("best1")->position().y - named("best2")->position().y;
        EXPECT_GE(gap, 48.0f);
        EXPECT_LE(gap, 64.0f);
        for (int row = 0; row < 3; ++row) {
            zb::Node* label = named("best" + std::to_string(row + 1));
            EXPECT_EQ(label->position(), named("best1")->position() - zb::Vec2(0, gap * row));
            EXPECT_EQ(label->scale(), 1.0f);
            EXPECT_EQ(label->opacity(), 255);
        }
    }
}

// Every word of the result is in the player's language, the Japanese ones in the heavy face
// that stands as heavy as the Latin figures beside them.
TEST_F(Result, EveryWordIsInThePlayersLanguage) {
    const struct {
        const char* lang;
        const char* heading;
        std::vector<std::string> words;
        const char* face;
    } cases[] = {
        {"ja", "back/rRibbon0.png", {"スコア", "1位", "2位", "3位"}, kDisplayFontJa},
        {"en", "back/rRibbon1.png", {"SCORE", "1st", "2nd", "3rd"}, kDisplayFont},
    };
    for (const auto& c : cases) {
        t.host.lang = c.lang;
        show(5000);
        auto* heading = dynamic_cast<zb::Sprite*>(named("heading"));
        ASSERT_NE(heading, nullptr);
        EXPECT_EQ(heading->textureName(), c.heading);
        for (const auto& other : cases) {
            for (const std::string& w : other.words) {
                int shown = 0;
                for (const auto& ch : result->children())
                    if (auto* l = dynamic_cast<zb::Label*>(ch.get()); l && l->string() == w) {
                        ++shown;
                        EXPECT_EQ(l->fontFile(), c.face) << w;
                    }
                EXPECT_EQ(shown, &other == &c ? 1 : 0) << c.lang << ": " << w;
            }
        }
    }
    t.host.lang = "en";
}

// A new best gets a sticker in the player's language over the labels; it pops in with the
// jingle, and an ordinary result has none.
TEST_F(Result, ANewBestGetsItsStickerWithTheJingle) {
    const struct {
        int notJapanese;
        int32_t best, score;
        const char* sticker;  // none when empty
    } cases[] = {
        {1, 100, 500, "back/rNew1.png"},
        {0, 100, 500, "back/rNew0.png"},
        {1, 0, 1, "back/rNew1.png"},
        {1, 500, 500, ""},
        {0, 900, 500, ""},
        {1, 0, 0, ""},
    };
    for (const auto& c : cases) {
        t.host.lang = c.notJapanese ? "en" : "ja";
        for (const char* key : {keys::kScore1, keys::kScore2, keys::kScore3})
            t.settings.setInt(key, key == keys::kScore1 ? c.best : 0);
        const int before = jingles();
        show(c.score);
        t.frames(1);
        auto* sticker = dynamic_cast<zb::Sprite*>(named("newRecord"));
        if (!*c.sticker) {
            EXPECT_EQ(sticker, nullptr) << c.score;
            continue;
        }
        ASSERT_NE(sticker, nullptr) << c.score;
        EXPECT_EQ(sticker->textureName(), c.sticker);
        EXPECT_GT(sticker->zOrder(), scoreLabel()->zOrder());
        t.frames(25);  // just before the jingle
        EXPECT_EQ(sticker->scale(), 0.0f);
        t.frames(40);
        EXPECT_GT(sticker->scale(), 0.5f);
        EXPECT_EQ(jingles(), before + 1);
    }
}

// The sparkles (round the heading, on the cup, the burst with the sticker) stay away from a
// still screen, the heading does not sway and the sticker does not breathe; the sticker itself
// still comes with the jingle.
TEST_F(Result, AStillScreenHasNoSparkles) {
    for (int reduced : {0, 1}) {
        t.settings.setInt(keys::kReducedMotion, reduced);
        for (const char* key : {keys::kScore1, keys::kScore2, keys::kScore3})
            t.settings.setInt(key, 0);
        show(5000);
        t.frames(40);  // the jingle and the burst
        int sparkles = 0;
        for (const auto& c : result->children())
            if (auto* s = dynamic_cast<zb::Sprite*>(c.get());
                s && s->textureName() == "back/rSparkle.png")
                ++sparkles;
        EXPECT_EQ(sparkles > 0, reduced == 0) << "reduced " << reduced << ": " << sparkles;
        zb::Node* sticker = named("newRecord");
        ASSERT_NE(sticker, nullptr) << "reduced " << reduced;
        t.frames(30);  // the sticker has popped on
        const float tilt = named("heading")->rotation(), size = sticker->scale();
        EXPECT_GT(size, 0.5f);
        bool moved = false;
        for (int frame = 0; frame < 120; ++frame) {
            t.frames(1);
            moved = moved || named("heading")->rotation() != tilt || sticker->scale() != size;
        }
        EXPECT_EQ(moved, reduced == 0) << "reduced " << reduced;
    }
    t.settings.setInt(keys::kReducedMotion, 0);
}

// At every height, for an ordinary and the longest score, with and without a new best, from the
// first frame to long after the score has counted up: every element is whole on the screen, under
// the banner's room when one is asked for, in its order from the top down, and clear of every other
// however far the ribbon sways and the sticker breathes.
TEST_F(Result, EveryElementFitsEveryHeightInOrder) {
    // top to bottom; a name below another in this list stands wholly under it
    const std::vector<std::vector<std::string>> columns = {
        {"heading", "scoreCaption", "score", "best1", "best2", "best3", "title", "retry"},
        {"heading", "twitter", "newRecord", "title", "retry"},
        {"heading", "scoreCaption", "score", "best3", "apps"},
    };
    for (int height : {640, 700, 720, 854, 1040}) {
        for (int32_t score : {1234567, 2147483647}) {
            for (int place : {0, 1, 2, 3}) {  // the row the score takes; 3: none
                const bool newBest = place == 0;
                t.director->setFrameSize(480, height);
                const char* keyOf[] = {keys::kScore1, keys::kScore2, keys::kScore3};
                for (int row = 0; row < 3; ++row)
                    t.settings.setInt(keyOf[row], row < place ? score : 0);
                show(score - (newBest ? 0 : 10));
                const float top = height - (height >= 825 ? 50.0f : 0.0f);
                for (int frame = 0; frame < 240; frame += 6) {
                    t.frames(6);
                    const std::string at = std::to_string(height) + " " + std::to_string(score) +
                                           " place " + std::to_string(place) + " frame " +
                                           std::to_string(frame) + ": ";
                    std::vector<std::pair<std::string, zb::Rect>> boxes;
                    for (const auto& c : result->children()) {
                        if (dynamic_cast<zb::Label*>(c.get()) && c->opacity() > 0)
                            boxes.emplace_back(c->name().empty() ? "rank" : c->name(),
                                               c->boundingBox());
                        for (const auto& g : c->children())  // the buttons
                            if (!g->name().empty()) boxes.emplace_back(g->name(), g->boundingBox());
                    }
                    for (const char* name : {"heading", "newRecord"})
                        if (zb::Node* n = named(name); n && n->scale() > 0)
                            boxes.emplace_back(name, n->boundingBox());
                    EXPECT_EQ(named("newRecord") != nullptr, newBest) << at;
                    // on its way into its row a score crosses no other text
                    const bool settled = frame > 100;
                    if (zb::Node* sticker = named("newRecord"); sticker && settled) {
                        EXPECT_GE(sticker->scale(), 0.7f) << at << "its words readable";
                    }
                    for (size_t i = 0; i < boxes.size(); ++i) {
                        const auto& [name, r] = boxes[i];
                        EXPECT_GE(r.minX(), 0.0f) << at << name;
                        EXPECT_LE(r.maxX(), 480.0f) << at << name;
                        EXPECT_GE(r.minY(), 0.0f) << at << name;
                        EXPECT_LE(r.maxY(), top) << at << name;
                        for (size_t j = i + 1; j < boxes.size(); ++j) {
                            EXPECT_FALSE(r.intersects(boxes[j].second))
                                << at << name << " meets " << boxes[j].first << " (" << r.minY()
                                << ".." << r.maxY() << " / " << boxes[j].second.minY() << ".."
                                << boxes[j].second.maxY() << ")";
                        }
                    }
                    for (const auto& column : columns)
                        for (size_t i = 0; i + 1 < column.size() && settled; ++i) {
                            zb::Node* upper = named(column[i]);
                            zb::Node* lower = named(column[i + 1]);
                            if (!upper || !lower || upper->scale() == 0) continue;
                            EXPECT_GE(upper->boundingBox().minY(), lower->boundingBox().maxY())
                                << at << column[i] << " over " << column[i + 1];
                        }
                }
            }
        }
    }
}

// The rows spread down the card so that no empty card is left under the third, which keeps
// clear of the cats peeking over the card's bottom edge (their ears 276 points over it).
TEST_F(Result, TheRowsFillTheCardDownToItsCats) {
    for (int height : {640, 700, 720, 854, 1040}) {
        t.director->setFrameSize(480, height);
        show(4321);
        const float ears = bottomMarginFor(static_cast<float>(height)) + 276.0f;
        const float under = named("best3")->boundingBox().minY() - ears;
        EXPECT_GE(under, 12.0f) << height;
        EXPECT_LE(under, 48.0f) << height;
    }
}

// The score and the share button keep their own places where the screen is tall enough for
// them (at 720 the share button sits a few points lower, under the ribbon); the best three
// follow right under the score, 48 points apart, with and without a new best.
TEST_F(Result, TallScreensKeepThePlacesOfTheScoreAndShare) {
    for (int height : {720, 854, 1040}) {
        for (int32_t best : {0, 2000000000}) {
            t.director->setFrameSize(480, height);
            t.settings.setInt(keys::kScore1, best);
            show(4321);
            EXPECT_EQ(named("twitter")->position().x, 135.0f) << height;
            EXPECT_NEAR(named("twitter")->position().y, 600.0f, height > 720 ? 0.0f : 4.0f)
                << height;
            EXPECT_EQ(named("score")->position().y, 587.0f) << height;
            const float under =
                named("score")->boundingBox().minY() - named("best1")->boundingBox().maxY();
            EXPECT_GT(under, 0.0f) << height;
            EXPECT_LT(under, 16.0f) << height;
        }
    }
}

TEST_F(Result, NoScoreNoJingleNothingStored) {
    show(0);
    t.frames(60);
    EXPECT_EQ(jingles(), 0);
    EXPECT_FALSE(t.settings.has(keys::kScore1));
}

TEST_F(Result, RetryIsOneActionEvenWhenTappedTwice) {
    show(500);
    t.audio.log.clear();
    result->tapRetry(nullptr);
    result->tapRetry(nullptr);
    result->tapTitle(nullptr);
    EXPECT_EQ(std::count(t.audio.effects.begin(), t.audio.effects.end(), "sound/button1.ogg"), 1);
    EXPECT_EQ(ci->m_sceneNo, kSceneGameFromTutorialOrRetry);
    t.frames(32);
    EXPECT_EQ(gamesBuilt, 1);
}

TEST_F(Result, RecommendedAppsOpensTheDeveloperPage) {
    show(500);
    result->tapOsusume(nullptr);
    ASSERT_EQ(t.host.opened.size(), 1u);
    EXPECT_EQ(t.host.opened[0], ci->m_developerUrl);
}

// A new best goes to the ranking with the stored id; only a real id from a "success" reply
// replaces the stored one, even after the player has left the screen.
TEST_F(Result, ANewBestIsSubmittedAndOnlyARealIdIsKept) {
    const struct {
        const char* body;
        int32_t uid;  // stored afterwards; 77 before
    } cases[] = {
        {"success,123", 123},   {"success,0042", 42},
        {"success,9,extra", 9}, {"success", 77},
        {"ng,5", 77},           {"", 77},
        {"success,0", 77},      {"success,-5", 77},
        {"success,abc", 77},    {"success,2147483648", 77},
        {"success, 12", 12},    {"success,42\n", 42},
        {"\xff\xfe,1", 77},
    };
    for (const auto& c : cases) {
        t.settings.setInt(keys::kRankUid, 77);
        t.settings.setInt(keys::kScore1, 100);
        const size_t before = t.http.requests().size();
        show(4567);
        ASSERT_EQ(t.http.requests().size(), before + 2) << c.body;  // and the banner's
        EXPECT_EQ(t.http.requests()[before].url,
                  ServerRequests::shared().base() +
                      "rankingScoreUpdate2.php?aid=36&os=1&uid=77&score=4567&unit=%E7%82%B9");
        t.run(zb::Scene::create());  // the player has moved on before the reply comes
        t.http.reply(before, 200, c.body);
        t.frames(1);
        EXPECT_EQ(t.settings.getInt(keys::kRankUid), c.uid) << c.body;
    }
}

// The best game's replay follows an accepted update, to the id the reply gave, only when that
// reply offered to take replays; a refused or failed update sends nothing, nor does a server that
// made no offer or a best without a replay file; the upload's own reply changes nothing.
TEST_F(Result, AnAcceptedBestIsFollowedByItsReplayOnlyWhereReplaysAreTaken) {
    const std::string replays = t.dir + "/replays";
    std::filesystem::create_directories(replays);
    const std::string recording("ZBR\0\x01replay bytes\xff", 17);
    const zb::HttpHeaders offer = {{"Content-Type", "text/plain"}, {"X-Zabolin-Replays", "1"}};
    const struct {
        const char* what;
        bool replayFile;
        bool ok;
        const char* body;
        zb::HttpHeaders headers;
        bool posted;
    } cases[] = {
        {"accepted, replays taken", true, true, "success,123", offer, true},
        {"header name in any case", true, true, "success,123", {{"x-zabolin-replays", "1"}}, true},
        {"no offer", true, true, "success,123", {{"Content-Type", "text/plain"}}, false},
        {"another value", true, true, "success,123", {{"X-Zabolin-Replays", "0"}}, false},
        {"refused", true, true, "error", offer, false},
        {"failed", true, false, "", {}, false},
        {"no replay file", false, true, "success,123", offer, false},
    };
    int32_t best = 100;
    for (const auto& c : cases) {
        std::filesystem::remove(replays + "/best.zbr");
        if (c.replayFile) std::ofstream(replays + "/best.zbr", std::ios::binary) << recording;
        t.settings.setInt(keys::kRankUid, 77);
        const size_t before = t.http.requests().size();
        show(best += 1000);
        if (c.ok)
            t.http.reply(before, 200, c.body, c.headers);
        else
            t.http.fail(before);
        t.frames(1);
        const size_t after = t.http.requests().size();
        ASSERT_EQ(after, before + 2 + (c.posted ? 1 : 0)) << c.what;
        if (!c.posted) continue;
        const zb::RecordingHttp::Request& upload = t.http.requests().back();
        EXPECT_EQ(upload.url,
                  ServerRequests::shared().base() + "rankingReplay2.php?aid=36&os=1&uid=123");
        EXPECT_EQ(upload.postBody, recording);
        EXPECT_FALSE(upload.owned);
        t.http.reply(after - 1, 503, "error");
        t.frames(1);
        EXPECT_EQ(t.settings.getInt(keys::kRankUid), 123) << "the upload's reply is not read";
    }
}

TEST_F(Result, OnlyANewBestIsSubmitted) {
    t.settings.setInt(keys::kScore1, 500);
    t.settings.setInt(keys::kScore2, 100);
    for (int32_t score : {0, 100, 300, 500}) {
        const size_t before = t.http.requests().size();
        show(score);
        for (size_t i = before; i < t.http.requests().size(); ++i)
            EXPECT_EQ(t.http.requests()[i].url.find("rankingScoreUpdate2.php"), std::string::npos)
                << score;
    }
}

}  // namespace

namespace {
// The result's pictures are decoded on a worker while the game's time-up banner shows: once that
// decode is done, building the screen and its first seconds (the count, the new best's sticker,
// the review window) decode no picture on the frame thread.
TEST(ResultEntry, ThePicturesAreReadyBeforeTheScreenIsBuilt) {
    const struct {
        const char* lang;
        float height;
        int32_t reviewCount;  // before this game's new best
    } cases[] = {
        {"ja", 1040, kReviewEvery - 1},  // the new best opens the review window
        {"en", 640, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        zbtest::TestDirector t;
        installDesktopActivity(zb::HostBridge::shared());
        t.host.lang = c.lang;
        t.director->setFrameSize(480, c.height);
        t.settings.setInt(keys::kReviewCount, c.reviewCount);
        CommonItem* ci = CommonItem::sharedCommonItem();
        ci->m_soundOff = 0;
        ci->m_isPaused = false;
        SceneFactory::clear();
        SceneFactory::add(SceneId::Game, [] { return GameScene::createScene(); });
        SceneFactory::add(
            SceneId::Result, [] { return ResultScene::createScene(); },
            [] { ResultScene::prepare(); });
        t.run(SceneFactory::create(SceneId::Game));
        auto* game = dynamic_cast<GameScene*>(t.director->runningScene()->children().front().get());
        ASSERT_NE(game, nullptr);
        game->score = 4321;
        zb::TextureCache& cache = t.director->textures();
        while (!game->isGameOver) t.frames(1);
        EXPECT_GT(cache.backgroundPending(), 0u) << "nothing was asked for at time-up";
        cache.finishBackground();
        const size_t decodes = cache.decodes();
        ResultScene* result = nullptr;
        for (int frame = 0; frame < 5 * 60 && !result; ++frame) {
            t.frames(1);
            result =
                dynamic_cast<ResultScene*>(t.director->runningScene()->children().front().get());
        }
        ASSERT_NE(result, nullptr);
        t.frames(3 * 60);
        const auto& shown = result->children();
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const zb::NodePtr& n) {
            return n->name() == "newRecord";
        })) << "no sticker";
        EXPECT_EQ(result->reviewWindow != nullptr, c.reviewCount > 0);
        EXPECT_EQ(cache.decodes(), decodes);
        SceneFactory::clear();
        uninstallDesktopActivity(zb::HostBridge::shared());
    }
}
}  // namespace
