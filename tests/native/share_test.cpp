// Sharing the game from the title and a score from the result screen: the texts, the pictures the
// game writes (whole, without alpha channel, or not at all), what reaches the host's share
// dialog and when, and what the player is told when a share cannot be made.
#include "native/share.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "app/common_item.h"
#include "app/scene_factory.h"
#include "app/screen_layout.h"
#include "app/settings_keys.h"
#include "engine/host_bridge.h"
#include "engine/label.h"
#include "engine/renderer.h"
#include "frontend/title_scene.h"
#include "native/native_launcher.h"
#include "result/result_scene.h"
#include "support/share_support.h"
#include "support/test_director.h"

namespace {
using namespace zabolin;
namespace fs = std::filesystem;

// The share text without links. Links are added directly behind it, so a link text has to bring
// its own leading line break.
constexpr const char* kTitleJa =
    "なぞって消して！\n可愛いすぎる爽快にゃんこパズル！！\n\n「ザボリン！」";
constexpr const char* kTitleEn =
    "That's very pretty and is a puzzle game of a refreshing cat!\n\n[Zabolin!]";

TEST(ShareText, PerLanguageWithAndWithoutLinks) {
    zbtest::TestDirector t;
    // The score is written with a comma between groups of three digits: 1234567 becomes 1,234,567
    // and 1200 becomes 1,200, while 0 and 5 stay as they are. The links, when there are any,
    // follow the last line unchanged in both texts.
    const struct {
        const char* lang;
        const char* links;
        int32_t score;
        std::string title, result;
    } cases[] = {
        {"ja", "", 1234567, kTitleJa, "記録 1,234,567点！\n\n「ザボリン！」"},
        {"ja", "\nios:https://i.example/z\nAndroid:https://a.example/z", 0,
         std::string(kTitleJa) + "\nios:https://i.example/z\nAndroid:https://a.example/z",
         "記録 0点！\n\n「ザボリン！」\nios:https://i.example/z\nAndroid:https://a.example/z"},
        {"en", "", 1200, kTitleEn, "Record 1,200!\n\n[Zabolin!]"},
        {"en", "\nAndroid:https://a.example/z", 5,
         std::string(kTitleEn) + "\nAndroid:https://a.example/z",
         "Record 5!\n\n[Zabolin!]\nAndroid:https://a.example/z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        t.host.lang = c.lang;
        // Fetched after the language was set. The test never sets m_notJapanese itself; it expects
        // that field to agree with the host's language by now.
        CommonItem* ci = CommonItem::sharedCommonItem();
        ci->m_shareLink = c.links;
        ci->m_lastScore = c.score;
        EXPECT_EQ(titleShareText(ci->m_notJapanese, ci->m_shareLink), c.title);
        EXPECT_EQ(resultShareText(*ci), c.result);
    }
}

// The title and result screens with the host's share dialog recorded, on a software canvas so
// the capture has a screen to read.
struct Share : ::testing::Test {
    zbtest::TestDirector t;
    // A plain memory surface that the software renderer draws into, so no window is needed. Its
    // size is the same 480 by 854 as the frame set below. The surface must outlive the SDL
    // renderer made from it.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, 480, 854, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    std::unique_ptr<zb::Renderer> renderer;
    std::unique_ptr<zb::Director> director;
    zb::HostBridge& bridge = zb::HostBridge::shared();
    std::vector<std::vector<std::string>> dialogs;
    CommonItem* ci = nullptr;
    zb::Layer* layer = nullptr;

    void SetUp() override {
        renderer = std::make_unique<zb::Renderer>(sdl, 480, 854, zb::Size{480, 854});
        // The test director's services are taken over as they are and only the renderer is
        // replaced. The scenes therefore run on a second director that really draws, while
        // settings, sound and host remain the recorded ones.
        zb::DirectorServices s = t.services();
        s.renderer = renderer.get();
        director = std::make_unique<zb::Director>(s);
        director->setFrameSize(480, 854);
        recordDialogs();
        SceneFactory::clear();
        t.settings.setInt(keys::kReviewNo, 1);  // no review window unless a test opens one
        ci = CommonItem::sharedCommonItem();
        // Sound is on, because the title test checks which effect the button plays.
        ci->m_soundOff = 0;
    }
    void TearDown() override {
        SceneFactory::clear();
        bridge.clear();
        // The order matters: the director holds a bare pointer to the renderer, and the renderer
        // one to the SDL renderer, which in turn draws into the surface. Each goes before the
        // thing it depends on.
        director.reset();
        renderer.reset();
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
    }
    // The host's share dialog, as a recording.
    void recordDialogs() {
        // Besides SetUp, the last test calls this after each case to put back a class it may have
        // removed. It starts from a cleared bridge, so the method is registered once however often
        // this runs.
        bridge.clear();
        bridge.open();
        bridge.registerStaticMethod(
            NativeLauncher::className(), "onOpenTweetDialog",
            "(Ljava/lang/String;Ljava/lang/String;)V",
            [this](const std::vector<std::string>& a) { dialogs.push_back(a); });
    }
    // The tests reckon with about 60 passes to the second: the dialog due after one second is
    // expected between 55 and 65 frames, and two seconds are taken as 125.
    void frames(int n) {
        for (int i = 0; i < n; ++i) director->mainLoop();
    }
    template <class L>
    L* show() {
        // The scene number is set before the scene is created. One frame is then run so that the
        // scene is the running one before its first child is taken as the layer. That layer
        // belongs to the scene, so the pointer is good only until the next show.
        ci->m_sceneNo = std::is_same_v<L, ResultScene> ? kSceneResult : kSceneTitle;
        director->runWithScene(L::createScene());
        frames(1);
        layer = dynamic_cast<L*>(director->runningScene()->children().front().get());
        return static_cast<L*>(layer);
    }
    // Presses and lifts the finger on a button found by name.
    void tap(const char* name) {
        // Looks exactly two levels down, at the items of each menu in the layer, and needs a
        // preceding show. The item's position is used for the touch as it stands, without adding
        // the menu's own position.
        for (const auto& menu : layer->children())
            for (const auto& c : menu->children())
                if (c->name() == name) {
                    const zb::Vec2 at = c->position();
                    director->events().touchesBegan({zbtest::touchAt(at.x, at.y)});
                    director->events().touchesEnded({zbtest::touchAt(at.x, at.y)});
                    return;
                }
        // FAIL leaves only this helper. The calling test carries on, so its later expectations are
        // likely to fail too; this message is the one that names the cause.
        FAIL() << "no button " << name;
    }
};

TEST_F(Share, TitleWritesThePictureAndOpensTheDialogASecondLater) {
    for (const char* lang : {"ja", "en"}) {
        SCOPED_TRACE(lang);
        t.host.lang = lang;
        dialogs.clear();
        TitleScene* title = show<TitleScene>();
        // The links are set only after the scene was made, yet the expected text holds them. The
        // text must therefore be put together at sharing time and not when the title is built.
        ci->m_shareLink = "\nAndroid:https://a.example/z";  // the links have come meanwhile
        t.audio.effects.clear();
        tap("twitter");
        tap("twitter");  // a second tap within the second does nothing
        const std::string file = t.dir + "/zabolin_1.png";
        // No frame has run since the taps, so the picture is written by the tap itself and only
        // the dialog waits.
        const auto header = zbtest::headerOf(file);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->format, zb::PictureFormat::Png);
        EXPECT_FALSE(header->alpha);
        EXPECT_EQ(header->width, 1200);
        EXPECT_EQ(header->height, 630);
        // One sound for two taps, which shows that the second was turned away before it did
        // anything. The list was emptied after the scene was shown, so sounds from its start do
        // not count.
        EXPECT_EQ(t.audio.effects, std::vector<std::string>{"sound/button1.ogg"});
        // The second is bracketed: after 55 frames nothing may have opened and the lock still
        // holds, after 65 the dialog has opened once and the lock is released.
        frames(55);
        EXPECT_TRUE(dialogs.empty());
        EXPECT_TRUE(title->tapLock);
        frames(10);
        // One side is turned into a string so that the texts are compared; two character pointers
        // would compare as addresses.
        const std::string text = std::string(lang == std::string("ja") ? kTitleJa : kTitleEn) +
                                 "\nAndroid:https://a.example/z";
        EXPECT_EQ(dialogs, (std::vector<std::vector<std::string>>{{text, file}}));
        EXPECT_FALSE(title->tapLock);
    }
    t.host.lang = "en";
}

TEST_F(Share, ResultCapturesItsScreenWithoutAlphaAndSharesTheScore) {
    ci->m_lastScore = 4567;
    ci->m_shareLink = "";
    ResultScene* result = show<ResultScene>();
    tap("twitter");
    tap("twitter");
    EXPECT_TRUE(result->tapLock);
    // Unlike the title, the result screen needs a frame before its picture exists, because it
    // captures what is drawn. The picture, the dialog and the release of the lock must all be done
    // within this single frame.
    frames(1);
    const std::string file = t.dir + "/zabolin_2.png";
    const auto header = zbtest::headerOf(file);
    ASSERT_TRUE(header);
    EXPECT_FALSE(header->alpha);
    // The capture has the size of the canvas in pixels, not the fixed 1200 by 630 of the title's
    // picture.
    EXPECT_EQ(header->width, renderer->pixelWidth());
    EXPECT_EQ(header->height, renderer->pixelHeight());
    EXPECT_EQ(dialogs,
              (std::vector<std::vector<std::string>>{{"Record 4,567!\n\n[Zabolin!]", file}}));
    EXPECT_FALSE(result->tapLock);
    // Only the picture is left in the directory: no temporary file stays behind.
    for (const auto& e : fs::directory_iterator(t.dir))
        EXPECT_EQ(e.path().filename().string().rfind(".zabolin", 0), std::string::npos) << e.path();
}

TEST_F(Share, ResultButtonsWaitWhileTheReviewWindowShows) {
    t.host.lang = "ja";
    // Undoes the value SetUp stored, which keeps the window away in the other tests.
    t.settings.setInt(keys::kReviewNo, 0);
    t.settings.setInt(keys::kReviewCount, 2);  // this new best is the third
    ci->m_lastScore = 900;
    ResultScene* result = show<ResultScene>();
    // Without the window on screen the buttons would be free to work and the checks below would
    // mean nothing, so the test stops here.
    ASSERT_TRUE(result->reviewFlg);
    tap("twitter");
    frames(2);
    // Called directly and not through a touch, so it is the method itself that must refuse while
    // the window shows.
    result->tapOsusume(nullptr);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(t.host.opened.empty());
    // The capture is not even made. It is not enough that the dialog stays closed.
    EXPECT_FALSE(fs::exists(t.dir + "/zabolin_2.png"));
    t.host.lang = "en";
}

// The player is told in one line, and the button works again at once.
// The toast is whole on every screen, 12 points or more from each edge and above the bottom
// margin, its lines inside the card one under the other at their full size, however many the
// share needs.
TEST(ShareToast, FitsItsLinesAndTheScreenAtEveryHeight) {
    zbtest::TestDirector t;
    const std::string folder = "~/Pictures/Zabolin/zabolin_2.png";
    for (int height : {640, 720, 854, 1040})
        for (bool ja : {false, true})
            for (const std::string& text :
                 {shareNoticeText(ShareOutcome::NoShareDialog, ja, ""),
                  shareNoticeText(ShareOutcome::Shared, ja, folder) + "\n" + offlineShareNote(ja),
                  shareNoticeText(ShareOutcome::TextNotCopied, ja, folder) + "\n" +
                      offlineShareNote(ja)}) {
                SCOPED_TRACE(std::to_string(height) + " " + text);
                // The height is set before the scene and the toast are made, since the margin
                // below the toast depends on it.
                t.director->setFrameSize(480, height);
                t.run(zb::Scene::create());
                showShareNotice(text);
                const zb::Node* toast = t.director->runningScene()->getChildByTag(kShareNoticeTag);
                ASSERT_NE(toast, nullptr);
                // Children that are labels are text lines, the rest are pieces of the card. The
                // boxes are in the toast's own coordinates, so its position is added wherever they
                // are compared with the screen.
                std::vector<zb::Rect> slices, lines;
                for (const auto& c : toast->children()) {
                    const auto* label = dynamic_cast<zb::Label*>(c.get());
                    (label ? lines : slices).push_back(c->boundingBox());
                    // the game's own words fit at their readable size, never made smaller
                    if (label) {
                        EXPECT_EQ(c->scale(), 1.0f) << label->string();
                    }
                }
                ASSERT_EQ(slices.size(), 3u);  // top, stretched middle, bottom: no seams
                EXPECT_NEAR(slices[1].maxY(), slices[0].minY(), 0.01);
                EXPECT_NEAR(slices[1].minY(), slices[2].maxY(), 0.01);
                const zb::Vec2 at = toast->position();
                // The top piece gives the card's left, right and upper edges, the bottom piece its
                // lower edge. Heights grow upwards, so the bottom margin is compared with the
                // smallest y.
                EXPECT_GE(at.x + slices[0].minX(), 12);
                EXPECT_LE(at.x + slices[0].maxX(), 480 - 12);
                EXPECT_GE(at.y + slices[2].minY(), bottomMarginFor(height) + 12);
                EXPECT_LE(at.y + slices[0].maxY(), height - 12);
                for (size_t i = 0; i < lines.size(); ++i) {
                    EXPECT_GE(lines[i].minX(), slices[0].minX() + 12);
                    EXPECT_LE(lines[i].maxX(), slices[0].maxX() - 12);
                    EXPECT_GE(lines[i].minY(), slices[2].minY());
                    EXPECT_LE(lines[i].maxY(), slices[0].maxY());
                    if (i > 0) {
                        // The middle of each line must lie below the lower edge of the line before
                        // it. The boxes may thus overlap a little, but not by half a line.
                        EXPECT_LT(lines[i].midY(), lines[i - 1].minY());
                    }
                }
                // Read back from the labels, the text is the one that was given, so nothing was
                // shortened to make it fit.
                EXPECT_EQ(zbtest::shownNotice(), text);
            }
}

// A folder too long for the card keeps its start and its end at the readable size, the middle
// given up to an ellipsis; the line still fits the card.
TEST(ShareToast, AVeryLongFolderLosesItsMiddleNotItsSize) {
    zbtest::TestDirector t;
    t.run(zb::Scene::create());
    // 114 characters, far more than one line of the card can hold, with recognisable letters at
    // both ends.
    const std::string deep =
        "~/" + std::string(40, 'a') + "/写真/" + std::string(60, 'b') + "/Zabolin";
    for (bool ja : {false, true}) {
        SCOPED_TRACE(ja);
        showShareNotice(shareNoticeText(ShareOutcome::Shared, ja, deep + "/zabolin_2.png"));
        const zb::Node* toast = t.director->runningScene()->getChildByTag(kShareNoticeTag);
        ASSERT_NE(toast, nullptr);
        // The first child is a piece of the card, and its width stands for the width of the whole
        // card.
        const float cardW = toast->children().front()->contentSize().width;
        const zb::Label* folder = nullptr;
        for (const auto& c : toast->children())
            if (auto* l = dynamic_cast<zb::Label*>(c.get())) folder = l;  // the last line
        ASSERT_NE(folder, nullptr);
        const std::string shown = folder->string();
        EXPECT_EQ(folder->scale(), 1.0f);
        EXPECT_LE(folder->contentSize().width, cardW - 2 * 12);
        EXPECT_NE(shown.find("…"), std::string::npos) << shown;
        EXPECT_EQ(shown.rfind("~/aaa", 0), 0u) << shown;
        // The last twelve bytes are four b, the slash and the folder's name. The file name passed
        // in does not appear, because the notice names only the folder.
        EXPECT_EQ(shown.substr(shown.size() - 12), "bbbb/Zabolin") << shown;
        // Guards against a line cut down to little more than its two ends.
        EXPECT_GT(shown.size(), 30u) << "as much as fits is kept: " << shown;
    }
}

TEST_F(Share, WhatThePlayerIsToldWhenTheGameCannotShare) {
    const struct {
        const char* what;
        bool result;
        std::string writableDir;  // "" for the test's own
        bool noHost;
        std::string said;
    } cases[] = {
        {"title, read-only directory", false, "/proc/zabolin-share", false,
         "Could not share\nThe picture could not be saved"},
        {"result, read-only directory", true, "/proc/zabolin-share", false,
         "Could not share\nThe picture could not be saved"},
        {"result, the picture's name taken by a folder", true, "", false,
         "Could not share\nThe picture could not be saved"},
        {"title, no share dialog on the host", false, "", true, "Could not share\nSharing is not available here"},
        {"result, no share dialog on the host", true, "", true, "Could not share\nSharing is not available here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No directory can be created under /proc, whatever rights the test runs with, so writing
        // the picture there is sure to fail.
        t.host.dir = c.writableDir.empty() ? t.dir : c.writableDir;
        // A folder left by an earlier case would make the last case fail over its picture and not
        // over the dialog it is about.
        fs::remove_all(t.dir + "/zabolin_2.png");
        // True only for the third case. A folder with the picture's name stops the result screen
        // from putting its file there although the directory can be written.
        if (c.writableDir.empty() && !c.noHost) fs::create_directory(t.dir + "/zabolin_2.png");
        // Only the class is taken away and the bridge stays open, so the lookup fails and not the
        // connection to the host.
        if (c.noHost) bridge.removeClass(NativeLauncher::className());
        if (c.result) {
            ResultScene* s = show<ResultScene>();
            tap("twitter");
            frames(1);
            EXPECT_FALSE(s->tapLock);
        } else {
            TitleScene* s = show<TitleScene>();
            tap("twitter");
            // More than the second the title waits before it tries the dialog. Fewer frames would
            // look for the notice before the attempt was made.
            frames(70);
            EXPECT_FALSE(s->tapLock);
        }
        EXPECT_EQ(zbtest::shownNotice(), c.said);
        EXPECT_TRUE(dialogs.empty());
        // The notice must go away by itself, and the next case must not find the old one still on
        // screen.
        frames(125);  // two seconds
        EXPECT_EQ(zbtest::shownNotice(), "");
        recordDialogs();
    }
    t.host.dir = t.dir;
}

}  // namespace
