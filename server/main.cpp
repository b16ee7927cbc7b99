// zabolin-server: the game's score server. Reads the command line, opens the ranking (a SQLite
// file, or a Redis shared with other instances), serves until SIGINT or SIGTERM, then closes the
// database cleanly.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "protocol/protocol.h"
#include "server/admin_socket.h"
#include "server/banner_picture.h"
#include "server/endpoints.h"
#include "server/http_front.h"
#include "server/id_source.h"
#include "server/metrics.h"
#include "server/rate_limiter.h"
#include "server/redis_link.h"
#include "server/redis_rate_limiter.h"
#include "server/redis_score_store.h"
#include "server/replay_verifier.h"
#include "server/sandbox_isolation.h"
#include "server/server_log.h"
#include "server/server_options.h"
#include "server/sqlite_score_store.h"
#include "src/version_text.h"

namespace {

using namespace zabolin::server;

std::string urlHost(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

std::filesystem::path ownDirectory() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

// The game's program that re-plays replays: the one given, else the one beside this program;
// empty when there is none to run.
std::string replayerOf(const ServerOptions& o) {
    if (o.replayer == "none") return {};
    const std::string program =
        o.replayer.empty() ? (ownDirectory() / "zabolin").string() : o.replayer;
    if (::access(program.c_str(), X_OK) == 0) return program;
    logLine(LogLevel::Warn, "no game program at " + program +
                                " to re-play replays with: replays are not taken (see --replayer)");
    return {};
}

// The first of these files beside this program that is there; empty when none is.
std::string besideUs(const std::vector<std::filesystem::path>& relative) {
    std::error_code ec;
    const std::filesystem::path dir = ownDirectory();
    if (dir.empty()) return {};
    for (const auto& candidate : relative)
        if (std::filesystem::is_regular_file(dir / candidate, ec))
            return (dir / candidate).string();
    return {};
}

// The banner built with the game's assets (build/assets or, installed, share/zabolin).
std::string builtBanner() {
    return besideUs({"assets/server/banner.png", "../share/zabolin/server/banner.png"});
}

// The game's icon for the pages, from the build's assets or the desktop's icon folder; empty
// (the pages go without) when neither has it or it does not look like an SVG.
std::string builtLogo() {
    constexpr size_t kMaxLogoBytes = 64 * 1024;
    const std::string icon = std::string("icons/hicolor/scalable/apps/") + ZB_PACKAGE_ID + ".svg";
    const std::string path = besideUs({"assets/" + icon, "../share/" + icon});
    std::ifstream in(path, std::ios::binary);
    std::string svg(kMaxLogoBytes + 1, '\0');
    in.read(svg.data(), static_cast<std::streamsize>(svg.size()));
    svg.resize(static_cast<size_t>(in.gcount()));
    if (svg.size() > kMaxLogoBytes || svg.find("<svg") == std::string::npos) return {};
    return svg;
}

// A Redis that would lose accepted scores when it stops is worth a line at start; one that will
// not show its settings (a managed service) is taken as it is.
void warnIfForgetful(RedisLink& redis) {
    auto setting = [&](const char* name) -> std::string {
        const auto v = redis.command({"CONFIG", "GET", name});
        return v && v->items.size() == 2 ? v->items[1].text : std::string();
    };
    const std::string aof = setting("appendonly"), fsync = setting("appendfsync");
    const std::string eviction = setting("maxmemory-policy");
    const std::string url = redis.address().url();
    if (eviction.rfind("allkeys", 0) == 0)
        logLine(LogLevel::Warn, url + " evicts any key when its memory is full (maxmemory-policy " +
                                    eviction + "): players can vanish from the ranking");
    if (aof == "no")
        logLine(LogLevel::Warn, url + " keeps no append-only file: scores accepted since its last "
                                      "snapshot are lost when it stops");
    else if (aof == "yes" && !fsync.empty() && fsync != "always")
        logLine(LogLevel::Warn, url + " syncs its append-only file " + fsync +
                                    ", not always: a crash of it can lose the scores accepted "
                                    "just before");
}

int fail(const std::string& why, int status) {
    logLine(LogLevel::Error, why);
    return status;
}

// Each connection is an open file: the soft limit goes up to the hard one, and the caps come down
// to what is left of it beside the store's and the replay checks' own files.
FrontLimits frontLimits(const ServerOptions& o) {
    constexpr size_t kOtherFiles = 64;
    FrontLimits limits;
    limits.maxConnections = o.maxConnections;
    limits.maxPerAddress = o.maxPerAddress;
    const size_t files = raiseOpenFileLimit();
    if (files < limits.maxConnections + kOtherFiles) {
        limits.maxConnections = files > 2 * kOtherFiles ? files - kOtherFiles : kOtherFiles;
        logLine(LogLevel::Warn, "the hard limit on open files (" + std::to_string(files) +
                                    ") allows " + std::to_string(limits.maxConnections) +
                                    " connections at most; raise it (ulimit -Hn, LimitNOFILE=) "
                                    "for more");
    }
    return limits;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "admin")
        return adminCommand(std::vector<std::string>(argv + 2, argv + argc));
    const ParsedOptions parsed =
        parseServerOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        // A mistake on the command line, not an event of a running server: the usual form.
        std::fprintf(stderr, "zabolin-server: %s (see --help)\n", parsed.error.c_str());
        return 2;
    }
    const ServerOptions& o = *parsed.options;
    if (o.help) {
        std::fputs(serverUsage(), stdout);
        return 0;
    }
    if (o.version) {
        std::fputs(zabolin::versionText("zabolin-server", ZB_VERSION).c_str(), stdout);
        return 0;
    }

