// The per-address token bucket kept in Redis, so that every server instance behind a load
// balancer draws on the same bucket for one address. One Lua script per request takes the token.
//
// The address itself is never stored: a bucket is named by the SHA-1 of the address behind a
// random secret that Redis keeps for an hour (then the next request sets a new one). The script
// writes with replication off, so buckets and secret are not logged to the append-only file nor
// sent to replicas; only a rewrite of that file copies the ones alive at that moment (and the
// next rewrite drops them). A bucket expires once it would be full again, which is when it
// behaves like a new one.
//   {zabolin:rate}:salt      the secret
//   {zabolin:rate}:<sha1>    hash tokens, at (milliseconds on the servers' shared clock)
// When Redis cannot be asked, requests are let through: the store behind them fails anyway.
#pragma once

#include "server/id_source.h"
#include "server/rate_limiter.h"
#include "server/redis_link.h"

namespace zabolin::server {

class RedisRateLimiter final : public AddressLimiter {
  public:
    inline static const char kSaltKey[] = "{zabolin:rate}:salt";

    // `clock` must read the same on every instance (EpochClock); `random` gives the secrets.
    RedisRateLimiter(RedisLink& link, RateLimitDef def, const MonotonicClock& clock,
                     IdSource& random);

    int admit(std::string_view address) override;
    double forgetsWithin() const override;
    bool shared() const override { return true; }

  private:
    RedisLink& link_;
    RateLimitDef def_;
    const MonotonicClock& clock_;
    IdSource& random_;
    const RedisScript* take_;
    std::mutex randomMutex_;
};

}  // namespace zabolin::server
