// The bridge to the host activity: how the launcher finds the host's methods and what it logs
// when they are missing, the desktop activity's handling of addresses and shares, and which
// advertisement spots are registered and shown for each language and screen.
#include "native/native_launcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "app/build_settings.h"
#include "app/common_item.h"
#include "engine/host_bridge.h"
#include "engine/log.h"
#include "engine/picture_file.h"
#include "native/ad_spots.h"
#include "native/desktop_activity.h"
#include "native/imobile_module.h"
#include "support/share_support.h"
#include "support/test_director.h"

namespace {
using namespace zabolin;
using zb::HostBridge;

// The bridge and the log sink are shared by the whole process and outlive a test, so each test
// starts with an empty, open bridge and hands both back in TearDown. Otherwise the next test would
// find methods it never registered.
struct Bridge : ::testing::Test {
    zbtest::TestDirector t;
    HostBridge& bridge = HostBridge::shared();
    std::vector<std::string> log;
    std::vector<std::vector<std::string>> calls;  // arguments of every host call

    void SetUp() override {
        bridge.clear();
        bridge.open();
        // The sink keeps a pointer to this fixture. TearDown has to take it out again, or a later
        // log line would be written into a vector that no longer exists.
        zb::log::setSink([this](zb::log::Level, const std::string& l) { log.push_back(l); });
    }
    void TearDown() override {
        zb::log::setSink(nullptr);
        bridge.clear();
    }
    // Registers a host method that does nothing but record its arguments, one inner list per call.
    // A test can then check both how often the host was called and with what. The handler also
    // points to this fixture, which is why the bridge is cleared when the test ends.
    void hostMethod(const std::string& cls, const std::string& name, const std::string& sig) {
        bridge.registerStaticMethod(
            cls, name, sig, [this](const std::vector<std::string>& a) { calls.push_back(a); });
    }
};

// The launcher looks for a class, a method name and a signature. Three of the cases register a
// method that differs from the wanted one in just one of these, and each must leave the host
// uncalled.
TEST_F(Bridge, LookupsAndTheirFailureLines) {
    const std::string ours = NativeLauncher::className();
    // The same line is expected for each of the three misses. It names the class and method that
    // were looked for, not the ones that happen to be registered.
    const std::string failure =
        "failed:Method could not be found... ClassName[" + ours + "] Method[onOpenURL]";
    struct Case {
        const char* what;
        std::string cls, method, signature;
        bool called;
    };
    const Case cases[] = {
        {"present", ours, "onOpenURL", "(Ljava/lang/String;)V", true},
        {"class absent", "org/other/Activity", "onOpenURL", "(Ljava/lang/String;)V", false},
        {"method absent", ours, "onOpenLink", "(Ljava/lang/String;)V", false},
        {"signature mismatch", ours, "onOpenURL", "(Ljava/lang/String;Ljava/lang/String;)V", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from an empty bridge again, because the method registered by the first case would
        // otherwise satisfy the lookup in the cases that must fail.
        bridge.clear();
        bridge.open();
        hostMethod(c.cls, c.method, c.signature);
        log.clear();
        calls.clear();
        EXPECT_EQ(NativeLauncher::openURL("https://example.org/a?b=1&c=2"), c.called);
        // These progress lines come in the same order whether or not the lookup succeeds, even
        // when the class is absent. Only the fifth line tells success from failure, and the
        // closing line follows in both cases.
        std::vector<std::string> expected = {"openURL開始", "Javaクラスを探す", "メソッドを探す",
                                             "メソッドを呼び出す"};
        expected.push_back(c.called ? "Call Method Finish" : failure);
        expected.push_back("openURL終了");
        EXPECT_EQ(log, expected);
        // An ASSERT, because the next check reads the first recorded call and must not do so on an
        // empty list.
        ASSERT_EQ(calls.size(), c.called ? 1u : 0u);
        if (c.called) {
            EXPECT_EQ(calls[0], std::vector<std::string>{"https://example.org/a?b=1&c=2"});
        }
    }
}

// Two ways to return false without a call: an empty address although the method is registered, and
// a closed bridge. In the second case only the opening line is logged, so openURL gives up before
// it looks for the class and leaves out the closing line too.
TEST_F(Bridge, EmptyAddressAndMissingHostCallNothing) {
    hostMethod(NativeLauncher::className(), "onOpenURL", "(Ljava/lang/String;)V");
    EXPECT_FALSE(NativeLauncher::openURL(""));
    bridge.close();  // no host: the thread has no environment and cannot attach
    log.clear();
    EXPECT_FALSE(NativeLauncher::openURL("https://example.org/"));
    EXPECT_EQ(log, std::vector<std::string>{"openURL開始"});
    EXPECT_TRUE(calls.empty());
}

TEST_F(Bridge, AnotherThreadAttachesForTheCallAndDetachesAfter) {
    hostMethod(NativeLauncher::className(), "onOpenTweetDialog",
               "(Ljava/lang/String;Ljava/lang/String;)V");
    // Starts as true, so the test passes only if the worker really ran to its end and found itself
    // detached.
    bool attachedAfter = true;
    std::thread worker([&] {
        NativeLauncher::openTweetDialog("記録 1,200点！\nzabolin", "/tmp/zabolin_2.png");
        attachedAfter = bridge.hasEnvironment();
    });
    // The worker writes the flag, the calls and the log without a lock. Reading them is correct
    // only after the join.
    worker.join();
    EXPECT_FALSE(attachedAfter);
    // Japanese text and line breaks reach the host unchanged; no progress lines for a share.
    EXPECT_EQ(
        calls,
        (std::vector<std::vector<std::string>>{{"記録 1,200点！\nzabolin", "/tmp/zabolin_2.png"}}));
    EXPECT_EQ(log, std::vector<std::string>{"Call Method Finish"});
}

// The file address, the script address and the bare path open nothing. The web address full of
// shell characters must arrive as one entry, unchanged: neither its spaces nor its semicolon may
// split it, and nothing in it may be expanded.
TEST_F(Bridge, DesktopActivityOpensOnlyWebAddressesAsOneArgument) {
    installDesktopActivity(bridge);
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm",
                            "https://ex.example/$(reboot);rm -rf ~ `id`|x"})
        NativeLauncher::openURL(url);
    EXPECT_EQ(t.host.opened,
              std::vector<std::string>{"https://ex.example/$(reboot);rm -rf ~ `id`|x"});
}

