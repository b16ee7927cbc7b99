// The host's readings of the desktop: language codes and which addresses may be opened.
#include "engine/host.h"

#include <gtest/gtest.h>

namespace {

TEST(Host, LanguageFromLocale) {
    const std::pair<const char*, const char*> cases[] = {
        {"ja_JP.UTF-8", "ja"}, {"ja", "ja"}, {"en_US.UTF-8", "en"}, {"zh_CN", "zh"}, {"C", "en"},
        {"POSIX", "en"},       {"", "en"},   {"C.UTF-8", "en"},
    };
    for (auto [locale, code] : cases) EXPECT_EQ(zb::languageFromLocale(locale), code) << locale;
}

TEST(Host, OnlyWebAddressesAreOpened) {
    const std::pair<const char*, bool> cases[] = {
        {"https://example.org/page?a=1&b=2", true},
        {"http://127.0.0.1:8642/", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"https://ok.example/\n--new-window", false},
        {"", false},
    };
    for (auto [url, ok] : cases) EXPECT_EQ(zb::isWebAddress(url), ok) << url;
    zb::RecordingHost h;
    EXPECT_FALSE(h.openUrl("file:///etc/passwd"));
    EXPECT_TRUE(h.opened.empty());
}

TEST(Host, DataDirectoryIsCreatedOrRefusedClearly) {
    std::string err;
    zb::DesktopHost bad("/proc/zabolin-nope/data", "en");
    EXPECT_FALSE(bad.prepareWritableDir(err));
    EXPECT_NE(err.find("data directory"), std::string::npos);
    char tmpl[] = "/tmp/zbhost-XXXXXX";
    std::string dir = std::string(::mkdtemp(tmpl)) + "/a/b";
    zb::DesktopHost good(dir, "ja_JP.UTF-8");
    EXPECT_TRUE(good.prepareWritableDir(err)) << err;
    EXPECT_EQ(good.language(), "ja");
}

}  // namespace
