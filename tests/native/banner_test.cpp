// The promotional banner on the title and result screens: when each asks for it, which replies
// and pictures make a banner (and which are dropped before anything decodes them), replies that
// come after the player has moved on, and the touch that opens the banner's link.
#include "native/banner.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/common_item.h"
#include "app/scene_factory.h"
#include "app/server_requests.h"
#include "app/settings_keys.h"
#include "engine/host_bridge.h"
#include "engine/log.h"
#include "engine/menu.h"
#include "engine/sprite.h"
#include "frontend/title_scene.h"
#include "native/desktop_activity.h"
#include "result/result_scene.h"
#include "support/test_director.h"

namespace {
using namespace zabolin;

// A picture of `w` x `h` pixels encoded by SDL_image, as the bytes a server would send.
std::string encoded(int w, int h, bool jpeg) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 240, 160, 90));
    const std::string path = zbtest::makeTempDir() + "/picture";
    const int rc = jpeg ? IMG_SaveJPG(s, path.c_str(), 80) : IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    EXPECT_EQ(rc, 0);
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Only the signature and IHDR chunk of a PNG that claims `w` x `h` pixels.
std::string pngHeaderOnly(uint32_t w, uint32_t h) {
    std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (uint32_t v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xff);
    b += std::string("\x08\x02\0\0\0", 5);
    return b + std::string(4, '\0') + std::string(64, 'x');
}

bool isBannerRequest(const std::string& url) {
    return url.find("getBannerURL.php?osid=1&aid=24") != std::string::npos;
}

struct Banner : ::testing::Test {
    zbtest::TestDirector t;
    CommonItem* ci = CommonItem::sharedCommonItem();
    BannerLayer* layer = nullptr;
    size_t shownAt = 0;  // requests sent before the screen was shown

    void SetUp() override {
        SceneFactory::clear();
        installDesktopActivity(zb::HostBridge::shared());
        t.settings.setInt(keys::kReviewNo, 1);  // no review window unless a test opens one
    }
    void TearDown() override {
        SceneFactory::clear();
        uninstallDesktopActivity(zb::HostBridge::shared());
    }
    // The title (m_sceneNo 0) or the result screen (m_sceneNo 3) at `height` points.
    void show(bool result, int height, int32_t score = 0) {
        t.director->setFrameSize(480, height);
        ci->m_sceneNo = result ? kSceneResult : kSceneTitle;
        ci->m_lastScore = score;
        shownAt = t.http.requests().size();
        t.run(result ? ResultScene::createScene() : TitleScene::createScene());
        layer = dynamic_cast<BannerLayer*>(t.director->runningScene()->children().front().get());
        ASSERT_NE(layer, nullptr);
    }
    // The banner-address requests of the screen shown last.
    std::vector<size_t> bannerRequests() const {
        std::vector<size_t> found;
        for (size_t i = shownAt; i < t.http.requests().size(); ++i)
            if (isBannerRequest(t.http.requests()[i].url)) found.push_back(i);
        return found;
    }
    size_t lastRequest() const { return t.http.requests().size() - 1; }
    // Answers the screen's banner-address request, then (when one goes out) its picture request.
    void answer(const std::string& address, int status, const std::string& picture) {
        const std::vector<size_t> asked = bannerRequests();
        ASSERT_EQ(asked.size(), 1u);
        const size_t before = t.http.requests().size();
        t.http.reply(asked[0], 200, address);
        t.frames(1);
        if (t.http.requests().size() == before) return;
        t.http.reply(lastRequest(), status, picture);
        t.frames(1);
    }
    zb::Node* banner() const { return layer->getChildByTag(kBannerTag); }
    void tapAt(zb::Vec2 at) {
        t.director->events().touchesBegan({zbtest::touchAt(at.x, at.y)});
        t.director->events().touchesEnded({zbtest::touchAt(at.x, at.y)});
    }
};

TEST_F(Banner, AskedForOnlyOnScreensWithRoomForIt) {
    const struct {
        bool result;
        int height;
        bool asks;
    } cases[] = {
        {false, 730, false}, {false, 731, true}, {false, 1040, true},
        {true, 824, false},  {true, 825, true},  {true, 640, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.result ? "result " : "title ") + std::to_string(c.height));
        show(c.result, c.height);
        EXPECT_EQ(bannerRequests().size(), c.asks ? 1u : 0u);
        for (size_t i : bannerRequests()) EXPECT_TRUE(t.http.requests()[i].owned);
    }
}

