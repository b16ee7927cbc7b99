// The rate limit shared through Redis, against a real redis-server the test starts, on a clock
// moved by hand: two instances spend one bucket per address, and the address is neither a key
// nor anywhere in Redis's files.
#include "server/redis_rate_limiter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "redis_process.h"
#include "server/portal_pages.h"
#include "server_fakes.h"

namespace {
using namespace zabolin::server;
using zbservertest::FakeClock;
using zbservertest::RedisProcess;
using zbservertest::ScriptedIds;

constexpr char kAddress[] = "198.51.100.7";

class RedisRateLimiterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        redis_ = RedisProcess::start();
        if (!redis_) GTEST_SKIP() << zbservertest::kNoRedis;
        linkA_ = std::make_unique<RedisLink>(redis_->address());
        linkB_ = std::make_unique<RedisLink>(redis_->address());
        a_ = std::make_unique<RedisRateLimiter>(*linkA_, def_, clock_, random_);
        b_ = std::make_unique<RedisRateLimiter>(*linkB_, def_, clock_, random_);
    }
    // Every file Redis has written, end to end.
    std::string redisFiles() const {
        std::string all;
        for (const auto& f : std::filesystem::recursive_directory_iterator(redis_->dir())) {
            if (!f.is_regular_file() || f.path().filename() == "redis.log") continue;
            std::stringstream bytes;
            bytes << std::ifstream(f.path(), std::ios::binary).rdbuf();
            all += bytes.str();
        }
        return all;
    }

    RateLimitDef def_{3.0, 0.5};
    FakeClock clock_;
    ScriptedIds random_;
    std::unique_ptr<RedisProcess> redis_;
    std::unique_ptr<RedisLink> linkA_, linkB_;
    std::unique_ptr<RedisRateLimiter> a_, b_;
};

TEST_F(RedisRateLimiterTest, InstancesSpendOneBucketPerAddress) {
    const struct {
        double advance;
        bool first;  // which instance takes the request
        const char* address;
        int expected;  // 0: admitted; otherwise the Retry-After in seconds
    } steps[] = {
        {0, true, "a", 0},    {0, false, "a", 0}, {0, true, "a", 0},  // one burst across both
        {0, false, "a", 2},   {0, true, "b", 0},                      // another address
        {1, true, "a", 1},    {1, false, "a", 0}, {0, true, "a", 2},  // earned back on either
        {100, false, "a", 0}, {0, true, "a", 0},  {0, false, "a", 0}, {0, true, "a", 2},
    };
    int i = 0;
    for (const auto& s : steps) {
        clock_.advance(s.advance);
        EXPECT_EQ((s.first ? *a_ : *b_).admit(s.address), s.expected) << "step " << i;
        ++i;
    }
}

// The clocks of two machines are never quite one: a request stamped a little earlier than the
// last one neither earns tokens nor loses them.
TEST_F(RedisRateLimiterTest, AClockBehindTheOtherEarnsNothing) {
    FakeClock behind;
    RedisRateLimiter late(*linkB_, def_, behind, random_);
    behind.advance(-2.0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(a_->admit(kAddress), 0);
    EXPECT_EQ(late.admit(kAddress), 2);
    clock_.advance(2.0);
    EXPECT_EQ(a_->admit(kAddress), 0) << "the bucket's own time went on from the later stamp";
}

TEST_F(RedisRateLimiterTest, TheAddressIsNoKeyAndInNoFile) {
    redis_->command({"SET", "marker-written", "seen"});  // shows that the file check can see
    for (int i = 0; i < 5; ++i) a_->admit(kAddress);
    const std::string keys =
        redis_->command({"EVAL", "return table.concat(redis.call('KEYS', '*'), ' ')", "0"});
    EXPECT_EQ(keys.find(kAddress), std::string::npos) << keys;
    EXPECT_NE(keys.find("{zabolin:rate}:"), std::string::npos) << keys;

    const std::string files = redisFiles();
    EXPECT_NE(files.find("marker-written"), std::string::npos);
    EXPECT_EQ(files.find(kAddress), std::string::npos);
    EXPECT_EQ(files.find("zabolin:rate"), std::string::npos) << "no bucket in the file's log";

    // The secret lasts an hour; a new one makes every bucket new.
    const long long saltLife = std::stoll(redis_->command({"PTTL", RedisRateLimiter::kSaltKey}));
    EXPECT_GT(saltLife, 0);
    EXPECT_LE(saltLife, 3600 * 1000);
    ASSERT_NE(a_->admit(kAddress), 0);
    redis_->command({"DEL", RedisRateLimiter::kSaltKey});
    EXPECT_EQ(a_->admit(kAddress), 0);
}

TEST_F(RedisRateLimiterTest, ABucketIsGoneOnceItWouldBeFullAgain) {
    a_->admit(kAddress);
    a_->admit(kAddress);
    const std::string bucket =
        redis_->command({"EVAL",
                         "for _, k in ipairs(redis.call('KEYS', '{zabolin:rate}:*')) do "
                         "if not k:find('salt$') then return k end end return ''",
                         "0"});
    ASSERT_FALSE(bucket.empty());
    const long long ttl = std::stoll(redis_->command({"PTTL", bucket}));
    EXPECT_GT(ttl, 3000) << "two tokens at half a token a second: four seconds";
    EXPECT_LE(ttl, 4000);
    EXPECT_EQ(a_->forgetsWithin(), 6.0);
    const std::string policy = policyPage("", a_->forgetsWithin(), a_->shared());
    EXPECT_NE(policy.find("never given the address itself"), std::string::npos);
    EXPECT_NE(policy.find("the digest too is gone within 1 minute of the last request"),
              std::string::npos);
    EXPECT_NE(policy.find("1時間ごとに取り替える秘密の値"), std::string::npos);
}

TEST_F(RedisRateLimiterTest, WithoutRedisRequestsGoThrough) {
    for (int i = 0; i < 3; ++i) a_->admit(kAddress);
    redis_->kill(SIGKILL);
    EXPECT_EQ(a_->admit(kAddress), 0);
    RedisRateLimiter off(*linkA_, {0.0, 1.0}, clock_, random_);
    EXPECT_EQ(off.forgetsWithin(), 0.0);
}

}  // namespace
