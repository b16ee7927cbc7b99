// Reading query strings strictly: decoding, and every malformed or repeated piece refused.
#include "server/query.h"

#include <gtest/gtest.h>

#include <limits>

namespace {
using zabolin::server::plainNumber;
using zabolin::server::Query;

// A key and its value are split at the raw = before decoding, so a%3Db=c gives the key a=b. A bare
// + becomes a space while %2B stays a plus, so a decoded plus must not be turned into a space
// afterwards.
TEST(Query, DecodesKeysAndValues) {
    const struct {
        std::string raw, key, value;
    } cases[] = {
        {"aid=36", "aid", "36"},       {"name=%E3%81%9F%E3%81%BE", "name", "たま"},
        {"name=a%20b", "name", "a b"}, {"name=a+b", "name", "a b"},
        {"name=%2b%2B", "name", "++"}, {"name=", "name", ""},
        {"a%3Db=c", "a=b", "c"},       {"uid=1&name=%00", "name", std::string("\0", 1)},
    };
    for (const auto& c : cases) {
        const auto q = Query::parse(c.raw);
        ASSERT_TRUE(q) << c.raw;
        // Stops here on a missing key, since the next line dereferences what find returns.
        ASSERT_TRUE(q->find(c.key)) << c.raw;
        EXPECT_EQ(*q->find(c.key), c.value) << c.raw;
    }
}

TEST(Query, RefusesMalformedOrRepeatedPieces) {
    // Repeats count after decoding: %69 is i, so a%69d and aid are the same key. They need not be
    // neighbours either, as the two uid pieces show.
    for (const std::string raw :
         {"aid", "aid=36&", "&aid=36", "aid=36&&os=1", "=36", "aid=%", "aid=%3", "aid=%zz",
          "aid=%3g", "aid=36&aid=36", "aid=36&aid=24", "a%69d=1&aid=2", "uid=1&os=1&uid=2"})
        EXPECT_FALSE(Query::parse(raw)) << raw;
}

TEST(Query, KnowsExactlyWhichKeysItHolds) {
    const auto q = Query::parse("aid=36&os=1&uid=0");
    ASSERT_TRUE(q);
    EXPECT_TRUE(q->hasExactly({"aid", "os", "uid"}));
    EXPECT_TRUE(q->hasExactly({"uid", "aid", "os"}));
    // One key too few, one too many, then the right count with a wrong key: comparing sizes alone
    // would miss the last.
    EXPECT_FALSE(q->hasExactly({"aid", "os"}));
    EXPECT_FALSE(q->hasExactly({"aid", "os", "uid", "score"}));
    EXPECT_FALSE(q->hasExactly({"aid", "os", "name"}));
    EXPECT_TRUE(Query::parse("")->hasExactly({}));
}

TEST(Query, PlainNumbers) {
    // The limit itself is accepted and one more is refused. The 23-digit case exceeds even
    // int64_t, so overflow has to be caught while the digits are read, not by comparing the
    // finished number.
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    const struct {
        std::string text;
        std::optional<int64_t> value;
    } cases[] = {
        {"0", 0},
        {"4567", 4567},
        {"007", 7},
        {"2147483647", kMax},
        {"2147483648", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"", std::nullopt},
        {"١", std::nullopt},  // an Arabic-Indic digit is not an ASCII one
    };
    for (const auto& c : cases) EXPECT_EQ(plainNumber(c.text, kMax), c.value) << c.text;
}

}  // namespace