// The desktop's share dialog: the text on the clipboard, the picture kept in the player's
// pictures folder (the test host's lies in the test's own directory), and one line on screen
// saying what became of both, in the device's language.
TEST_F(Bridge, DesktopShareCopiesTheTextKeepsThePictureAndSaysSo) {
    installDesktopActivity(bridge);
    t.run(zb::Scene::create());
    // A real PNG is prepared first, standing in for the picture the game would have written, so
    // that the share has something to keep.
    const std::string picture = t.dir + "/zabolin_1.png";
    std::string why;
    ASSERT_TRUE(
        zb::copyPictureAsPng(std::string(ZB_TEST_ASSETS) + "/back/Twitter1.png", picture, why));
    const std::string kept = t.dir + "/Pictures/Zabolin/zabolin_1.png";
    const std::string keptIn = t.dir + "/Pictures/Zabolin";
    // Each case gives the state of the host and what must follow from it. With a pictures folder
    // under /proc, where no folder can be created, the picture stays where the game wrote it and
    // the notice names that directory instead. A failed clipboard and a failed picture are
    // reported separately, and together they become "Could not share".
    const struct {
        const char* what;
        const char* lang;
        bool clipboard;
        std::string sent;      // the picture the game names
        std::string pictures;  // "" for the host's own folder
        std::string copy;      // where the picture is then, "" for nowhere
        std::string said;
    } cases[] = {
        {"all well", "en", true, picture, "", kept, "Copied! Picture saved\n" + keptIn},
        {"all well, in Japanese", "ja", true, picture, "", kept,
         "コピーして、画像を保存しました\n" + keptIn},
        {"no clipboard", "en", false, picture, "", kept,
         "Picture saved\n" + keptIn + "\nThe text could not be copied"},
        {"pictures folder not writable", "en", true, picture, "/proc/zabolin-pictures", picture,
         "Copied! Picture saved\n" + t.dir},
        {"no picture", "en", true, t.dir + "/not-written.png", "", "",
         "Copied!\nThe picture could not be saved"},
        {"nothing at all", "en", false, t.dir + "/not-written.png", "", "",
         "Could not share\nNothing was copied or saved"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy left by an earlier case would make the check for the kept file pass or fail
        // wrongly, so the folder is removed before each share. The clipboard is emptied below for
        // the same reason.
        std::filesystem::remove_all(t.dir + "/Pictures");
        t.host.lang = c.lang;
        t.host.clipboardWorks = c.clipboard;
        t.host.pictures = c.pictures;
        t.host.clipboard.clear();
        // True even when nothing could be copied or saved: the result says that the host's method
        // was found and called. What became of the share is told only by the notice.
        EXPECT_TRUE(NativeLauncher::openTweetDialog("ザボリン\nhttps://example.org/", c.sent));
        EXPECT_EQ(t.host.clipboard, c.clipboard ? "ザボリン\nhttps://example.org/" : "");
        if (!c.copy.empty()) {
            // Reading the header shows that a real picture lies there and not just a file of the
            // right name.
            const auto header = zbtest::headerOf(c.copy);
            ASSERT_TRUE(header);
            EXPECT_EQ(header->width, 1200);
            EXPECT_FALSE(header->alpha);
        }
        EXPECT_EQ(std::filesystem::exists(kept), c.copy == kept);
        EXPECT_EQ(zbtest::shownNotice(), c.said);
        EXPECT_TRUE(t.host.files.empty());  // no viewer is opened
    }
    t.host.lang = "en";
    t.host.clipboardWorks = true;
}

TEST_F(Bridge, AdvertisementMethodsAreLoggedOrReportedMissing) {
    // With no host method registered the call leaves a single line, and that line names the method
    // that was looked for.
    NativeLauncher::launchInterstitial();  // nothing registered yet
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("onLaunchInterstitial"), std::string::npos);
    installDesktopActivity(bridge);
    log.clear();
    NativeLauncher::launchInterstitial();
    NativeLauncher::visibleBanner();
    NativeLauncher::disableBanner();
    NativeLauncher::visibleRect();
    NativeLauncher::disableRect();
    ASSERT_EQ(log.size(), 5u);
    // Five calls, five lines, each from the desktop's own handler. If installDesktopActivity
    // failed to register one of the methods, its line would be the lookup failure instead and
    // would not contain these words.
    for (const std::string& l : log) EXPECT_NE(l.find("no advertisements"), std::string::npos);
}