TEST_F(Banner, OnlyAWebPictureOfTheRightKindAndSizeBecomesTheBanner) {
    const std::string png = encoded(640, 100, false);
    const std::string ok = "http://127.0.0.1:8642/portal/banner.png|https://example.org/";
    const struct {
        const char* what;
        std::string address;
        int status;
        std::string picture;
        bool fetched;  // the picture was asked for
        bool shown;
    } cases[] = {
        {"a PNG", ok, 200, png, true, true},
        {"a JPEG", ok, 200, encoded(960, 400, true), true, true},
        {"only a picture address", "http://127.0.0.1:8642/portal/banner.png", 200, "", false,
         false},
        {"error", "error", 200, "", false, false},
        {"empty", "", 200, "", false, false},
        {"no link", "http://127.0.0.1/b.png|", 200, "", false, false},
        {"another scheme", "file:///etc/passwd|https://example.org/", 200, "", false, false},
        {"a server error for the picture", ok, 500, png, true, false},
        {"20 MB", ok, 200, png + std::string(20 << 20, '\0'), true, false},
        {"a truncated PNG", ok, 200, png.substr(0, png.size() / 2), true, false},
        {"20000 x 20000 pixels", ok, 200, pngHeaderOnly(20000, 20000), true, false},
        {"961 pixels wide", ok, 200, encoded(961, 100, false), true, false},
        {"401 pixels tall", ok, 200, encoded(100, 401, false), true, false},
        {"an SVG", ok, 200, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>",
         true, false},
        {"a GIF", ok, 200, std::string("GIF89a\x01\0\x01\0\x80\0\0", 13), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool result : {false, true}) {
            show(result, 854);
            const size_t before = t.http.requests().size();
            answer(c.address, c.status, c.picture);
            EXPECT_EQ(t.http.requests().size() - before, c.fetched ? 1u : 0u);
            if (c.fetched) {
                EXPECT_EQ(t.http.requests().back().url, c.address.substr(0, c.address.find('|')));
            }
            ASSERT_EQ(banner() != nullptr, c.shown);
            if (!c.shown) continue;
            // Centred at the top of the screen, over everything but the cover.
            const zb::Rect box = banner()->boundingBox();
            EXPECT_FLOAT_EQ(box.midX(), 240);
            EXPECT_FLOAT_EQ(box.maxY(), 854);
            EXPECT_EQ(banner()->zOrder(), kBannerZ);
            EXPECT_EQ(layer->bannerLinkUrl, "https://example.org/");
        }
    }
}

// No band waits empty for a banner that may never come: the title's row starts at the top and
// moves down under the banner when it arrives, with the logo and start still in order below it.
TEST_F(Banner, TheTitleMakesRoomUnderTheBannerWhenItComes) {
    show(false, 854);
    auto* title = static_cast<TitleScene*>(layer);
    const float rowTop = title->appsItem->boundingBox().maxY();
    EXPECT_FLOAT_EQ(rowTop, 854 - kTitleButtonGap);
    answer("http://127.0.0.1:8642/portal/banner.png|https://example.org/", 200,
           encoded(640, 100, false));
    ASSERT_NE(banner(), nullptr);
    t.frames(30);  // the move is over
    const zb::Rect shown = banner()->boundingBox();
    EXPECT_FLOAT_EQ(title->topMargin, shown.size.height);
    EXPECT_NEAR(title->appsItem->boundingBox().maxY(), shown.minY() - kTitleButtonGap, 0.01);
    EXPECT_NEAR(title->soundIcon->position().y, title->appsItem->position().y, 0.01);
    EXPECT_LT(title->logo->boundingBox().maxY(), title->appsItem->boundingBox().minY());
    EXPECT_LT(title->startItem->position().y, title->logo->boundingBox().minY());
}