    // Before any thread starts: every thread inherits the blocked stop signals.
    blockStopSignals();

    Site site;
    site.publicUrl = o.publicUrl;
    site.shareIos = o.shareIos;
    site.shareAndroid = o.shareAndroid;
    site.bannerLink = o.bannerLink;
    site.contact = o.contact;
    site.publicBests = o.publicBests;
    // The picture given, else the one built with the game's assets, else one drawn here.
    const std::string bannerFile = o.banner.empty() ? builtBanner() : o.banner;
    if (bannerFile.empty()) {
        site.bannerPng = drawBannerPicture();
    } else {
        std::string why;
        auto png = loadBannerPicture(bannerFile, why);
        if (!png) return fail(why, 1);
        site.bannerPng = std::move(*png);
    }

    site.logoSvg = builtLogo();

    SystemIdSource ids;
    SteadyClock steadyClock;
    EpochClock sharedClock;
    std::string why;
    std::unique_ptr<RedisLink> redis;
    std::unique_ptr<ScoreStore> store;
    std::unique_ptr<AddressLimiter> limiter;
    if (o.store) {
        RedisLink::Limits limits;
        limits.replicas = o.redisReplicas;
        limits.waitMs = o.redisWaitMs;
        redis = std::make_unique<RedisLink>(*o.store, limits);
        store = RedisScoreStore::open(*redis, zabolin::protocol::kRankingAppId, ids, why);
        if (!store) return fail("cannot open the ranking at " + o.store->url() + ": " + why, 1);
        warnIfForgetful(*redis);
        limiter = std::make_unique<RedisRateLimiter>(*redis, o.rateLimit, sharedClock, ids);
    } else {
        store = SqliteScoreStore::open(o.db, ids, why);
        if (!store) return fail("cannot open the ranking " + o.db + ": " + why, 1);
        limiter = std::make_unique<RateLimiter>(o.rateLimit, steadyClock);
    }
    // Before the replay checker's threads start: the socket is made under a narrowed umask.
    auto admin = std::make_unique<AdminSocket>(*store);
    {
        const std::string socketPath = adminSocketPath(o.db, o.store, o.adminSocket);
        bool taken = false;
        if (!admin->open(socketPath, why, taken)) {
            if (!taken) return fail(why, 1);
            logLine(LogLevel::Warn, why + ": the admin commands go there");
        }
    }
    std::unique_ptr<ReplayVerifier> verifier;
    ReplayCheckDef checks;
    checks.replayer = replayerOf(o);
    if (o.replayWorkers > 0) checks.workers = o.replayWorkers;
    if (!checks.replayer.empty()) {
        verifier = std::make_unique<ReplayVerifier>(*store, checks);
        logLine(LogLevel::Info, "replay checks: " + std::to_string(verifier->workers()) +
                                    " at a time, walled up by " +
                                    describeIsolation(isolationInForce()));
    }
    Endpoints endpoints(*store, *limiter, site, verifier.get());
    Metrics metrics;
    Monitoring monitoring{&metrics, [&] { return store->playerCount().has_value(); }, [&] {
                              MetricsGauges g;
                              g.playersRanked = store->playerCount();
                              for (const ReplayOutcome v : kReplayOutcomes)
                                  g.replayChecks.emplace_back(outcomeName(v),
                                                              verifier ? verifier->checked(v) : 0);
                              g.replayQueueDepth = verifier ? verifier->queued() : 0;
                              return g;
                          }};
    HttpFront front(endpoints, frontLimits(o), std::move(monitoring),
                    TrustedProxies(o.trustedProxies));
    auto listen = [&](const std::string& host, int asked, bool main) -> std::optional<std::string> {
        const int port = main ? front.bind(host, asked) : front.bindMonitoring(host, asked);
        if (port < 0) return std::nullopt;
        return "http://" + urlHost(host) + ":" + std::to_string(port) + "/";
    };
    const auto listenUrl = listen(o.host, o.port, true);
    if (!listenUrl)
        return fail("cannot listen on " + urlHost(o.host) + ":" + std::to_string(o.port), 1);
    std::optional<std::string> metricsUrl;
    if (o.metricsListen) {
        const auto& [host, asked] = *o.metricsListen;
        metricsUrl = listen(host, asked, false);
        if (!metricsUrl)
            return fail("cannot listen on " + urlHost(host) + ":" + std::to_string(asked), 1);
    }
    endpoints.listeningAt(*listenUrl);
    std::printf("listening on %s\n", listenUrl->c_str());
    if (metricsUrl) std::printf("metrics on %s\n", metricsUrl->c_str());
    std::fflush(stdout);
    logLine(LogLevel::Info, std::string("started ") + ZB_VERSION);

    const bool served = serveUntilStopSignal(front);
    verifier.reset();  // before the store it marks: the check under way is ended
    admin.reset();
    store.reset();
    logLine(LogLevel::Info, "stopped");
    return served ? 0 : 1;
}