// Zero is a valid count, for a method without arguments, so only a negative result marks a
// signature the bridge cannot serve. Refused here are an int argument, a result other than void, a
// signature cut off before its end and an empty one.
TEST(HostBridgeSignatures, OnlyVoidMethodsTakingStrings) {
    const std::pair<const char*, int> cases[] = {
        {"()V", 0},
        {"(Ljava/lang/String;)V", 1},
        {"(Ljava/lang/String;Ljava/lang/String;)V", 2},
        {"(I)V", -1},
        {"()Z", -1},
        {"(Ljava/lang/String;", -1},
        {"", -1},
    };
    for (auto [sig, n] : cases) EXPECT_EQ(HostBridge::stringArgumentCount(sig), n) << sig;
}

// --- advertisement spots --------------------------------------------------------------------

struct Spots : ::testing::Test {
    zbtest::TestDirector t;
    CommonItem* ci = nullptr;
    ImobileModule& ads = ImobileModule::shared();
    // Counts how often the host's own interstitial is asked for, as opposed to the calls recorded
    // by the advertisement module.
    int interstitials = 0;
    void SetUp() override {
        ads.clear();
        HostBridge::shared().clear();
        HostBridge::shared().open();
        HostBridge::shared().registerStaticMethod(
            NativeLauncher::className(), "onLaunchInterstitial", "()V",
            [this](const std::vector<std::string>&) { ++interstitials; });
    }
    void TearDown() override {
        HostBridge::shared().clear();
        ads.clear();
    }
    // The language is set before the shared item is fetched. The registered flag is cleared
    // because it outlives a case: left set, it would keep registerTitleAdSpots from registering
    // anything for the next device.
    void device(const char* lang) {
        t.host.lang = lang;
        ci = CommonItem::sharedCommonItem();
        ci->m_adSpotsRegistered = false;
    }
};

