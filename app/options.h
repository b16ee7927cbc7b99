// The command line of the zabolin program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/host.h"

namespace zabolin {

struct Options {
    int width = 0, height = 0;  // 0: the last run's window size, else the default
    // --fullscreen (true) or --windowed (false), the last one given; unset: as the last run left it
    std::optional<bool> fullscreen;
    std::string lang;     // empty: the environment's language
    std::string dataDir;  // empty: XDG_DATA_HOME/zabolin
    std::string assets;   // empty: next to the program, or the build tree's assets
    std::string server;   // empty: ZABOLIN_SERVER, else the configuration file, else none
    bool headless = false;
    uint64_t frames = 0;  // 0: run until closed
    bool fixedStep = false;
    std::optional<uint64_t> seed;
    std::string scene;  // empty: the logo, as at a normal start
    std::string until;  // quit one second after this scene is first entered
    std::string screenshot;
    std::string report;
    std::string replay;  // a recorded game to play back instead of the game
    bool autoplay = false;
    // How the bot's chains reach the game: "mouse" (the touch path), "keys" or "pad" (the pit's
    // cursor, through the keys or the gamepad's buttons). Implies --autoplay.
    std::string autoplayInput = "mouse";
    bool bench = false;
    bool benchFinish = false;  // --bench, waiting after each present for the pixels
    bool listScenes = false;
    bool verbose = false;  // info and debug lines on stderr too
    bool help = false;
    bool version = false;
};

struct ParseResult {
    bool ok = true;
    std::string error;  // one line naming the bad flag
};

ParseResult parseOptions(const std::vector<std::string>& args, Options& out);
std::string usage();

// An http or https address with something after the scheme.
bool isServerAddress(const std::string& url);

inline constexpr const char* kServerEnvironment = "ZABOLIN_SERVER";
inline constexpr const char* kServerConfigKey = "server";
inline constexpr const char* kReducedMotionConfigKey = "reduced_motion";

// Where the score server comes from: --server, else ZABOLIN_SERVER, else "server=" in the
// configuration file. With none of them the game is offline and says nothing about it.
struct ServerChoice {
    std::string url;                    // empty: offline
    std::string source;                 // "--server", "ZABOLIN_SERVER", the file's path, or ""
    std::vector<std::string> warnings;  // the file's bad lines, a bad address; one line each
};
// The player's configuration file at `path` (which may not exist), read once for every choice
// below; a key the game does not know is named among its warnings.
zb::ConfigFile readGameConfig(const std::string& path);

// `environment` is the variable's value (null or empty: unset). The file's own warnings come
// with the choice only when it came to the file.
ServerChoice chooseServer(const std::string& flag, const char* environment,
                          const zb::ConfigFile& config);

// "reduced_motion=1" (a still screen) or "=0" in the configuration file; unset when the file
// names neither. The file's other bad lines are chooseServer's to tell.
struct MotionChoice {
    std::optional<bool> reduced;
    std::vector<std::string> warnings;  // a value other than 0 or 1, one line
};
MotionChoice chooseReducedMotion(const zb::ConfigFile& config);

}  // namespace zabolin
