// What the server counts for its operator, shown at /metrics in the Prometheus text format
// (version 0.0.4): requests by endpoint and status, their latency, refusals by the rate limit,
// store failures, replay checks by verdict, and two gauges read at each scrape. Counts only:
// never an address, id, name or score. Safe from every thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zabolin::server {

// Read afresh at each scrape.
struct MetricsGauges {
    std::optional<int64_t> playersRanked;  // none: the store did not answer
    size_t replayQueueDepth = 0;
    std::vector<std::pair<std::string, uint64_t>> replayChecks;  // verdict, checks so far
};

class Metrics {
  public:
    // Upper bounds of the latency histogram's buckets, in seconds.
    static constexpr std::array<double, 12> kLatencyBounds = {
        0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1.0, 2.5};

    // `endpoint` is one of a fixed few labels (the front maps paths to them), so the number of
    // series stays bounded whatever clients ask for. The endpoints answer 500 only when the store
    // failed them: those count as store errors too.
    void countRequest(std::string_view endpoint, int status, double seconds);
    std::string text(const MetricsGauges& gauges) const;

  private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int>, uint64_t> requests_;
    std::array<uint64_t, kLatencyBounds.size() + 1> latency_{};  // the last one: beyond them all
    double latencySum_ = 0;
    uint64_t latencyCount_ = 0;
    uint64_t rateLimited_ = 0;
    uint64_t storeErrors_ = 0;
};

}  // namespace zabolin::server
