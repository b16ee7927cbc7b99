/*
 * Turns the command line into an Options and settles where the score server and the reduced motion
 * setting come from. parseOptions looks arguments up in two tables, setters for options with a
 * value and bool pointers for plain switches, with the fullscreen pair handled apart. It writes
 * straight into the caller's Options, stops at the first error, and checks options against each
 * other only after the last argument. chooseServer and chooseReducedMotion both work on the
 * ConfigFile that readGameConfig returns, so one reading of the file serves both. Errors and
 * warnings go back to the caller as text.
 */
#include "app/options.h"

#include <charconv>
#include <functional>
#include <map>

#include "app/scene_factory.h"
#include "engine/host.h"
#include "engine/log.h"

namespace zabolin {
namespace {
// pixels: a 4K screen turned upright fits; far beyond it a headless canvas alone takes
// gigabytes and seconds a frame
constexpr uint64_t kMinWindowSide = 64;
// Both limits are themselves allowed, and parseOptions quotes them in its error for a bad --size.
constexpr uint64_t kMaxWindowSide = 4096;

// True only when the whole string is a decimal number that fits 64 bits. from_chars takes no
// leading space or sign, reports overflow through ec, and stops at the first other character, so
// "12x" fails because p is not at the end. In that case v already holds 12, so use v only after
// true.
bool parseUnsigned(const std::string& s, uint64_t& v) {
    if (s.empty()) return false;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
}

// Splits at the first 'x': "1080x1920" gives 1080 and 1920, while "1080x" fails on its empty half
// and "1x2x3" on "2x3". w and h are written only once both sides have passed, so a bad size leaves
// them as they were.
bool parseSize(const std::string& s, int& w, int& h) {
    const auto x = s.find('x');
    if (x == std::string::npos) return false;
    uint64_t a = 0, b = 0;
    if (!parseUnsigned(s.substr(0, x), a) || !parseUnsigned(s.substr(x + 1), b)) return false;
    if (a < kMinWindowSide || b < kMinWindowSide || a > kMaxWindowSide || b > kMaxWindowSide)
        return false;
    // The range check above comes first because it is what makes this narrowing from 64 bits
    // lossless.
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}
}  // namespace

// Written by hand, not built from the tables in parseOptions: an option added, renamed or removed
// there has to be changed here too.
std::string usage() {
    return "Usage: zabolin [OPTION]...\n"
           "Zabolin, a puzzle game: draw chains of touching cats of one kind to clear them.\n"
           "\n"
           "  --size WxH         window size in pixels (default: as last time, else 9:16)\n"
           "  --fullscreen       fill the screen (F11 or Alt+Enter switch while playing)\n"
           "  --windowed         play in a window, even if the last game was fullscreen\n"
           "  --lang CODE        ja for Japanese, other codes English (default: the locale)\n"
           "  --data-dir DIR     where settings and scores are kept ($XDG_DATA_HOME/zabolin)\n"
           "  --assets DIR       where the built pictures and sounds are\n"
           "  --server URL       score server (default: $ZABOLIN_SERVER, else the server=\n"
           "                     line of ~/.config/zabolin/zabolin.conf, else none: offline)\n"
           "  --headless         no window: draw offscreen, no sound device\n"
           "  --frames N         quit after N frames\n"
           "  --fixed-step       every frame advances the clock by exactly 1/60 s\n"
           "  --seed N           seed the random source so a run repeats exactly\n"
           "  --scene NAME       start at that scene (see --list-scenes)\n"
           "  --autoplay         a bot plays, drawing real chains through the touch path\n"
           "  --autoplay-input HOW  the bot's chains by mouse (default), keys or pad\n"
           "                     (HOW is mouse, keys or pad; implies --autoplay)\n"
           "  --until NAME       quit one second after the scene NAME is first entered, once\n"
           "                     no request to the server is still out\n"
           "  --screenshot FILE  save the last frame as a PNG (and on SIGUSR1)\n"
           "  --report FILE      write the final state as JSON (and on SIGUSR1)\n"
           "  --replay FILE      play a recorded game back (see Replays below)\n"
           "  --bench            measure every frame and print the costs as JSON on stdout\n"
           "  --bench-finish     --bench, waiting after each present until it is drawn\n"
           "  --list-scenes      print the scenes in this build\n"
           "  --verbose          also write what the game does on stderr, not only\n"
           "                     warnings and errors\n"
           "  --help             display this help and exit\n"
           "  --version          output version information and exit\n"
           "\n"
           "Keys: M sound on/off, Esc or P pause, Esc back (on the title: quit?), Ctrl+Q\n"
           "quit, Tab or arrows and Enter or Space press buttons, Page Up/Down scroll, F11\n"
           "or Alt+Enter fullscreen.\n"
           "\n"
           "Replays: every finished game is kept in DIR/replays of the data directory, the\n"
           "last ten as game-NNNNNNNN.zbr and the best as best.zbr. --replay FILE plays one\n"
           "back in the window at its recorded pace, or with --headless --fixed-step as fast\n"
           "as it can; nothing is sent to a server or stored. It prints one line on stdout,\n"
           "'replay: score N' (N the score the game reached), and exits 0. A file recorded\n"
           "by another version of the game exits 3, and a damaged or unreadable file 2, each\n"
           "with one line on stderr.\n";
}

bool isServerAddress(const std::string& url) {
    return zb::isWebAddress(url);
}

// The keys listed here are the ones the game knows; a new setting has to join them as well as get
// its own choose function.
zb::ConfigFile readGameConfig(const std::string& path) {
    return zb::readConfigFile(path, {kServerConfigKey, kReducedMotionConfigKey});
}

ServerChoice chooseServer(const std::string& flag, const char* environment,
                          const zb::ConfigFile& file) {
    ServerChoice choice;
    // The flag is not checked again, since parseOptions has already refused a bad address. It also
    // ends the search before the environment and the file are looked at, so neither can add a
    // warning.
    if (!flag.empty()) {
        choice.url = flag;
        choice.source = "--server";
        return choice;
    }
    // A bad address is named and passed over: the next place may still hold a good one.
    auto take = [&](const std::string& url, const std::string& source) {
        if (isServerAddress(url)) {
            choice.url = url;
            choice.source = source;
            return true;
        }
        choice.warnings.push_back(source + ": \"" + zb::log::escaped(url) +
                                  "\" is not an http:// or https:// address; ignored");
        return false;
    };
    // A null or empty variable counts as unset and gives no warning. A bad one leaves its warning
    // and falls through to the file, so its warning stands before the file's own.
    if (environment && *environment && take(environment, kServerEnvironment)) return choice;
    choice.warnings.insert(choice.warnings.end(), file.warnings.begin(), file.warnings.end());
    // An empty "server=" is passed over silently and leaves the game offline. The result of take
    // is not needed, as no further place follows. lines.at throws for an unknown key, so this
    // relies on each key in values having its line number in lines.
    if (auto it = file.values.find(kServerConfigKey);
        it != file.values.end() && !it->second.empty())
        take(it->second, file.path + ":" + std::to_string(file.lines.at(kServerConfigKey)));
    return choice;
}

MotionChoice chooseReducedMotion(const zb::ConfigFile& file) {
    MotionChoice choice;
    auto it = file.values.find(kReducedMotionConfigKey);
    if (it == file.values.end()) return choice;
    // Only these exact texts count: "true", "01" and an empty value each get the warning and leave
    // reduced unset, which differs from a plain 0.
    if (it->second == "0" || it->second == "1") {
        choice.reduced = it->second == "1";
    } else {
        choice.warnings.push_back(file.path + ":" +
                                  std::to_string(file.lines.at(kReducedMotionConfigKey)) + ": " +
                                  kReducedMotionConfigKey + " is \"" +
                                  zb::log::escaped(it->second) + "\", not 0 or 1; ignored");
    }
    return choice;
}

// Expects a freshly made Options, because the --replay check at the end reads its fields to tell
// what was given. After a failure the fields set so far stay set, the refused value often among
// them, so the caller must not use them. A repeated option overwrites the earlier one.
ParseResult parseOptions(const std::vector<std::string>& args, Options& o) {
    using Setter = std::function<bool(const std::string&)>;
    // Each setter stores its value and returns whether it is acceptable; false becomes the "bad
    // value" error in the loop below. The setters hold references to o, so the table must not
    // outlive this call.
    const std::map<std::string, Setter> withValue = {
        {"--size", [&](const std::string& v) { return parseSize(v, o.width, o.height); }},
        {"--lang",
         [&](const std::string& v) {
             o.lang = v;
             return !v.empty();
         }},
        {"--data-dir",
         [&](const std::string& v) {
             o.dataDir = v;
             return !v.empty();
         }},
        {"--assets",
         [&](const std::string& v) {
             o.assets = v;
             return !v.empty();
         }},
        {"--server",
         [&](const std::string& v) {
             o.server = v;
             return isServerAddress(v);
         }},
        {"--frames",
         [&](const std::string& v) { return parseUnsigned(v, o.frames) && o.frames > 0; }},
        {"--seed",
         [&](const std::string& v) {
             // Parsed into a local so that o.seed stays unset on a bad number; 0 is a valid seed,
             // distinct from none given.
             uint64_t s = 0;
             if (!parseUnsigned(v, s)) return false;
             o.seed = s;
             return true;
         }},
        {"--scene",
         [&](const std::string& v) {
             o.scene = v;
             // "empty" is refused as a starting scene even if the factory knows the name; --until
             // has no such exception.
             return SceneFactory::byName(v).has_value() && v != "empty";
         }},
        {"--until",
         [&](const std::string& v) {
             o.until = v;
             return SceneFactory::byName(v).has_value();
         }},
        {"--screenshot",
         [&](const std::string& v) {
             o.screenshot = v;
             return !v.empty();
         }},
        {"--report",
         [&](const std::string& v) {
             o.report = v;
             return !v.empty();
         }},
        {"--replay",
         [&](const std::string& v) {
             o.replay = v;
             return !v.empty();
         }},
        {"--autoplay-input",
         [&](const std::string& v) {
             o.autoplayInput = v;
             // Set here so that the --replay check sees a bot asked for this way too; its error
             // then names --autoplay.
             o.autoplay = true;
             return v == "mouse" || v == "keys" || v == "pad";
         }},
    };
    const std::map<std::string, bool*> switches = {
        {"--headless", &o.headless}, {"--fixed-step", &o.fixedStep},
        {"--help", &o.help},         {"--version", &o.version},
        {"--autoplay", &o.autoplay}, {"--list-scenes", &o.listScenes},
        {"--bench", &o.bench},       {"--bench-finish", &o.benchFinish},
        {"--verbose", &o.verbose},
    };
    for (size_t i = 0; i < args.size(); ++i) {
        std::string flag = args[i], value;
        bool inlineValue = false;
        // Only arguments starting with "--" are split, and at the first '=', so
        // "--report=a=b.json" gives the value "a=b.json". inlineValue keeps "--lang=", an empty
        // value that is refused, apart from "--lang", which takes the next argument.
        if (auto eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = flag.substr(eq + 1);
            flag = flag.substr(0, eq);
            inlineValue = true;
        }
        // Not in the switches table because the two flags share one optional: unset has to remain
        // distinct from false, and the last flag given wins.
        if (flag == "--fullscreen" || flag == "--windowed") {
            if (inlineValue) return {false, "option " + flag + " takes no value"};
            o.fullscreen = flag == "--fullscreen";
            continue;
        }
        if (auto s = switches.find(flag); s != switches.end()) {
            if (inlineValue) return {false, "option " + flag + " takes no value"};
            *s->second = true;
            continue;
        }
        auto w = withValue.find(flag);
        if (w == withValue.end()) return {false, "unknown option '" + args[i] + "'"};
        if (!inlineValue) {
            if (i + 1 >= args.size()) return {false, "option " + flag + " needs a value"};
            // The next argument is taken whatever it looks like: "--report --bench" names a file
            // "--bench" and does not turn the switch on. Advancing i keeps the loop from reading
            // the value as an option.
            value = args[++i];
        }
        if (!w->second(value)) {
            std::string why = "bad value '" + value + "' for option " + flag;
            if (flag == "--size")
                why += " (W and H from " + std::to_string(kMinWindowSide) + " to " +
                       std::to_string(kMaxWindowSide) + ")";
            return {false, why};
        }
    }
    // Done before the --replay check, so --bench-finish clashes with a replay as well, reported as
    // --bench.
    if (o.benchFinish) o.bench = true;
    // A replay plays the recording's own game: its seed, its language, its scene, no bot.
    if (!o.replay.empty()) {
        // Checked after the loop so that the order of arguments does not matter. With several
        // clashes, the first in this list is the one named.
        const std::pair<const char*, bool> clashes[] = {
            {"--seed", o.seed.has_value()}, {"--autoplay", o.autoplay},
            {"--scene", !o.scene.empty()},  {"--until", !o.until.empty()},
            {"--lang", !o.lang.empty()},    {"--server", !o.server.empty()},
            {"--bench", o.bench},
        };
        for (const auto& [flag, given] : clashes)
            if (given) return {false, std::string("option ") + flag + " cannot be used with --replay"};
    }
    // A default ParseResult means success: ok is true and error is empty.
    return {};
}

}  // namespace zabolin
