// zabolin-server's command line. Bad flags end the program with one line naming the flag and
// status 2, like the game's own.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/client_address.h"
#include "server/rate_limiter.h"
#include "server/redis_link.h"
#include "server/score_store.h"

namespace zabolin::server {

inline constexpr char kDefaultHost[] = "127.0.0.1";
inline constexpr int kDefaultPort = 8642;

struct ServerOptions {
    std::string host = kDefaultHost;  // as given; "[::1]" is kept without its brackets
    int port = kDefaultPort;          // 0: any free port, printed at start
    std::string db = "zabolin-server.db";
    std::optional<RedisAddress> store;  // set: the ranking and the rate limit live in this Redis
    int redisReplicas = 0;    // a write answers "success" once this many replicas have it
    int redisWaitMs = 500;    // how long it waits for them
    std::string banner;                     // PNG file; empty: the drawn one
    std::optional<std::string> bannerLink;  // unset: our own home page
    std::string shareIos = "NON";
    std::optional<std::string> shareAndroid;  // unset: our own home page
    std::string publicUrl;                    // empty: from each request's Host
    std::string contact;                      // shown on the policy page; empty: "the operator"
    RateLimitDef rateLimit;
    std::string adminSocket;  // empty: beside the database (see adminSocketPath)
    std::string replayer;  // the game's program that re-plays replays; empty: the one beside us
    PublicBests publicBests = PublicBests::All;  // on the public page
    unsigned replayWorkers = 0;  // replays checked at once; 0: the cores, at most 8
    std::vector<Cidr> trustedProxies;  // peers whose X-Forwarded-For / Forwarded is believed
    std::optional<std::pair<std::string, int>> metricsListen;  // set: /healthz, /metrics there
    size_t maxConnections = 10000;
    size_t maxPerAddress = 256;
    bool help = false;
    bool version = false;
};

struct ParsedOptions {
    std::optional<ServerOptions> options;  // unset when `error` says why
    std::string error;
};

ParsedOptions parseServerOptions(const std::vector<std::string>& args);
const char* serverUsage();

}  // namespace zabolin::server
