// The command line: accepted forms and the one-line errors.
#include "app/options.h"

#include <gtest/gtest.h>

namespace {
using zabolin::Options;
using zabolin::parseOptions;

TEST(Options, AcceptsEveryFlagInBothForms) {
    Options o;
    auto r = parseOptions({"--size",
                           "480x640",
                           "--headless",
                           "--fixed-step",
                           "--seed=42",
                           "--frames",
                           "90",
                           "--lang=ja",
                           "--scene",
                           "game",
                           "--report",
                           "r.json",
                           "--screenshot=s.png",
                           "--data-dir",
                           "/tmp/d",
                           "--assets",
                           "a",
                           "--server",
                           "http://127.0.0.1:1/",
                           "--fullscreen"},
                          o);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(o.width, 480);
    EXPECT_EQ(o.height, 640);
    EXPECT_TRUE(o.headless && o.fixedStep && o.fullscreen);
    EXPECT_EQ(*o.seed, 42u);
    EXPECT_EQ(o.frames, 90u);
    EXPECT_EQ(o.lang, "ja");
    EXPECT_EQ(o.scene, "game");
    EXPECT_EQ(o.screenshot, "s.png");
}

TEST(Options, BadFlagsNameTheCulprit) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--frames"}, "--frames"},
        {{"--frames", "ten"}, "ten"},
        {{"--frames", "0"}, "0"},
        {{"--size", "480"}, "480"},
        {{"--size", "0x0"}, "0x0"},
        {{"--seed", "-1"}, "-1"},
        {{"--scene", "nowhere"}, "nowhere"},
        {{"--server", "ftp://x"}, "ftp://x"},
        {{"--headless=yes"}, "--headless"},
        {{"game"}, "game"},
    };
    for (const auto& [args, culprit] : cases) {
        Options o;
        auto r = parseOptions(args, o);
        EXPECT_FALSE(r.ok) << args[0];
        EXPECT_NE(r.error.find(culprit), std::string::npos) << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos);
    }
}

}  // namespace
