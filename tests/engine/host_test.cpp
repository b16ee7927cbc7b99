// The host's readings of the desktop: language codes, which addresses may be opened, and where
// the player's pictures go.
#include "engine/host.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace {

// Checks the host's answers against tables of inputs, then against real directories made under
// /tmp. The pictures test changes HOME and the XDG variables, which belong to the whole process,
// so it sets HOME back at its end. Each host there is built after its case's environment and
// settings file are in place.
TEST(Host, LanguageFromLocale) {
    const std::pair<const char*, const char*> cases[] = {
        {"ja_JP.UTF-8", "ja"}, {"ja", "ja"}, {"en_US.UTF-8", "en"}, {"zh_CN", "zh"}, {"C", "en"},
        {"POSIX", "en"},       {"", "en"},   {"C.UTF-8", "en"},
    };
    for (auto [locale, code] : cases) EXPECT_EQ(zb::languageFromLocale(locale), code) << locale;
}

TEST(Host, OnlyWebAddressesAreOpened) {
    // An address needs http or https and something after the slashes; a line break refuses it even
    // when its start is fine.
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
    // A refused address must also leave no trace in the recorder, hence the check that opened
    // stays empty.
    EXPECT_FALSE(h.openUrl("file:///etc/passwd"));
    EXPECT_TRUE(h.opened.empty());
}

TEST(Host, DataDirectoryIsCreatedOrRefusedClearly) {
    std::string err;
    // /proc takes no new directories, even from root, so this fails whoever runs the test.
    zb::DesktopHost bad("/proc/zabolin-nope/data", "en");
    EXPECT_FALSE(bad.prepareWritableDir(err));
    EXPECT_NE(err.find("data directory"), std::string::npos);
    // mkdtemp writes the chosen name over the Xs, so it needs a writable array. The /a/b added
    // below does not exist yet, so missing parents have to be created too.
    char tmpl[] = "/tmp/zbhost-XXXXXX";
    std::string dir = std::string(::mkdtemp(tmpl)) + "/a/b";
    zb::DesktopHost good(dir, "ja_JP.UTF-8");
    EXPECT_TRUE(good.prepareWritableDir(err)) << err;
    EXPECT_EQ(good.language(), "ja");
}

// XDG_PICTURES_DIR, else the folder user-dirs.dirs names, else ~/Pictures; then Zabolin.
TEST(Host, PicturesFolderFollowsTheDesktopsSettings) {
    char tmpl[] = "/tmp/zbhost-XXXXXX";
    const std::string home = ::mkdtemp(tmpl);
    std::filesystem::create_directories(home + "/.config");
    const struct {
        const char* what;
        const char* env;       // XDG_PICTURES_DIR, or null
        const char* userDirs;  // the line in user-dirs.dirs, or null
        std::string expected;
    } cases[] = {
        {"the environment", "/srv/pics", "XDG_PICTURES_DIR=\"$HOME/Bilder\"", "/srv/pics/Zabolin"},
        {"user-dirs.dirs", nullptr, "XDG_PICTURES_DIR=\"$HOME/Bilder\"", home + "/Bilder/Zabolin"},
        {"a relative environment value", "pics", nullptr, home + "/Pictures/Zabolin"},
        {"nothing set", nullptr, nullptr, home + "/Pictures/Zabolin"},
    };
    // Copied at once, because setenv may invalidate the pointer getenv returned.
    const std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", home.c_str(), 1);
    // With this unset, the settings are looked up under HOME/.config, where the loop writes them.
    unsetenv("XDG_CONFIG_HOME");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.env)
            setenv("XDG_PICTURES_DIR", c.env, 1);
        else
            unsetenv("XDG_PICTURES_DIR");
        // The temporary stream truncates the file and closes it when this statement ends, so the
        // host reads this case's line only.
        std::ofstream(home + "/.config/user-dirs.dirs") << (c.userDirs ? c.userDirs : "") << "\n";
        EXPECT_EQ(zb::DesktopHost("", "en").picturesDir(), c.expected);
    }
    zb::DesktopHost set("", "en");
    // A folder set by hand is used as it is, with no Zabolin added.
    set.setPicturesDir("/tmp/elsewhere");
    EXPECT_EQ(set.picturesDir(), "/tmp/elsewhere");
    unsetenv("XDG_PICTURES_DIR");
    setenv("HOME", oldHome.c_str(), 1);
    std::filesystem::remove_all(home);
}

}  // namespace