TEST_F(Banner, RepliesForAScreenThePlayerHasLeftAreDropped) {
    const std::string ok = "http://127.0.0.1/b.png|https://example.org/";
    // Start pressed: the scene code changed while the title still runs.
    show(false, 854);
    t.http.reply(bannerRequests()[0], 200, ok);
    t.frames(1);
    ci->m_sceneNo = kSceneStartPressed;
    t.http.reply(lastRequest(), 200, encoded(640, 100, false));
    t.frames(1);
    EXPECT_EQ(banner(), nullptr);

    // Another scene runs by the time the address comes: no picture is asked for.
    show(true, 854);
    const size_t asked = bannerRequests().back();
    t.run(zb::Scene::create());
    const size_t before = t.http.requests().size();
    t.http.reply(asked, 200, ok);
    t.frames(1);
    EXPECT_EQ(t.http.requests().size(), before);
}

TEST_F(Banner, TouchOpensTheLinkEvenOverTheReviewWindow) {
    const std::string picture = encoded(640, 100, false);  // 320 x 50 points at the top
    const struct {
        const char* what;
        bool result;
        const char* link;
        zb::Vec2 at;
        bool sound;
        std::vector<std::string> opened;
    } cases[] = {
        {"title, on the banner",
         false,
         "https://example.org/a?b=1",
         {240, 830},
         true,
         {"https://example.org/a?b=1"}},
        {"title, beside it", false, "https://example.org/", {40, 830}, false, {}},
        {"result, on the banner",
         true,
         "https://example.org/",
         {390, 810},
         true,
         {"https://example.org/"}},
        {"result, below it", true, "https://example.org/", {240, 790}, false, {}},
        // The host refuses what is not a web address, whatever the server sent.
        {"a link that is not a web address", true, "javascript:alert(1)", {240, 830}, true, {}},
        {"a link with a line break",
         true,
         "https://example.org/\n--new-window",
         {240, 830},
         true,
         {}},
    };
    t.host.lang = "ja";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A Japanese player's third new best: the result screen opens the review window.
        t.settings.setInt(keys::kReviewNo, 0);
        t.settings.setInt(keys::kReviewCount, 2);
        t.settings.setInt(keys::kScore1, 0);
        show(c.result, 854, 500);
        t.frames(1);
        if (c.result) {
            ASSERT_TRUE(dynamic_cast<ResultScene*>(layer)->reviewFlg);
        }
        answer(std::string("http://127.0.0.1/b.png|") + c.link, 200, picture);
        ASSERT_NE(banner(), nullptr);
        t.frames(30);  // the title's buttons have moved down under it
        t.host.opened.clear();
        t.audio.effects.clear();
        tapAt(c.at);
        EXPECT_EQ(t.host.opened, c.opened);
        EXPECT_EQ(t.audio.effects, c.sound ? std::vector<std::string>{"sound/button1.ogg"}
                                           : std::vector<std::string>{});
    }
    t.host.lang = "en";
}

// A server's addresses may carry a name and password, a player's id or terminal escape codes:
// whatever the banner logs of them is their scheme and host, escaped.
TEST_F(Banner, AddressesFromTheServerAreLoggedAsSchemeAndHostOnly) {
    const std::string secret = "user:password@ho\x1b[31mst/path?q=secret";
    const std::string shown = "ho\\x1b[31mst";
    const struct {
        const char* what;
        std::string address;
        std::string picture;
        std::string logged;
    } cases[] = {
        {"a picture address that is not a web one", "ftp://" + secret + "|https://x.example/", "",
         "ftp://" + shown},
        {"a picture that is dropped", "http://" + secret + "|https://x.example/",
         std::string(20 << 20, '\0'), "http://" + shown},
    };
    std::vector<std::string> lines;
    zb::log::setSink([&](zb::log::Level, const std::string& l) { lines.push_back(l); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lines.clear();
        show(false, 854);
        answer(c.address, 200, c.picture);
        std::vector<std::string> told;
        for (const std::string& l : lines)
            if (l.rfind("banner:", 0) == 0) told.push_back(l);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(" " + c.logged + ":"), std::string::npos) << told[0];
    }
    // The link, opened by a touch, is told the same way.
    show(false, 854);
    answer("http://127.0.0.1/b.png|https://user:password@links.example/path?uid=7",
           200, encoded(640, 100, false));
    lines.clear();
    tapAt({240, 830});
    zb::log::setSink({});
    bool told = false;
    for (const std::string& l : lines) {
        told = told || l == "opened https://links.example in the browser";
        for (const char* hidden : {"\x1b", "password", "path", "secret", "uid"})
            EXPECT_EQ(l.find(hidden), std::string::npos) << l;
    }
    EXPECT_TRUE(told);
}

}  // namespace
