/*
 * Tallies answered requests under one mutex and renders the tallies as Prometheus text.
 * countRequest files each request under its endpoint and status, in a latency bucket and in the
 * running sums; text writes them out under the same lock, so a scrape cannot see half of a
 * request. Replay and player figures are not kept here but come with the caller's gauges, already
 * read when the lock is taken.
 */
#include "server/metrics.h"

#include <cstdio>

namespace zabolin::server {
namespace {

constexpr int kRateLimited = 429;
constexpr int kStoreFailed = 500;

// Nine significant digits with no trailing zeros: 0.0005 stays 0.0005 and 1.0 becomes 1.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

void family(std::string& out, const char* name, const char* type, const char* help) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

}  // namespace

void Metrics::countRequest(std::string_view endpoint, int status, double seconds) {
    // Bounds are inclusive: 0.005 s stops at index 3, 0.0051 s at 4, and 3 s passes all twelve
    // bounds to land in the extra last slot.
    size_t bucket = 0;
    while (bucket < kLatencyBounds.size() && seconds > kLatencyBounds[bucket]) ++bucket;
    std::lock_guard lock(mutex_);
    ++requests_[{std::string(endpoint), status}];
    ++latency_[bucket];
    latencySum_ += seconds;
    ++latencyCount_;
    if (status == kRateLimited) ++rateLimited_;
    if (status == kStoreFailed) ++storeErrors_;
}

std::string Metrics::text(const MetricsGauges& gauges) const {
    std::string out;
    std::lock_guard lock(mutex_);
    family(out, "zabolin_requests_total", "counter", "Requests answered, by endpoint and status.");
    // Endpoint labels go in unescaped, so they must hold no quote, backslash or line break.
    for (const auto& [key, count] : requests_)
        out += "zabolin_requests_total{endpoint=\"" + key.first + "\",status=\"" +
               std::to_string(key.second) + "\"} " + std::to_string(count) + "\n";
    family(out, "zabolin_request_duration_seconds", "histogram",
           "Time from a whole request read to its reply written.");
    // Each stored bucket counts its own range alone, while the format wants running totals: 2, 1,
    // 0 print as 2, 3, 3, and +Inf equals the count.
    uint64_t cumulative = 0;
    for (size_t i = 0; i < latency_.size(); ++i) {
        cumulative += latency_[i];
        const std::string le = i < kLatencyBounds.size() ? number(kLatencyBounds[i]) : "+Inf";
        out += "zabolin_request_duration_seconds_bucket{le=\"" + le + "\"} " +
               std::to_string(cumulative) + "\n";
    }
    out += "zabolin_request_duration_seconds_sum " + number(latencySum_) + "\n";
    out += "zabolin_request_duration_seconds_count " + std::to_string(latencyCount_) + "\n";
    family(out, "zabolin_rate_limited_total", "counter", "Requests refused by the rate limit.");
    out += "zabolin_rate_limited_total " + std::to_string(rateLimited_) + "\n";
    family(out, "zabolin_store_errors_total", "counter",
           "Requests the ranking's store failed.");
    out += "zabolin_store_errors_total " + std::to_string(storeErrors_) + "\n";
    family(out, "zabolin_replay_checks_total", "counter", "Replays checked, by verdict.");
    for (const auto& [verdict, count] : gauges.replayChecks)
        out += "zabolin_replay_checks_total{verdict=\"" + verdict + "\"} " +
               std::to_string(count) + "\n";
    family(out, "zabolin_replay_queue_depth", "gauge", "Replays waiting to be checked.");
    out += "zabolin_replay_queue_depth " + std::to_string(gauges.replayQueueDepth) + "\n";
    // Without a value the family has no sample, so a silent store does not read as zero players.
    family(out, "zabolin_players_ranked", "gauge", "Players with a score.");
    if (gauges.playersRanked)
        out += "zabolin_players_ranked " + std::to_string(*gauges.playersRanked) + "\n";
    return out;
}

}  // namespace zabolin::server
