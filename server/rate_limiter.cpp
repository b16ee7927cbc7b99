#include "server/rate_limiter.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zabolin::server {

double SteadyClock::seconds() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double EpochClock::seconds() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

int secondsUntilToken(double tokens, double perSecond) {
    constexpr double kLongestWait = 3600.0;  // seconds; a Retry-After beyond that helps nobody
    const double wait = std::min(kLongestWait, (1.0 - tokens) / perSecond);
    return std::max(1, static_cast<int>(std::ceil(wait)));
}

RateLimiter::RateLimiter(RateLimitDef def, const MonotonicClock& clock)
    : def_(def), clock_(clock), lastSweep_(clock.seconds()) {}

int RateLimiter::admit(std::string_view address) {
    if (def_.burst <= 0.0) return 0;
    const double now = clock_.seconds();
    std::lock_guard lock(mutex_);
    if (now - lastSweep_ >= def_.sweepEvery) sweep(now);

    auto it = buckets_.find(std::string(address));
    if (it == buckets_.end()) {
        // A flood of fresh addresses must not grow the table without end; per-address limits
        // cannot stop that many senders anyway, so starting over costs nothing worth keeping.
        if (buckets_.size() >= def_.maxAddresses) buckets_.clear();
        it = buckets_.emplace(std::string(address), Bucket{def_.burst, now}).first;
    }
    Bucket& b = it->second;
    b.tokens = std::min(def_.burst, b.tokens + std::max(0.0, now - b.at) * def_.perSecond);
    b.at = now;
    if (b.tokens >= 1.0) {
        b.tokens -= 1.0;
        return 0;
    }
    return secondsUntilToken(b.tokens, def_.perSecond);
}

size_t RateLimiter::trackedAddresses() const {
    std::lock_guard lock(mutex_);
    return buckets_.size();
}

double RateLimiter::forgetsWithin() const {
    if (def_.burst <= 0.0) return 0.0;
    // Full again from empty, then dropped at the next sweep.
    return def_.burst / def_.perSecond + def_.sweepEvery;
}

// A bucket that has filled up again behaves exactly like a new one: drop it.
void RateLimiter::sweep(double now) {
    lastSweep_ = now;
    std::erase_if(buckets_, [&](const auto& entry) {
        const Bucket& b = entry.second;
        return b.tokens + (now - b.at) * def_.perSecond >= def_.burst;
    });
}

}  // namespace zabolin::server
