// The command line: accepted forms and the one-line errors.
#include "app/options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "engine/host.h"

namespace {
using zabolin::Options;
using zabolin::parseOptions;

// Exercises the command line parser and the choices that also draw on the configuration file.
// parseOptions fills an Options and returns a result with ok and error, so the flag tests feed it
// argument lists and look at both. The server and motion tests write a scratch file with
// configFile, read it with readGameConfig and hand the result to chooseServer or
// chooseReducedMotion, which return their warnings along with the choice. The last test changes
// the process environment and puts it back.
TEST(Options, AcceptsEveryFlagInBothForms) {
    Options o;
    // Values come both as the next argument and after an equals sign, mixed in one call, so a
    // value taken from the wrong place would upset the flags that follow it.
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
    // fullscreen is an optional, so it is compared with true: an unset one then fails, and so does
    // false.
    EXPECT_TRUE(o.headless && o.fixedStep && o.fullscreen == true);
    EXPECT_EQ(*o.seed, 42u);
    EXPECT_EQ(o.frames, 90u);
    EXPECT_EQ(o.lang, "ja");
    EXPECT_EQ(o.scene, "game");
    EXPECT_EQ(o.screenshot, "s.png");
}

TEST(Options, BadFlagsNameTheCulprit) {
    // Each pair is an argument list and the text its error has to contain. That is the flag when
    // the flag itself is wrong, lacks its value or conflicts with another, and the value when the
    // value is bad: "--frames ten" must name ten. "--headless=yes" names the flag, because it
    // takes no value.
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
        {{"--autoplay-input", "joystick"}, "joystick"},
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
        // The message has to fit on one line, so a line feed anywhere in it fails.
        EXPECT_EQ(r.error.find('\n'), std::string::npos);
    }
}

TEST(Options, FullscreenOrWindowedTheLastOneGiven) {
    // The empty list expects nullopt and not false, so that a caller can tell "nothing said" from
    // "--windowed".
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
        // back() on an empty vector is undefined, hence the test for the empty first case.
        EXPECT_EQ(o.fullscreen, want) << (args.empty() ? "" : args.back());
    }
    Options o;
    EXPECT_FALSE(parseOptions({"--windowed=1"}, o).ok);
}

// --help names every option the parser takes, each on a line of its own that fits a terminal.
TEST(Options, HelpHasOneLineForEveryOption) {
    // This list and the help text must change together: a flag missing from the help fails its
    // count below, and one found only in the help fails the size check at the end.
    const std::vector<std::string> flags = {
        "--size",   "--fullscreen", "--windowed",     "--lang",        "--data-dir",
        "--assets", "--server",     "--headless",     "--frames",      "--fixed-step",
        "--seed",   "--scene",      "--autoplay",     "--until",       "--screenshot",
        "--report", "--bench",      "--bench-finish", "--list-scenes", "--help",
        "--version", "--replay",    "--verbose",      "--autoplay-input"};
    std::map<std::string, int> lines;
    std::istringstream in(zabolin::usage());
    for (std::string line; std::getline(in, line);) {
        EXPECT_LE(line.size(), 80u) << line;
        // An option line starts with two spaces and the flag. In "  --size X" the next space is at
        // index 8, so substr(2, 6) yields "--size". Other lines, such as headings, are not
        // counted.
        if (line.rfind("  --", 0) == 0) ++lines[line.substr(2, line.find(' ', 2) - 2)];
    }
    for (const std::string& f : flags) {
        // operator[] adds a flag that is absent with a count of 0, so by the final size check the
        // map holds every listed flag and any surplus is an option unknown to the list.
        EXPECT_EQ(lines[f], 1) << f;
        Options o;
        const bool takesValue = f == "--size" || f == "--lang" || f == "--data-dir" ||
                                f == "--assets" || f == "--server" || f == "--frames" ||
                                f == "--seed" || f == "--scene" || f == "--until" ||
                                f == "--screenshot" || f == "--report" || f == "--replay" ||
                                f == "--autoplay-input";
        // The flag is given alone: one that takes a value must complain that it is missing, and
        // one that takes none must parse.
        const zabolin::ParseResult r = parseOptions({f}, o);
        if (takesValue)
            EXPECT_NE(r.error.find("needs a value"), std::string::npos) << f << ": " << r.error;
        else
            EXPECT_TRUE(r.ok) << f << ": " << r.error;
    }
    EXPECT_EQ(lines.size(), flags.size()) << "an option in --help that is not listed here";
}