TEST_F(Spots, WhichSpotsEachDeviceGets) {
    using Op = AdCall::Op;
    const AdCall inlineReg{.op = Op::RegisterInline,
                           .spotId = build::kImobileInlineSpotId,
                           .publisherId = build::kImobilePublisherId,
                           .mediaId = build::kImobileMediaId};
    const AdCall inlineShow{.op = Op::ShowInline,
                            .spotId = build::kImobileInlineSpotId,
                            .adType = 1,
                            .horizontal = 1,
                            .vertical = 0,
                            .flag = true};
    const AdCall afterGameReg{.op = Op::RegisterFullScreen,
                              .spotId = build::kImobileAfterGameSpotId,
                              .publisherId = build::kImobilePublisherId,
                              .mediaId = build::kImobileMediaId};
    struct Case {
        const char* lang;
        bool tall;
        std::vector<AdCall> title;
    };
    // The lists are compared in order, so the inline spot must be registered before it is shown.
    // On a short Japanese screen only the inline spot falls away; the after-game spot is still
    // registered. Other languages register nothing at either height.
    const Case cases[] = {
        {"ja", true, {inlineReg, inlineShow, afterGameReg}},
        {"ja", false, {afterGameReg}},
        {"en", true, {}},
        {"en", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + (c.tall ? " tall" : " short"));
        device(c.lang);
        ads.clear();
        registerTitleAdSpots(c.tall);
        registerTitleAdSpots(c.tall);  // a second title in the same run registers nothing
        EXPECT_EQ(ads.calls(), c.title);
    }
}

TEST_F(Spots, LogoAndAfterGameFollowTheLanguage) {
    using Op = AdCall::Op;
    device("ja");
    // The logo spot is registered by the same call that shows it. The after-game spot is only
    // shown here, since its registration belongs to registerTitleAdSpots, which this test does not
    // call.
    showLogoAd();
    showAfterGameAd();
    EXPECT_EQ(ads.calls(),
              (std::vector<AdCall>{
                  {.op = Op::RegisterFullScreen,
                   .spotId = build::kImobileLogoSpotId,
                   .publisherId = build::kImobilePublisherId,
                   .mediaId = build::kImobileMediaId},
                  {.op = Op::ShowFullScreen, .spotId = build::kImobileLogoSpotId},
                  {.op = Op::ShowFullScreen, .spotId = build::kImobileAfterGameSpotId}}));
    EXPECT_EQ(interstitials, 0);
    ads.clear();
    device("en");
    showLogoAd();
    showAfterGameAd();
    EXPECT_TRUE(ads.calls().empty());
    // In English neither call touches the module, and the two together ask the host for one
    // interstitial. In Japanese the count stayed at zero.
    EXPECT_EQ(interstitials, 1);
}

}  // namespace
