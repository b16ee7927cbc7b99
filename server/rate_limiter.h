// Per-address rate limit in front of every endpoint: a token bucket for each client address,
// refilled at a steady rate, so a game's handful of requests per screen always passes while a
// flood from one address is answered with 429 and a Retry-After. Addresses live only in memory
// and are forgotten soon after their bucket is full again. The clock is injected for tests.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zabolin::server {

class MonotonicClock {
  public:
    virtual ~MonotonicClock() = default;
    // Seconds on a monotonic scale; only differences mean anything.
    virtual double seconds() const = 0;
};

class SteadyClock final : public MonotonicClock {
  public:
    double seconds() const override;
};

struct RateLimitDef {
    double burst = 30.0;           // requests one address may make at once; 0 turns the limit off
    double perSecond = 3.0;        // requests per second it earns back (above 0 when burst is)
    size_t maxAddresses = 100000;  // buckets kept before the table is cleared (memory bound)
    double sweepEvery = 60.0;      // seconds between sweeps of buckets that are full again
};

class RateLimiter {
  public:
    RateLimiter(RateLimitDef def, const MonotonicClock& clock);

    // Takes one token for `address`: 0 when the request may go on, otherwise the whole number
    // of seconds (at least 1) until a token is there again. Safe from several threads.
    int admit(std::string_view address);
    size_t trackedAddresses() const;
    // Seconds after an address's last request by which it has been forgotten, as long as other
    // requests keep the sweeps going; 0 when the limit is off and no address is kept at all.
    // The privacy policy quotes it.
    double forgetsWithin() const;

  private:
    struct Bucket {
        double tokens;
        double at;  // clock reading when `tokens` was last brought up to date
    };
    void sweep(double now);

    RateLimitDef def_;
    const MonotonicClock& clock_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    double lastSweep_;
};

}  // namespace zabolin::server
