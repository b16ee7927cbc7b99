/*
 * Decides whether a request from an address may proceed, and if not, how long it should wait. Each
 * admit call sends the address, a candidate secret, the time and the limits to one script, which
 * refills the bucket, takes a token and stores the result in a single step. The C++ side holds no
 * bucket state, only the lock around the shared random source.
 */
#include "server/redis_rate_limiter.h"
#include "server/server_log.h"

#include <cmath>
#include <cstdio>

namespace zabolin::server {
namespace {

// Set only when the secret is created, so use does not prolong it; a new secret renames every
// bucket, and each address starts full again.
constexpr long long kSaltLifeMs = 60LL * 60 * 1000;

// KEYS salt; ARGV address, a fresh secret, now (ms), burst, per second, secret's life (ms).
// Replies 1 and the tokens left when admitted, else 0 and the tokens there are.
constexpr char kTake[] = R"lua(
redis.set_repl(redis.REPL_NONE)
local salt = redis.call('GET', KEYS[1])
if not salt then
  salt = ARGV[2]
  redis.call('SET', KEYS[1], salt, 'PX', ARGV[6])
end
-- The bucket beside the secret, in the same slot: the salt key's name without "salt".
local key = string.sub(KEYS[1], 1, -5) .. redis.sha1hex(salt .. ARGV[1])
local now, burst, rate = tonumber(ARGV[3]), tonumber(ARGV[4]), tonumber(ARGV[5])
local held = redis.call('HMGET', key, 'tokens', 'at')
local tokens, at = burst, now
if held[1] then
  tokens, at = tonumber(held[1]), tonumber(held[2])
  if now > at then
    tokens = math.min(burst, tokens + (now - at) / 1000 * rate)
    at = now
  end
end
local admitted = 0
if tokens >= 1 then
  tokens = tokens - 1
  admitted = 1
end
redis.call('HSET', key, 'tokens', string.format('%.17g', tokens), 'at', string.format('%d', at))
redis.call('PEXPIRE', key, math.max(1, math.ceil((burst - tokens) / rate * 1000)))
return {admitted, string.format('%.17g', tokens)}
)lua";

std::string hex(uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

}  // namespace

RedisRateLimiter::RedisRateLimiter(RedisLink& link, RateLimitDef def, const MonotonicClock& clock,
                                   IdSource& random)
    : link_(link), def_(def), clock_(clock), random_(random), take_(link.add(kTake)) {}

int RedisRateLimiter::admit(std::string_view address) {
    // A burst of zero or less turns the limit off, without asking Redis.
    if (def_.burst <= 0.0) return 0;
    std::string salt;
    {
        std::lock_guard lock(randomMutex_);
        // Four draws make 32 hex digits; the script ignores them while a secret exists.
        for (int i = 0; i < 4; ++i) salt += hex(random_.next32());
    }
    char now[32], burst[32], perSecond[32];
    // Whole milliseconds, as the script stores the time with %d: 12.3456 s is sent as 12345.
    std::snprintf(now, sizeof now, "%.0f", std::floor(clock_.seconds() * 1000.0));
    std::snprintf(burst, sizeof burst, "%.17g", def_.burst);
    std::snprintf(perSecond, sizeof perSecond, "%.17g", def_.perSecond);
    const auto reply =
        link_.run(*take_, {kSaltKey},
                  {std::string(address), salt, now, burst, perSecond, std::to_string(kSaltLifeMs)});
    if (!reply || reply->kind != RedisValue::Kind::Array || reply->items.size() != 2 ||
        !reply->items[0].number()) {
        logLine(LogLevel::Error, "rate limit: " + link_.explain(reply));
        return 0;
    }
    if (*reply->items[0].number() == 1) return 0;
    // The tokens come as text because Redis cuts Lua numbers in replies to integers: 0.25 would
    // arrive as 0.
    return secondsUntilToken(std::strtod(reply->items[1].text.c_str(), nullptr), def_.perSecond);
}

double RedisRateLimiter::forgetsWithin() const {
    if (def_.burst <= 0.0) return 0.0;
    // The time an empty bucket takes to fill: burst 10 at 0.5 per second gives 20 s.
    return def_.burst / def_.perSecond;
}

}  // namespace zabolin::server
