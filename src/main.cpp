// zabolin: the command line turned into a running game.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/build_settings.h"
#include "app/game_app.h"
#include "app/game_recorder.h"
#include "app/layout_assets.h"
#include "app/motion.h"
#include "app/options.h"
#include "app/replay_player.h"
#include "app/report.h"
#include "app/run_watch.h"
#include "app/scene_factory.h"
#include "app/server_requests.h"
#include "engine/audio.h"
#include "engine/audio_mixer.h"
#include "engine/clock.h"
#include "bench/frame/frame_bench.h"
#include "engine/host.h"
#include "engine/host_bridge.h"
#include "engine/http_client.h"
#include "engine/log.h"
#include "engine/virtual_pad.h"
#include "engine/random.h"
#include "engine/settings_store.h"
#include "engine/text_input.h"
#include "engine/window_manager.h"
#include "frontend/logo_scene.h"
#include "frontend/title_scene.h"
#include "game/autoplay.h"
#include "game/game_scene.h"
#include "native/desktop_activity.h"
#include "ranking/ranking.h"
#include "ranking/ranking_chk.h"
#include "replay/replay_codec.h"
#include "replay/replay_folder.h"
#include "result/result_scene.h"
#include "src/version_text.h"
#include "tutorial/tutoreal.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;

// Every screen of this build, by id. Screens not yet in the game are absent, and the scene
// factory falls back to the next screen along the way.
void registerScenes() {
    using zabolin::SceneFactory;
    using zabolin::SceneId;
    SceneFactory::add(SceneId::Logo, [] { return zabolin::LogoScene::createScene(); });
    SceneFactory::add(SceneId::Title, [] { return zabolin::TitleScene::createScene(); });
    SceneFactory::add(SceneId::Tutorial, [] { return zabolin::Tutoreal::createScene(); });
    SceneFactory::add(SceneId::Game, [] { return zabolin::GameScene::createScene(); });
    SceneFactory::add(
        SceneId::Result, [] { return zabolin::ResultScene::createScene(); },
        [] { zabolin::ResultScene::prepare(); });
    SceneFactory::add(SceneId::Ranking, [] { return zabolin::Ranking::createScene(); });
    SceneFactory::add(SceneId::RankingChk, [] { return zabolin::RankingChk::createScene(); });
}

std::string exeDir() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string p(buf, static_cast<size_t>(n));
    return p.substr(0, p.find_last_of('/'));
}

// Beside the program in a build tree, or where `cmake --install` puts them (PREFIX/share/zabolin).
std::string findAssets(const std::string& given) {
    if (!given.empty()) return given;
    for (const std::string& c : {exeDir() + "/assets", exeDir() + "/../share/zabolin",
                                 exeDir() + "/../assets", std::string("build/assets")})
        if (::access((c + "/.").c_str(), R_OK) == 0) return c;
    return exeDir() + "/assets";
}

// The desktop entry's icon: among the built assets, or where an installed game's icons lie
// (PREFIX/share/icons beside PREFIX/share/zabolin). Empty when there is none.
std::string findIcon(const std::string& assetRoot) {
    const std::string file = std::string("/hicolor/128x128/apps/") + zabolin::build::kPackageId +
                             ".png";
    for (const std::string& dir : {assetRoot + "/icons", assetRoot + "/../icons"})
        if (::access((dir + file).c_str(), R_OK) == 0) return dir + file;
    return "";
}

// SIGUSR1 asks a running game for its report and screenshot now (tests that drive the real
// window read them); the loop writes them on its next turn.
volatile std::sig_atomic_t gDumpAsked = 0;
extern "C" void askForDump(int) {
    gDumpAsked = 1;
}

// Enter or Space on a tutorial page turns it, as a tap does.
std::optional<zb::Vec2> tutorialPage(zb::Director& d) {
    zb::Scene* s = d.runningScene();
    if (!s || s->isTransition()) return std::nullopt;
    for (const auto& c : s->children())
        if (auto* pit = dynamic_cast<zabolin::PitLayer*>(c.get()))
            if (const auto p = pit->prompt(); p.kind == zabolin::PitLayer::Prompt::Kind::Tap)
                return p.at;
    return std::nullopt;
}

