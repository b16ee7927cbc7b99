// The command line: accepted forms and the one-line errors.
#include "app/options.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>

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
    EXPECT_TRUE(o.headless && o.fixedStep && o.fullscreen == true);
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
        // A replay plays the recording's own seed, language and scene, without the bot.
        {{"--replay", "r.zbr", "--seed", "3"}, "--seed"},
        {{"--autoplay", "--replay", "r.zbr"}, "--autoplay"},
        {{"--replay", "r.zbr", "--scene", "title"}, "--scene"},
        {{"--replay", "r.zbr", "--lang", "ja"}, "--lang"},
    };
    for (const auto& [args, culprit] : cases) {
        Options o;
        auto r = parseOptions(args, o);
        EXPECT_FALSE(r.ok) << args[0];
        EXPECT_NE(r.error.find(culprit), std::string::npos) << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos);
    }
}

TEST(Options, FullscreenOrWindowedTheLastOneGiven) {
    const std::pair<std::vector<std::string>, std::optional<bool>> cases[] = {
        {{}, std::nullopt},
        {{"--fullscreen"}, true},
        {{"--windowed"}, false},
        {{"--fullscreen", "--windowed"}, false},
        {{"--windowed", "--fullscreen"}, true},
    };
    for (const auto& [args, want] : cases) {
        Options o;
        ASSERT_TRUE(parseOptions(args, o).ok);
        EXPECT_EQ(o.fullscreen, want) << (args.empty() ? "" : args.back());
    }
    Options o;
    EXPECT_FALSE(parseOptions({"--windowed=1"}, o).ok);
}

// --help names every option the parser takes, each on a line of its own that fits a terminal.
TEST(Options, HelpHasOneLineForEveryOption) {
    const std::vector<std::string> flags = {
        "--size",   "--fullscreen", "--windowed",     "--lang",        "--data-dir",
        "--assets", "--server",     "--headless",     "--frames",      "--fixed-step",
        "--seed",   "--scene",      "--autoplay",     "--until",       "--screenshot",
        "--report", "--bench",      "--bench-finish", "--list-scenes", "--help",
        "--version", "--replay",    "--verbose"};
    std::map<std::string, int> lines;
    std::istringstream in(zabolin::usage());
    for (std::string line; std::getline(in, line);) {
        EXPECT_LE(line.size(), 80u) << line;
        if (line.rfind("  --", 0) == 0) ++lines[line.substr(2, line.find(' ', 2) - 2)];
    }
    for (const std::string& f : flags) {
        EXPECT_EQ(lines[f], 1) << f;
        Options o;
        const bool takesValue = f == "--size" || f == "--lang" || f == "--data-dir" ||
                                f == "--assets" || f == "--server" || f == "--frames" ||
                                f == "--seed" || f == "--scene" || f == "--until" ||
                                f == "--screenshot" || f == "--report" || f == "--replay";
        const zabolin::ParseResult r = parseOptions({f}, o);
        if (takesValue)
            EXPECT_NE(r.error.find("needs a value"), std::string::npos) << f << ": " << r.error;
        else
            EXPECT_TRUE(r.ok) << f << ": " << r.error;
    }
    EXPECT_EQ(lines.size(), flags.size()) << "an option in --help that is not listed here";
}

}  // namespace