// A scratch configuration file holding `text`; its path.
std::string configFile(const std::string& text) {
    // mkdtemp writes the folder's real name over the X characters, so this has to be a writable
    // array and not a pointer to a literal.
    char tmpl[] = "/tmp/zbconf-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a caller reads it.
    std::ofstream(dir + "/zabolin.conf") << text;
    return dir + "/zabolin.conf";
}

// --server, then ZABOLIN_SERVER, then the file, then none; a bad address is named and the next
// place asked.
TEST(ServerChoice, FlagThenEnvironmentThenFileThenNone) {
    const std::string file = configFile("server=http://file.example/\n");
    const std::string missing = "/nonexistent/zabolin.conf";
    // env is a plain pointer so that a case can tell an unset variable, nullptr, from one set to
    // an empty string. Both must fall through to the file.
    const struct {
        const char* what;
        std::string flag;
        const char* env;
        std::string config;
        std::string url;
        size_t warnings;
    } cases[] = {
        {"the flag first", "http://flag.example/", "http://env.example/", file,
         "http://flag.example/", 0},
        {"then the environment", "", "http://env.example/", file, "http://env.example/", 0},
        {"then the file", "", nullptr, file, "http://file.example/", 0},
        {"an empty variable is no variable", "", "", file, "http://file.example/", 0},
        {"a bad variable is named, the file used", "", "ftp://env.example/", file,
         "http://file.example/", 1},
        {"none: offline, quietly", "", nullptr, missing, "", 0},
        {"no home for a file at all", "", nullptr, "", "", 0},
    };
    for (const auto& c : cases) {
        // The variable's value is passed in as an argument, so these cases need not touch the
        // process environment.
        const zabolin::ServerChoice got = zabolin::chooseServer(c.flag, c.env, zabolin::readGameConfig(c.config));
        EXPECT_EQ(got.url, c.url) << c.what;
        EXPECT_EQ(got.warnings.size(), c.warnings) << c.what;
    }
    // The parent is the folder configFile made for this one file, so removing it whole takes
    // nothing else along.
    std::filesystem::remove_all(std::filesystem::path(file).parent_path());
}

TEST(ServerChoice, TheFileIsReadLineByLineAndEachBadLineNamed) {
    const struct {
        const char* what;
        std::string text;
        std::string url;
        std::vector<std::string> warnings;  // each after "<file>:"
    } cases[] = {
        {"comments, blank lines and spaces",
         "# my server\n\n   server =  https://s.example/z/  \n",
         "https://s.example/z/",
         {}},
        {"the last line wins, without a final line feed",
         "server=http://a.example/\nserver=http://b.example/",
         "http://b.example/",
         {}},
        {"an unknown key", "sever=http://a.example/\n", "", {"1: unknown key \"sever\"; ignored"}},
        {"a line without =",
         "# ok\nhttp://a.example/\nserver=http://b.example/\n",
         "http://b.example/",
         {"2: not a key=value line; ignored"}},
        {"a bad address, with its line",
         "\nserver=scores.example\n",
         "",
         {"2: \"scores.example\" is not an http:// or https:// address; ignored"}},
        {"control characters are shown escaped",
         "server=http://a\x1b[2J\n",
         "",
         {"1: \"http://a\\x1b[2J\" is not an http:// or https:// address; ignored"}},
        {"an empty value: none", "server=\n", "", {}},
        {"a Windows file", "server=http://w.example/\r\n", "http://w.example/", {}},
    };
    for (const auto& c : cases) {
        const std::string file = configFile(c.text);
        // With no flag and no variable, the file is the only place left to supply an address.
        const zabolin::ServerChoice got =
            zabolin::chooseServer("", nullptr, zabolin::readGameConfig(file));
        EXPECT_EQ(got.url, c.url) << c.what;
        std::vector<std::string> expected;
        // The scratch folder's name differs on each run, so the path is put in front here and not
        // written in the table.
        for (const std::string& w : c.warnings) expected.push_back(file + ":" + w);
        EXPECT_EQ(got.warnings, expected) << c.what;
        if (!c.url.empty()) {
            // rfind with position 0 tests for a prefix: the source has to begin with the file's
            // path and a colon. Without an address there is no source to check.
            EXPECT_EQ(got.source.rfind(file + ":", 0), 0u) << c.what << ": " << got.source;
        }
        std::filesystem::remove_all(std::filesystem::path(file).parent_path());
    }
}

