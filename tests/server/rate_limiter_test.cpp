// The per-address token bucket on a clock moved by hand.
#include "server/rate_limiter.h"

#include <gtest/gtest.h>

#include "server_fakes.h"

namespace {
using namespace zabolin::server;
using zbservertest::FakeClock;

TEST(RateLimiter, SpendsTheBurstThenEarnsTokensBack) {
    FakeClock clock;
    RateLimiter limiter({3.0, 0.5}, clock);
    const struct {
        double advance;  // seconds before the request
        const char* address;
        int expected;  // 0: admitted; otherwise the Retry-After in seconds
    } steps[] = {
        {0, "a", 0},   {0, "a", 0}, {0, "a", 0},  // the burst
        {0, "a", 2},                              // empty: one token takes 2 s
        {0, "b", 0},                              // another address, its own bucket
        {1, "a", 1},                              // half a token back, a second to go
        {1, "a", 0},   {0, "a", 2},               // a whole token, spent at once
        {0.5, "a", 2},                            // a refused request costs nothing
        {100, "a", 0}, {0, "a", 0}, {0, "a", 0},  // refilled, but no more than the burst
        {0, "a", 2},
    };
    int i = 0;
    for (const auto& s : steps) {
        clock.advance(s.advance);
        EXPECT_EQ(limiter.admit(s.address), s.expected) << "step " << i;
        ++i;
    }
}

TEST(RateLimiter, ForgetsAddressesWhoseBucketIsFullAgain) {
    FakeClock clock;
    RateLimitDef def{2.0, 1.0};
    def.sweepEvery = 60.0;
    RateLimiter limiter(def, clock);
    limiter.admit("a");
    limiter.admit("b");
    limiter.admit("b");
    clock.advance(59.0);
    limiter.admit("c");
    EXPECT_EQ(limiter.trackedAddresses(), 3u);
    clock.advance(1.0);
    limiter.admit("c");  // the sweep drops every full bucket; only the one just used is left
    EXPECT_EQ(limiter.trackedAddresses(), 1u);
}

// The privacy policy promises this bound, wherever the address's last request falls between two
// sweeps, while another address keeps the server busy.
TEST(RateLimiter, AnAddressIsGoneWithinTheTimeItSaysWhileOthersKeepComing) {
    for (const double phase : {0.0, 1.0, 30.5, 59.5}) {
        FakeClock clock;
        RateLimiter limiter({5.0, 0.5}, clock);
        ASSERT_EQ(limiter.forgetsWithin(), 70.0);
        limiter.admit("b");
        clock.advance(phase);
        for (int i = 0; i < 6; ++i) limiter.admit("a");  // empty, and one refused on top
        double quiet = 0;
        for (; quiet < limiter.forgetsWithin() && limiter.trackedAddresses() != 1; quiet += 1) {
            clock.advance(1.0);
            limiter.admit("b");
        }
        EXPECT_EQ(limiter.trackedAddresses(), 1u) << "phase " << phase;
        EXPECT_GE(quiet, 10.0) << "never before its bucket is full; phase " << phase;
    }
}

TEST(RateLimiter, ATableOfTooManyAddressesStartsOver) {
    FakeClock clock;
    RateLimitDef def{1.0, 0.001};
    def.maxAddresses = 3;
    RateLimiter limiter(def, clock);
    for (const char* a : {"a", "b", "c"}) EXPECT_EQ(limiter.admit(a), 0);
    EXPECT_EQ(limiter.admit("a"), 1000);
    EXPECT_EQ(limiter.admit("d"), 0);
    EXPECT_EQ(limiter.trackedAddresses(), 1u);
}

TEST(RateLimiter, ABurstOfZeroTurnsItOff) {
    FakeClock clock;
    RateLimiter limiter({0.0, 1.0}, clock);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(limiter.admit("a"), 0);
    EXPECT_EQ(limiter.trackedAddresses(), 0u);
    EXPECT_EQ(limiter.forgetsWithin(), 0.0);
}

TEST(RateLimiter, RetryAfterIsBounded) {
    FakeClock clock;
    RateLimiter limiter({1.0, 1e-9}, clock);
    limiter.admit("a");
    EXPECT_EQ(limiter.admit("a"), 3600);
}

}  // namespace