// A replay this build cannot play: one line on stderr, and its status.
int refuseReplay(const std::string& path, const zabolin::ReplayReadResult& r) {
    using zabolin::ReplayReadStatus;
    const std::string ours = zabolin::build::kVersion;
    if (r.status == ReplayReadStatus::Damaged) {
        std::fprintf(stderr, "zabolin: cannot play the replay %s: %s\n", path.c_str(),
                     r.reason.c_str());
        return zabolin::kReplayExitDamaged;
    }
    if (r.status == ReplayReadStatus::OtherFormat || r.recordedVersion != ours) {
        std::fprintf(stderr,
                     "zabolin: the replay %s was recorded by version %s; this is version %s\n",
                     path.c_str(), r.recordedVersion.c_str(), ours.c_str());
        return zabolin::kReplayExitOtherVersion;
    }
    return 0;
}

// The running game's score, whether or not it has come to its end; nothing without a game.
std::optional<int32_t> runningScore(zb::Director& d) {
    zb::Scene* s = d.runningScene();
    if (!s) return std::nullopt;
    for (const auto& c : s->children())
        if (auto* g = dynamic_cast<zabolin::GameScene*>(c.get())) return g->score;
    return std::nullopt;
}

int fail(int code, const std::string& msg) {
    std::fprintf(stderr, "zabolin: %s\n", msg.c_str());
    if (code == kExitUsage) std::fprintf(stderr, "Try 'zabolin --help' for the options.\n");
    return code;
}

}  // namespace

// The pad's button for a key the bot presses: A for Enter, Start for P, the D-pad for arrows.
static void padButtonFor(zb::VirtualPad& pad, zb::Key k, bool down) {
    constexpr std::pair<zb::Key, zb::PadButton> kButtons[] = {
        {zb::Key::Enter, zb::PadButton::A},   {zb::Key::P, zb::PadButton::Start},
        {zb::Key::Up, zb::PadButton::Up},     {zb::Key::Down, zb::PadButton::Down},
        {zb::Key::Left, zb::PadButton::Left}, {zb::Key::Right, zb::PadButton::Right}};
    for (const auto& [key, button] : kButtons)
        if (key == k) pad.press(button, down);
}

