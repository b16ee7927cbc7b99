// zb_constant_score_server: the score server bench's baseline. It is zabolin-server's own HTTP
// front (server/http_front.cpp, compiled in unchanged: same I/O thread and worker pool,
// keep-alive, deadlines, caps, size limits, headers, log line and metrics) in front of an Endpoints
// that answers every request with a reply made once at start: a score update gets
// "success,<id>", a ranking list a hundred-row ranking of the size the real one sends. So beside
// zabolin-server, the only work that differs is ours: the query, the rate limit and the store.
// It listens on a free port of 127.0.0.1, prints "listening on URL" and stops on SIGINT or SIGTERM.
#include <cstdio>
#include <string>
#include <vector>

#include "protocol/protocol.h"
#include "server/endpoints.h"
#include "server/http_front.h"

namespace zabolin::server {
namespace {

namespace proto = zabolin::protocol;

constexpr int32_t kAnsweredId = 1234567;
constexpr int kRankedPlayers = 100000;  // as many as the bench's filled ranking
constexpr int32_t kTopScore = 99999;

// Never asked: the constant endpoints read nothing.
class NoStore final : public ScoreStore {
  public:
    std::optional<PlayerId> submitScore(PlayerId, int32_t) override { return std::nullopt; }
    std::optional<PlayerId> rename(PlayerId, const std::string&) override { return std::nullopt; }
    std::optional<RankingPage> rankingFor(PlayerId, size_t) override { return std::nullopt; }
    std::optional<int64_t> playerCount() override { return std::nullopt; }
    std::optional<bool> markReplay(PlayerId, int32_t, ReplayMark) override { return std::nullopt; }
    std::optional<RankingPage> publicRanking(size_t, PublicBests) override { return std::nullopt; }
};

Reply plain(int status, std::string body) {
    return textReply(status, std::move(body));
}

std::string playerName(int id) {
    char text[16];
    std::snprintf(text, sizeof text, "p%07d", id);
    return text;
}

// Shaped like the reply to a player in the middle of a ranking of kRankedPlayers.
std::string rankingBody() {
    proto::RankingHeader header{std::to_string(kRankedPlayers), playerName(kRankedPlayers / 2),
                                std::to_string(kRankedPlayers / 2), "50000", proto::kScoreUnit};
    std::vector<proto::RankingRow> rows;
    for (int i = 1; i <= int(kRankingRows); ++i)
        rows.push_back({std::to_string(i), playerName(i * 37), std::to_string(kTopScore - i * 9),
                        proto::kScoreUnit});
    return proto::formatRanking(header, rows);
}

}  // namespace

Endpoints::Endpoints(ScoreStore& store, AddressLimiter& limiter, Site site,
                     ReplayVerifier* verifier)
    : store_(store), limiter_(limiter), site_(std::move(site)), verifier_(verifier) {}

Reply Endpoints::serve(const Request& request) {
    static const Reply update = plain(200, proto::formatScoreUpdateSuccess(kAnsweredId));
    static const Reply ranking = plain(200, rankingBody());
    static const Reply missing = plain(404, proto::formatError());
    static const std::string updatePath = std::string("/") + proto::kScoreUpdatePath;
    static const std::string rankingPath = std::string("/") + proto::kRankingListPath;
    if (request.path == updatePath) return update;
    if (request.path == rankingPath) return ranking;
    return missing;
}

}  // namespace zabolin::server

int main(int argc, char**) {
    using namespace zabolin::server;
    if (argc != 1) {
        std::fputs("usage: zb_constant_score_server (no options)\n", stderr);
        return 2;
    }
    blockStopSignals();

    NoStore store;
    SteadyClock clock;
    RateLimiter limiter(RateLimitDef{.burst = 0.0}, clock);
    Endpoints endpoints(store, limiter, Site{});
    Metrics metrics;
    // As zabolin-server is run by the bench: room for its crowd of slow clients from a handful
    // of addresses.
    FrontLimits limits;
    limits.maxPerAddress = limits.maxConnections;
    raiseOpenFileLimit();
    HttpFront front(endpoints, limits, Monitoring{&metrics, {}, {}});
    const int port = front.bind("127.0.0.1", 0);
    if (port < 0) {
        std::fputs("zb_constant_score_server: cannot listen\n", stderr);
        return 1;
    }
    std::printf("listening on http://127.0.0.1:%d/\n", port);
    std::fflush(stdout);

    const bool served = serveUntilStopSignal(front);
    return served ? 0 : 1;
}