// reduced_motion= in the same file: 1 or 0 is taken, anything else named and passed over, and
// the server's reader knows the key too.
TEST(MotionChoice, TheFileSaysOneOrZero) {
    const struct {
        const char* what;
        std::string text;
        // Three outcomes: on, off, and nullopt when the file gives no usable value. A bad value
        // must end as nullopt, not as false.
        std::optional<bool> reduced;
        std::vector<std::string> warnings;  // each after "<file>:"
    } cases[] = {
        {"on", "server=http://a.example/\n reduced_motion = 1\n", true, {}},
        {"off", "reduced_motion=0\n", false, {}},
        {"the last line wins", "reduced_motion=1\nreduced_motion=0\n", false, {}},
        {"not named", "server=http://a.example/\n", std::nullopt, {}},
        {"a word",
         "\nreduced_motion=yes\n",
         std::nullopt,
         {"2: reduced_motion is \"yes\", not 0 or 1; ignored"}},
        {"empty",
         "reduced_motion=\n",
         std::nullopt,
         {"1: reduced_motion is \"\", not 0 or 1; ignored"}},
    };
    for (const auto& c : cases) {
        const std::string file = configFile(c.text);
        const zb::ConfigFile config = zabolin::readGameConfig(file);
        const zabolin::MotionChoice got = zabolin::chooseReducedMotion(config);
        EXPECT_EQ(got.reduced, c.reduced) << c.what;
        std::vector<std::string> expected;
        for (const std::string& w : c.warnings) expected.push_back(file + ":" + w);
        EXPECT_EQ(got.warnings, expected) << c.what;
        // The same parsed file goes to both choosers. chooseServer must stay silent about
        // reduced_motion even when its value is bad, or the key would be reported as unknown or
        // warned about twice.
        EXPECT_EQ(zabolin::chooseServer("", nullptr, config).warnings.size(), 0u) << c.what;
        std::filesystem::remove_all(std::filesystem::path(file).parent_path());
    }
    EXPECT_EQ(zabolin::chooseReducedMotion(zabolin::readGameConfig("/nonexistent/zabolin.conf"))
                  .reduced,
              std::nullopt);
}

TEST(ServerChoice, TheFileLivesInTheConfigurationFolder) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // setenv may invalidate the pointer getenv returned, so the text is copied first. Afterwards
    // xdg serves only to tell whether the variable was set.
    const std::string saved = xdg ? xdg : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    EXPECT_EQ(zb::configFilePath(), "/tmp/cfg/zabolin/zabolin.conf");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as XDG asks
    const char* home = std::getenv("HOME");
    // The fallback path is built on HOME, so it is checked only where HOME holds an absolute path.
    if (home && *home == '/') {
        EXPECT_EQ(zb::configFilePath(), std::string(home) + "/.config/zabolin/zabolin.conf");
    }
    // Later tests share this process's environment, so a variable that was unset is removed again
    // and not left empty.
    if (xdg)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
