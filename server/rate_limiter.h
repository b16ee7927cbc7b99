// Per-address rate limit in front of every endpoint: a token bucket for each client address,
// refilled at a steady rate, so a game's handful of requests per screen always passes while a
// flood from one address is answered with 429 and a Retry-After. Addresses live only in memory
// and are forgotten soon after their bucket is full again. The clock is injected for tests.
// RateLimiter keeps the buckets in this process; RedisRateLimiter (redis_rate_limiter.h) keeps
// them in the Redis that several server instances share, so the limit holds across them all.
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

// Seconds since 1970 by the system clock: the scale that servers on different machines share
// (kept in step by NTP), for a limit they keep together. It may step back a little; the shared
// limit never lets a bucket's time run backwards.
class EpochClock final : public MonotonicClock {
  public:
    double seconds() const override;
};

struct RateLimitDef {
    double burst = 30.0;           // requests one address may make at once; 0 turns the limit off
    double perSecond = 3.0;        // requests per second it earns back (above 0 when burst is)
    size_t maxAddresses = 100000;  // buckets kept before the table is cleared (memory bound)
    double sweepEvery = 60.0;      // seconds between sweeps of buckets that are full again
};

// What the endpoints ask before every request.
class AddressLimiter {
  public:
    virtual ~AddressLimiter() = default;
    // Takes one token for `address`: 0 when the request may go on, otherwise the whole number
    // of seconds (at least 1) until a token is there again. Safe from several threads.
    virtual int admit(std::string_view address) = 0;
    // Seconds after an address's last request by which it has been forgotten; 0 when the limit
    // is off and no address is kept at all. The privacy policy quotes it.
    virtual double forgetsWithin() const = 0;
    // True when the buckets live in a store shared by several servers, which holds a keyed
    // digest of each address instead of the address (the policy says so).
    virtual bool shared() const { return false; }
};

// The Retry-After for a bucket holding `tokens` (below 1) that earns `perSecond` back.
int secondsUntilToken(double tokens, double perSecond);

// The buckets in this process's memory: the limit of a server that runs alone.
class RateLimiter final : public AddressLimiter {
  public:
    RateLimiter(RateLimitDef def, const MonotonicClock& clock);

    int admit(std::string_view address) override;
    size_t trackedAddresses() const;
    // As long as other requests keep the sweeps going.
    double forgetsWithin() const override;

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