int main(int argc, char** argv) {
    using namespace zabolin;
    // One heap for every thread: the picture decoders and the HTTP worker would each keep a heap
    // of their own whose freed memory is never handed back, some 30 MB over a session.
    mallopt(M_ARENA_MAX, 1);
    registerScenes();
    Options opt;
    const ParseResult parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc), opt);
    if (!parsed.ok) return fail(kExitUsage, parsed.error);
    zb::log::setLevel(opt.verbose ? zb::log::Level::Debug : zb::log::Level::Warn);
    if (opt.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (opt.listScenes) {
        for (const char* name :
             {"logo", "title", "tutorial", "game", "result", "ranking", "rankingchk"})
            if (SceneFactory::has(*SceneFactory::byName(name))) std::printf("%s\n", name);
        return 0;
    }
    if (opt.version) {
        std::fputs(versionText("zabolin", build::kVersion).c_str(), stdout);
        return 0;
    }
    SceneId first = SceneId::Logo;
    if (!opt.scene.empty()) {
        first = *SceneFactory::byName(opt.scene);
        if (!SceneFactory::has(first))
            return fail(kExitUsage, "the " + opt.scene + " scene is not in this build yet");
    }
    // Told before anything starts: a window nobody can see would run until killed.
    if (!opt.headless)
        if (const std::string why = zb::noDisplayReason(); !why.empty())
            return fail(kExitFailure, why);
    // A recording is read whole before anything starts, and played in the language it was
    // recorded in, from the game scene.
    const bool replaying = !opt.replay.empty();
    ReplayReadResult recorded;
    if (replaying) {
        recorded = readReplayFile(opt.replay);
        if (const int refused = refuseReplay(opt.replay, recorded)) return refused;
        first = SceneId::Game;
        opt.lang = recorded.replay.language;
    }
    if (!opt.screenshot.empty() || !opt.report.empty()) std::signal(SIGUSR1, askForDump);
    if (opt.headless) setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string assetRoot = findAssets(opt.assets);
    if (const std::string e = checkLayoutAssets(assetRoot); !e.empty())
        return fail(kExitFailure, e);

    const zb::ConfigFile config = readGameConfig(zb::configFilePath());
    // A replay talks to no server, so it looks for none.
    if (!replaying) {
        const ServerChoice server =
            chooseServer(opt.server, std::getenv(kServerEnvironment), config);
        for (const std::string& w : server.warnings) ZB_LOGW("%s", w.c_str());
        ServerRequests::shared().setBase(server.url);
    }

    zb::DesktopHost host(opt.dataDir, opt.lang);
    std::string error;
    // A replay stores nothing: its settings live in memory.
    if (!replaying && !host.prepareWritableDir(error)) return fail(kExitFailure, error);
    zb::SettingsStore settings;
    if (!settings.open(replaying ? ":memory:" : host.writableDir() + "/settings.db"))
        return fail(kExitFailure, "cannot keep settings in " + host.writableDir());
    // The scenes read the store; the configuration file is where a player sets it.
    const MotionChoice motion = chooseReducedMotion(config);
    for (const std::string& w : motion.warnings) ZB_LOGW("%s", w.c_str());
    if (motion.reduced && reducedMotion(settings) != *motion.reduced)
        settings.setInt(keys::kReducedMotion, *motion.reduced ? 1 : 0);

    // The game reads one clock reading per frame and draws from a random source that each game
    // seeds afresh; a replay gives it the recorded ones instead.
    std::unique_ptr<zb::Clock> clock;
    std::unique_ptr<zb::FrameClock> frameClock;
    std::unique_ptr<ReplayClock> replayClock;
    std::unique_ptr<zb::Random> random;
    std::unique_ptr<zb::SeedableRandom> gameRandom;
    zb::DirectorServices services;
    if (replaying) {
        replayClock = std::make_unique<ReplayClock>(recorded.replay);
        random = std::make_unique<zb::SeededRandom>(recorded.replay.seed);
        services.clock = replayClock.get();
        services.random = random.get();
    } else {
        if (opt.fixedStep)
            clock = std::make_unique<zb::FixedStepClock>();
        else
            clock = std::make_unique<zb::SteadyClock>();
        if (opt.seed)
            random = std::make_unique<zb::SeededRandom>(*opt.seed);
        else
            random = std::make_unique<zb::SystemRandom>();
        frameClock = std::make_unique<zb::FrameClock>(*clock);
        gameRandom = std::make_unique<zb::SeedableRandom>(*random);
        services.clock = frameClock.get();
        services.random = gameRandom.get();
    }
    zb::MixerAudio audio(assetRoot);
    zb::CurlHttp http;

    services.settings = &settings;
    services.host = &host;
    services.audio = &audio;
    services.http = replaying ? nullptr : &http;  // a replay sends nothing anywhere
    services.assetRoot = assetRoot;

    zb::WindowConfig window;
    window.width = opt.width;
    window.height = opt.height;
    if (opt.fullscreen)
        window.fullscreen = *opt.fullscreen ? zb::FullscreenChoice::On : zb::FullscreenChoice::Off;
    window.headless = opt.headless;
    window.appId = build::kPackageId;
    if (!opt.headless) window.iconFile = findIcon(assetRoot);
    if (replaying && !opt.fullscreen) window.fullscreen = zb::FullscreenChoice::Off;

    // The host side of the bridge: addresses, the share dialog and (logged) advertisements.
    installDesktopActivity(zb::HostBridge::shared());
    if (opt.bench) zb::FrameBench::prepareDisplay();
    GameApp app(first);
    app.setEventHook(
        [](const SDL_Event& e) { return zb::TextInputRouter::shared().handleEvent(e); });
    // While a recording plays, the player's own input and the window's comings and goings do
    // not reach the game: only the recorded ones do.
    app.setLiveInputIgnored(replaying);
    // Set up before the first scene is made, which may be the game itself.
    std::unique_ptr<GameRecorder> recorder;
    app.setLaunchHook([&](zb::Director& d) {
        if (replaying) {
            // Laid out at the size it was recorded at; headless, nothing is drawn.
            d.lockVisibleSize(zb::Size{recorded.replay.designWidth, recorded.replay.designHeight});
            d.setDrawing(!opt.headless);
            return;
        }
        recorder = std::make_unique<GameRecorder>(d, *frameClock, *gameRandom,
                                                  host.writableDir() + "/" + kReplayFolderName,
                                                  build::kVersion);
    });
    app.setInterruptionHook([&](bool toBackground, zb::LifecycleCause cause) {
        if (recorder) recorder->interrupted(toBackground, cause);
    });
    if (!app.start(window, services, error)) return fail(kExitFailure, error);
    std::unique_ptr<ReplayPlayer> player;
    if (replaying) {
        player = std::make_unique<ReplayPlayer>(recorded.replay, *replayClock, !opt.fixedStep,
                                                [&] { return runningScore(*app.director()); });
        player->start(*app.director());
    }
    app.keys()->setTapAnywhere(tutorialPage);
    auto writeOutputs = [&] {
        bool ok = true;
        if (!opt.screenshot.empty() && !app.director()->saveScreenshot(opt.screenshot)) ok = false;
        if (!opt.report.empty() && !writeReport(*app.director(), opt.report, &app.keys()->focus()))
            ok = false;
        return ok;
    };
    app.setLoopHook([&] {
        if (!gDumpAsked) return;
        gDumpAsked = 0;
        writeOutputs();
    });
    std::unique_ptr<zb::SeededRandom> botRandom;
    std::unique_ptr<Autoplay> bot;
    std::unique_ptr<zb::VirtualPad> botPad;  // the bot's gamepad, plugged in at its first press
    if (opt.autoplay) {
        botRandom = std::make_unique<zb::SeededRandom>(opt.seed.value_or(1) + 1);
        bot = std::make_unique<Autoplay>(*botRandom);
        if (opt.autoplayInput == "keys")
            bot->playWithKeys([&app](zb::Key k, bool down) {
                const zb::KeyPress press{k, false, false, zb::KeySource::Keyboard};
                if (down)
                    app.keyPressed(press);
                else
                    app.keyReleased(press);
            });
        else if (opt.autoplayInput == "pad")
            bot->playWithKeys([&](zb::Key k, bool down) {
                if (!botPad) botPad = std::make_unique<zb::VirtualPad>(app);
                padButtonFor(*botPad, k, down);
            });
    }
    std::unique_ptr<zb::FrameBench> bench;
    if (opt.bench) {
        zb::FrameBenchConfig config;
        config.finishDrawing = opt.benchFinish;
        // A check of the replays against the frames they copy, for whoever changes them.
        if (const char* every = std::getenv("ZB_BENCH_CHECK")) config.checkEvery = std::atoi(every);
        bench = std::make_unique<zb::FrameBench>(config);
        bench->attach(*app.director());
    }
    constexpr int kUntilFrames = 60;  // one second of the awaited scene is shown
    int untilCountdown = kUntilFrames;
    app.setAfterFrame([&] {
        zb::Director& d = *app.director();
        if (recorder) recorder->afterFrame();  // before the bot's touches of the next frame
        if (player && !player->afterFrame(d)) app.requestQuit();
        RunWatch::shared().afterFrame(d);
        if (bench) bench->afterFrame(d);
        if (bot) bot->tick(d);
        const auto& seen = d.scenesEntered();
        // Requests still out are waited for (the client's own time-outs bound the wait): a
        // score update's reply, and what it sends in turn, finish before the run ends.
        if (!opt.until.empty() && std::find(seen.begin(), seen.end(), opt.until) != seen.end() &&
            --untilCountdown <= 0 && (!d.http() || d.http()->inFlight() == 0))
            app.requestQuit();
    });
    constexpr uint64_t kBenchFrames = 3600;  // one minute of play unless --frames says otherwise
    if (opt.bench && opt.frames == 0) opt.frames = kBenchFrames;
    zb::LoopConfig loop;
    loop.maxFrames = opt.frames;
    loop.pace = !opt.fixedStep && !replaying;  // a replay keeps to the recorded pace itself
    app.run(loop);
    if (bench) {
        std::printf("%s\n", bench->json().c_str());
        bench->detach(*app.director());
    }
    if (player) setActiveReplay(player->summary());

    int status = writeOutputs() ? 0 : kExitFailure;
    if (player)
        std::printf("%s%d\n", kReplayScoreLine, static_cast<int>(activeReplay()->score));
    // The player has been told (once, when it happened); the status says it too.
    if (!settings.saving()) status = kExitFailure;
    botPad.reset();
    recorder.reset();  // it watches the director's touches
    app.shutdown();
    uninstallDesktopActivity(zb::HostBridge::shared());
    settings.close();
    return status;
}
