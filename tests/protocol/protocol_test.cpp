// The score server's wire format: text utilities, requests, replies, and the server's reply
// builders read back by the game's parsers.
#include "protocol/protocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

namespace {
using namespace zabolin::protocol;
using Fields = std::vector<std::string>;

// U+FFFD, the replacement character, as its three bytes in UTF-8. It marks the places where
// validUtf8 met bytes it could not read.
const std::string kFffd = "\xEF\xBF\xBD";

// Encoding goes byte by byte: the one character 点 becomes three escapes, with capital hex digits.
// Letters, digits and the marks - . _ ~ stay as they are, and a space becomes %20, not a plus
// sign. The last case gives its length explicitly, since a NUL would otherwise end the string.
TEST(Protocol, UrlEncode) {
    const struct {
        std::string text, expected;
    } cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"点", "%E7%82%B9"},
        {"/", "%2F"},
        {"\t", "%09"},
        {"", ""},
        {"%+&=?#", "%25%2B%26%3D%3F%23"},
        {std::string("\0\xff", 2), "%00%FF"},
    };
    for (const auto& c : cases) EXPECT_EQ(urlEncode(c.text), c.expected) << c.text;
}

// A single empty field at the end is dropped, other empty fields are kept: "a,b," gives two
// fields, ",," gives two empty ones and not three, and an empty text gives none. A reader can
// therefore not tell from the result whether the text ended in a separator.
TEST(Protocol, Split) {
    const struct {
        std::string text;
        char separator;
        Fields expected;
    } cases[] = {
        {"a,b", ',', {"a", "b"}},  {",a", ',', {"", "a"}}, {"a,,b", ',', {"a", "", "b"}},
        {"a,b,", ',', {"a", "b"}}, {"", ',', {}},          {",", ',', {""}},
        {",,", ',', {"", ""}},     {"abc", ',', {"abc"}},  {"a|b", '|', {"a", "b"}},
        {"a|", '|', {"a"}},        {"|b", '|', {"", "b"}}, {"a,b|c", '|', {"a,b", "c"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split(c.text, c.separator), c.expected) << c.text;
}

// Only the ordinary space is cut off, and only at the ends. Tabs, line breaks and the full-width
// space stay, so " \t " is trimmed to a lone tab.
TEST(Protocol, Trim) {
    const struct {
        std::string text, expected;
    } cases[] = {
        {"  Tama  ", "Tama"}, {"   ", ""},
        {" a b ", "a b"},     {"", ""},
        {"\tx\n", "\tx\n"},   {"\u3000x\u3000", "\u3000x\u3000"},
        {"x", "x"},           {" \t ", "\t"},
    };
    for (const auto& c : cases) EXPECT_EQ(trim(c.text), c.expected) << c.text;
}

// Leading white space and one sign are accepted, then digits are read up to the first other
// character. Without a digit the result is 0, so a field without a number cannot be told from a
// real zero. Values too large for 64 bits stop at the nearest end of the range and do not wrap:
// 9223372036854775808 reads as 9223372036854775807.
TEST(Protocol, ReadInteger) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    const struct {
        std::string field;
        int64_t expected;
    } cases[] = {
        {"123", 123},
        {"  42abc", 42},
        {"\t\n\r 9", 9},
        {"-7", -7},
        {"+8", 8},
        {"0042", 42},
        {"abc", 0},
        {"", 0},
        {"- 5", 0},
        {"--5", 0},
        {"\u3000"
         "5",
         0},  // a full-width space is not white space here
        {"9223372036854775807", kMax},
        {"9223372036854775808", kMax},
        {"99999999999999999999999", kMax},
        {"-9223372036854775808", kMin},
        {"-9223372036854775809", kMin},
        {"-99999999999999999999999", kMin},
    };
    for (const auto& c : cases) EXPECT_EQ(readInteger(c.field), c.expected) << c.field;
}

// Read as readInteger reads it, then kept only in the server's range.
TEST(Protocol, UserId) {
    const struct {
        std::string field;
        // Only 1 to 2147483647 is an id. "0x10" shows how the two steps work together: reading
        // stops at the x with the value 0, and 0 is out of range, so there is no id. The value
        // counts and not the number of digits, hence the long run of zeros before 2147483647 is
        // accepted.
        std::optional<int32_t> expected;
    } cases[] = {
        {"1", 1},
        {"123", 123},
        {"0042", 42},
        {"2147483647", 2147483647},
        {"0000000000000000000002147483647", 2147483647},
        {" 42", 42},
        {" \t\n\v\f\r42", 42},
        {"42\n", 42},
        {"42\r\n", 42},
        {"+42", 42},
        {"42abc", 42},
        {"12x", 12},
        {"42 7", 42},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {" ", std::nullopt},
        {"+", std::nullopt},
        {"+ 42", std::nullopt},
        {"\u00A042", std::nullopt},  // a no-break space is not white space here
        {"0x10", std::nullopt},
        {"0", std::nullopt},
        {"0000", std::nullopt},
        {"-5", std::nullopt},
        {"-0", std::nullopt},
        {"2147483648", std::nullopt},
        {"4294967338", std::nullopt},  // 2^32 + 42: must not wrap round to 42
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(userId(c.field), c.expected) << c.field;
}

// A sequence that began correctly and was cut short becomes one mark: E7 82 without its third byte
// gives one. When a byte can never follow the one before it, each byte gets its own mark: 80
// cannot follow E0, so E0 80 AF gives three. Surrogates, overlong forms and values past U+10FFFF
// fall under the second rule.
TEST(Protocol, ValidUtf8) {
    const struct {
        const char* what;
        // Some literals are split in two, as in "a\x80" "b", because a hex escape takes every hex
        // digit that follows and would swallow the b.
        std::string bytes, expected;
    } cases[] = {
        {"empty", "", ""},
        {"ascii", "Tama 123", "Tama 123"},
        {"two bytes", "\xC3\xA9", "\xC3\xA9"},
        {"three bytes", "点", "点"},
        {"four bytes", "\xF0\x9D\x84\x9E", "\xF0\x9D\x84\x9E"},
        {"last before surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF"},
        {"first after surrogates", "\xEE\x80\x80", "\xEE\x80\x80"},
        {"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"nul stays", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"stray continuation",
         "a\x80"
         "b",
         "a" + kFffd + "b"},
        {"impossible lead", "\xFF\xFE", kFffd + kFffd},
        {"lead above U+10FFFF", "\xF5\x80\x80\x80", kFffd + kFffd + kFffd + kFffd},
        {"overlong slash", "\xC0\xAF", kFffd + kFffd},
        {"overlong three bytes", "\xE0\x80\xAF", kFffd + kFffd + kFffd},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", kFffd + kFffd + kFffd + kFffd},
        {"surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
        {"past U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
        {"cut short at the end", "a\xE7\x82", "a" + kFffd},
        {"cut short inside",
         "\xE7\x82"
         "b",
         kFffd + "b"},
        {"cut short before a whole one", "\xE7\x82\xE7\x82\xB9", kFffd + "点"},
        {"lone lead at the end", "\xC3", kFffd},
        {"four bytes cut short", "\xF0\x9D\x84", kFffd},
    };
    for (const auto& c : cases) EXPECT_EQ(validUtf8(c.bytes), c.expected) << c.what;
}

// Whatever comes in, what comes out is valid: cleaning it again changes nothing.
TEST(Protocol, ValidUtf8OfRandomBytesIsStable) {
    // The fixed seed gives the same bytes on each run of a build, so a failure can be repeated
    // from the round number alone.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 2000; ++round) {
        // Lengths run from 0 to 23 over and over, so the empty text and sequences cut off at the
        // end come up many times.
        std::string bytes(static_cast<size_t>(round % 24), '\0');
        for (char& c : bytes) c = static_cast<char>(byte(random));
        const std::string once = validUtf8(bytes);
        ASSERT_EQ(validUtf8(once), once) << round;
    }
}

// The comma, the bar and the hash are refused because they separate fields, rows and records in
// the ranking reply. Names are trimmed before they are judged, so "   " counts as empty. The limit
// is eight characters as a reader sees them, with a separate bound on the marks piled on one
// letter, since 40 accents would still count as one character.
TEST(Protocol, NameProblem) {
    const struct {
        std::string name;
        const char* reason;  // a word of the refusal, or nullptr when the name is fine
    } cases[] = {
        {"Tama", nullptr},
        {"  Tama  ", nullptr},
        {"no name", nullptr},
        {"12345678", nullptr},
        {"たまちゃんです猫", nullptr},  // 8 code points, 24 bytes
        {"  12345678  ", nullptr},      // the length counts after trimming
        // Characters as the name box counts them, not code points: 8 characters, 10 code points.
        {"ねこ\U0001F44D\U0001F3FD\U0001F1EF\U0001F1F5abcd", nullptr},
        {"cafe\u0301cafe", nullptr},  // e and its accent are one character
        {"ねこ\U0001F44D\U0001F3FD\U0001F1EF\U0001F1F5abcde", "longer"},
        {[] {  // one letter under 40 accents: one character, but no name
             std::string s = "e";
             for (int i = 0; i < 40; ++i) s += "\u0301";
             return s;
         }(),
         "marks"},
        {"", "empty"},
        {"   ", "empty"},
        {"123456789", "longer"},
        {"たまちゃんです猫a", "longer"},
        {"a,b", "','"},
        {"a|b", "','"},
        {"#1", "','"},
        {"a\tb", "control"},
        {"a\nb", "control"},
        {"a\x7F", "control"},
        {std::string("a\0b", 3), "control"},
        // Marks that turn the text around: each end of both ranges and the single ones.
        {"a\u061Cb", "control"},
        {"a\u200Eb", "control"},
        {"a\u200Fb", "control"},
        {"a\u202Ab", "control"},
        {"a\u202Eb", "control"},
        {"a\u2066b", "control"},
        {"a\u2069b", "control"},
        {"a\u200Db", nullptr},  // a joiner binds emoji together: not a direction mark
        {"a\u2065b", nullptr},
        {"a\u202Fb", nullptr},
        {"\xC3", "UTF-8"},
        {"a\xED\xA0\x80", "UTF-8"},
        {"\xC0\xAF", "UTF-8"},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> problem = nameProblem(c.name);
        if (c.reason == nullptr) {
            // Reading the problem in the message is correct although it is expected to be absent:
            // gtest evaluates the streamed part only when the check fails, and then there is a
            // value.
            EXPECT_FALSE(problem) << c.name << ": " << *problem;
        } else {
            // An ASSERT, because the next line reads the refusal's text.
            ASSERT_TRUE(problem) << c.name;
            EXPECT_NE(problem->find(c.reason), std::string::npos) << c.name << ": " << *problem;
        }
    }
}

// The unit at the end is 点 in encoded form. The player's name is encoded too, so an & in it
// becomes %26 and cannot start a new parameter. An id of 0 is sent as it is and not left out,
// although userId would not accept it back. joinAddress puts in a slash only where the base does
// not already end in one, and an empty base still yields a leading slash.
TEST(Protocol, Requests) {
    const struct {
        std::string built, expected;
    } cases[] = {
        {shareLinksRequest(), "getTweetURL.php?aid=24"},
        {bannerAddressRequest(), "getBannerURL.php?osid=1&aid=24"},
        {scoreUpdateRequest(123, 4567),
         "rankingScoreUpdate2.php?aid=36&os=1&uid=123&score=4567&unit=%E7%82%B9"},
        {scoreUpdateRequest(0, 1),
         "rankingScoreUpdate2.php?aid=36&os=1&uid=0&score=1&unit=%E7%82%B9"},
        {rankingListRequest(0), "rankingSelect2.php?aid=36&os=1&uid=0"},
        {rankingListRequest(2147483647), "rankingSelect2.php?aid=36&os=1&uid=2147483647"},
        {nameUpdateRequest(77, "Tama"),
         "rankingNameUpdate2.php?aid=36&os=1&uid=77&name=Tama&unit=%E7%82%B9"},
        {nameUpdateRequest(5, "た ま&"),
         "rankingNameUpdate2.php?aid=36&os=1&uid=5&name=%E3%81%9F%20%E3%81%BE%26&unit=%E7%82%B9"},
        {joinAddress("http://127.0.0.1:8642/", "getTweetURL.php?aid=24"),
         "http://127.0.0.1:8642/getTweetURL.php?aid=24"},
        {joinAddress("https://example.net/zb", kPolicyPage),
         "https://example.net/zb/portal/policy/index.html"},
        {joinAddress("", "a.php"), "/a.php"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.built, c.expected);
}

// The first field must be exactly "success"; a capital letter, a space behind it or a stray byte
// makes the reply a failure. The second field is read by the rules of userId. A success may come
// without a usable id, as in "success,0", so callers have to check the two separately. After a
// failure the id is dropped even when one was sent, as in "ng,5".
TEST(Protocol, UpdateReplies) {
    const struct {
        std::string body;
        bool success;
        std::optional<int32_t> uid;
    } cases[] = {
        {"success,123", true, 123},
        {"success,0042", true, 42},
        {"success,123,extra,fields", true, 123},
        {"success", true, std::nullopt},
        {"success,", true, std::nullopt},
        {"success,,5", true, std::nullopt},
        {"success,42\n", true, 42},
        {"success,42\r\n", true, 42},
        {"success, 42", true, 42},
        {"success,+42", true, 42},
        {"success,42abc", true, 42},
        {"success,abc", true, std::nullopt},
        {"success,0", true, std::nullopt},
        {"success,-3", true, std::nullopt},
        {"success,2147483648", true, std::nullopt},
        {"ng,5", false, std::nullopt},
        {"error", false, std::nullopt},
        {"", false, std::nullopt},
        {",123", false, std::nullopt},
        {"Success,1", false, std::nullopt},
        {"success ,1", false, std::nullopt},
        {"\xFF\xFE,1", false, std::nullopt},
        {"success\xFF,1", false, std::nullopt},
    };
    for (const auto& c : cases) {
        // Both kinds of update are answered in the same form, so each body goes through both
        // parsers with the same expectation.
        for (const UpdateReply& reply : {parseScoreUpdate(c.body), parseNameUpdate(c.body)}) {
            EXPECT_EQ(reply.success, c.success) << c.body;
            EXPECT_EQ(reply.uid, c.uid) << c.body;
        }
    }
}

// The first field is the iOS link, the second the Android one, and further fields are ignored. A
// field that is absent, empty or exactly "NON" means no link, while "non" and "NON " are taken as
// links. Each link in the text starts with its own line break, so the text can be put straight
// behind a share message, and without links it is empty.
TEST(Protocol, ShareLinks) {
    const std::optional<std::string> none;
    const struct {
        std::string body;
        std::optional<std::string> ios, android;
        std::string text;
    } cases[] = {
        {"https://i/x|https://a/y", "https://i/x", "https://a/y",
         "\nios:https://i/x\nAndroid:https://a/y"},
        {"NON|https://a/y", none, "https://a/y", "\nAndroid:https://a/y"},
        {"https://i/x|NON", "https://i/x", none, "\nios:https://i/x"},
        {"NON|NON", none, none, ""},
        {"error", none, none, ""},
        {"", none, none, ""},
        {"https://i/x", "https://i/x", none, "\nios:https://i/x"},  // no "|": one field
        {"https://i/x|", "https://i/x", none, "\nios:https://i/x"},
        {"|https://a/y", none, "https://a/y", "\nAndroid:https://a/y"},
        {"a|b|c|d", "a", "b", "\nios:a\nAndroid:b"},
        {"non|NON ", "non", "NON ", "\nios:non\nAndroid:NON "},  // only "NON" itself is no link
        {"\xFF|b", kFffd, "b", "\nios:" + kFffd + "\nAndroid:b"},
    };
    for (const auto& c : cases) {
        const ShareLinks links = parseShareLinks(c.body);
        EXPECT_EQ(links.ios, c.ios) << c.body;
        EXPECT_EQ(links.android, c.android) << c.body;
        EXPECT_EQ(shareLinkText(links), c.text) << c.body;
    }
}

// A banner needs both a picture and a link; with either one absent or empty there is none at all.
// Fields after the second are ignored, as with the share links. "error" needs no rule of its own
// here, since it has just one field.
TEST(Protocol, BannerAddress) {
    const struct {
        std::string body;
        bool present;
        std::string picture, link;
    } cases[] = {
        {"http://s/b.png|http://s/go", true, "http://s/b.png", "http://s/go"},
        {"p|l|more", true, "p", "l"},
        {"\xFF|l", true, kFffd, "l"},
        {"http://s/b.png", false, "", ""},
        {"http://s/b.png|", false, "", ""},
        {"|http://s/go", false, "", ""},
        {"|", false, "", ""},
        {"error", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        const std::optional<BannerAddress> banner = parseBannerAddress(c.body);
        // Stops the test on a mismatch. Past this line banner and expectation agree, so a case
        // without a banner has nothing left to compare.
        ASSERT_EQ(banner.has_value(), c.present) << c.body;
        if (!banner) continue;
        EXPECT_EQ(banner->picture, c.picture) << c.body;
        EXPECT_EQ(banner->link, c.link) << c.body;
    }
}

using Row = std::vector<std::string>;  // rank, name, score, unit

// Turns the rows into plain lists of text, which gtest can compare and print whole. The fields
// stay text as received; the score is not read as a number.
std::vector<Row> rowsOf(const RankingReply& reply) {
    std::vector<Row> rows;
    for (const RankingRow& r : reply.rows) rows.push_back({r.rank, r.name, r.score, r.unit});
    return rows;
}

// The five fields in the order in which they are sent. The count here is the text of the field,
// while reply.count is the number read from it.
Fields headerOf(const RankingReply& reply) {
    const RankingHeader& h = reply.header;
    return {h.count, h.name, h.rank, h.score, h.unit};
}

// A hash separates the header from the list, a bar separates rows and a comma separates fields.
// Fields that are absent become empty, surplus ones are dropped, and anything after a second hash
// is ignored. An empty row between two others is kept as a row of four empty fields, but a bar at
// the very end adds no row.
TEST(Protocol, Ranking) {
    const struct {
        const char* what;
        std::string body;
        Fields header;
        // Taken from the header alone and not from the rows that follow: "3,Tama" counts 3 without
        // a single row, and a first field that is no number counts 0.
        int64_t count;
        std::vector<Row> rows;
    } cases[] = {
        {"two entries, the first is the player",
         "2,Tama,1,4567,点#1,Tama,4567,点|2,Mike,3210,点",
         {"2", "Tama", "1", "4567", "点"},
         2,
         {{"1", "Tama", "4567", "点"}, {"2", "Mike", "3210", "点"}}},
        {"a player without a name",
         "1,,,,点#1,Mike,3210,点",
         {"1", "", "", "", "点"},
         1,
         {{"1", "Mike", "3210", "点"}}},
        {"empty ranking, header only", "0,,,,点", {"0", "", "", "", "点"}, 0, {}},
        {"empty ranking, empty list", "0,,,,点#", {"0", "", "", "", "点"}, 0, {}},
        {"short header", "3,Tama", {"3", "Tama", "", "", ""}, 3, {}},
        {"short row", "1,,,,#1,Mike", {"1", "", "", "", ""}, 1, {{"1", "Mike", "", ""}}},
        {"long row", "1,,,,#1,Mike,9,点,x,y", {"1", "", "", "", ""}, 1, {{"1", "Mike", "9", "点"}}},
        {"extra records",
         "1,,,,#1,A,9,点#junk#more",
         {"1", "", "", "", ""},
         1,
         {{"1", "A", "9", "点"}}},
        {"empty row between two",
         "2,,,,#1,A,9,点||2,B,8,点",
         {"2", "", "", "", ""},
         2,
         {{"1", "A", "9", "点"}, {"", "", "", ""}, {"2", "B", "8", "点"}}},
        {"trailing row separator",
         "1,,,,#1,A,9,点|",
         {"1", "", "", "", ""},
         1,
         {{"1", "A", "9", "点"}}},
        {"separators only", "#", {"", "", "", "", ""}, 0, {}},
        {"list without header", "#1,A,9,点", {"", "", "", "", ""}, 0, {{"1", "A", "9", "点"}}},
        {"count not a number", "many,,,,", {"many", "", "", "", ""}, 0, {}},
        {"garbage bytes",
         "\xFF\xC0,\xED\xA0\x80#\x80",
         {kFffd + kFffd, kFffd + kFffd + kFffd, "", "", ""},
         0,
         {{kFffd, "", "", ""}}},
    };
    for (const auto& c : cases) {
        const RankingReply reply = parseRanking(c.body);
        // However damaged these bodies are, neither flag is set. The flags are reserved for two
        // exact bodies, which the next test covers.
        EXPECT_FALSE(reply.error) << c.what;
        EXPECT_FALSE(reply.empty) << c.what;
        EXPECT_EQ(headerOf(reply), c.header) << c.what;
        EXPECT_EQ(reply.count, c.count) << c.what;
        EXPECT_EQ(rowsOf(reply), c.rows) << c.what;
    }
}

// The two flags exclude each other: the word "error" sets one, an empty body the other.
TEST(Protocol, RankingErrorAndEmpty) {
    const RankingReply error = parseRanking("error");
    EXPECT_TRUE(error.error);
    EXPECT_FALSE(error.empty);
    EXPECT_TRUE(error.rows.empty());

    const RankingReply empty = parseRanking("");
    EXPECT_TRUE(empty.empty);
    EXPECT_FALSE(empty.error);
    // Five empty strings: the header is present but blank, so it can be read without first asking
    // for the flag.
    EXPECT_EQ(headerOf(empty), Fields(5));

    // Only the whole body "error" is the error word.
    EXPECT_FALSE(parseRanking("error#1,A,9,点").error);
    EXPECT_FALSE(parseRanking("error ").error);
}

// The list screen keeps whole rows only, and no more than it draws; a header of fewer than five
// fields is marked, a last field left empty still counts.
TEST(Protocol, RankingReadForTheList) {
    // Both limits are off by default; the tests above rely on that when they expect short rows to
    // be kept.
    const RankingReading list{.maxRows = 2, .dropShortRows = true};
    // In the first case "1,A,9," is whole although its last field is empty, while "2,B" is
    // dropped. Since split would return only three fields for the former, its result alone cannot
    // decide which rows are whole. Dropped rows do not use up the limit of two, so row 3 is still
    // taken. In the second case the empty row is skipped, and row 3 is one too many.
    const struct {
        std::string body;
        bool shortHeader;
        std::vector<Row> rows;
    } cases[] = {
        {"3,Tama,1,9,#1,A,9,|2,B|3,C,7,点", false, {{"1", "A", "9", ""}, {"3", "C", "7", "点"}}},
        {"3,,,,#||1,A,9,点|2,B,8,点|3,C,7,点",
         false,
         {{"1", "A", "9", "点"}, {"2", "B", "8", "点"}}},
        {"3,Tama,1,9#1,A,9,点", true, {{"1", "A", "9", "点"}}},
        {"<html><body>Sign in, please</body></html>", true, {}},
        {"#1,A,9,点", true, {{"1", "A", "9", "点"}}},
    };
    for (const auto& c : cases) {
        const RankingReply reply = parseRanking(c.body, list);
        EXPECT_EQ(reply.shortHeader, c.shortHeader) << c.body;
        EXPECT_EQ(rowsOf(reply), c.rows) << c.body;
        // The mark for a short header does not depend on the reading options, so it must be the
        // same without them.
        EXPECT_EQ(parseRanking(c.body).shortHeader, c.shortHeader) << c.body;
    }
    // A megabyte of empty rows is read without keeping any of them.
    EXPECT_TRUE(parseRanking("1,,,,#" + std::string(1 << 20, '|'), list).rows.empty());
}

// Without a limit the parser keeps every row it is sent, here 100000, and texts a megabyte long
// come through whole.
TEST(Protocol, HugeBodies) {
    std::string body = "100000,Tama,1,999,点#";
    for (int i = 1; i <= 100000; ++i) {
        if (i > 1) body += '|';
        body += std::to_string(i) + ",name" + std::to_string(i) + "," + std::to_string(i) + ",点";
    }
    const RankingReply reply = parseRanking(body);
    ASSERT_EQ(reply.rows.size(), 100000u);
    EXPECT_EQ(reply.count, 100000);
    EXPECT_EQ(reply.rows.back().name, "name100000");

    const std::string long_link(1 << 20, 'a');
    EXPECT_EQ(parseShareLinks(long_link + "|NON").ios, long_link);
    const std::string digits(1 << 20, '9');
    // A million nines stop at the top of the 64-bit range. That is far above the largest id, so
    // the reply has none; the digits neither wrap round to some small id nor overflow.
    EXPECT_EQ(parseScoreUpdate("success," + digits).uid, std::nullopt);
    EXPECT_EQ(readInteger(digits), std::numeric_limits<int64_t>::max());
}

// The server's builders and the game's parsers have to agree on the format, so most replies here
// are built by the one and read back by the other, up to the largest id.
TEST(Protocol, ServerRepliesReadBack) {
    EXPECT_EQ(formatError(), "error");
    EXPECT_EQ(formatScoreUpdateSuccess(123), "success,123");
    EXPECT_EQ(formatNameUpdateSuccess(77), "success,77");
    EXPECT_EQ(parseScoreUpdate(formatScoreUpdateSuccess(2147483647)).uid, 2147483647);
    EXPECT_EQ(parseNameUpdate(formatNameUpdateSuccess(77)).uid, 77);
    EXPECT_FALSE(parseNameUpdate(formatError()).success);
    EXPECT_TRUE(parseRanking(formatError()).error);
    EXPECT_FALSE(parseBannerAddress(formatError()));

    const std::optional<std::string> none;
    // A separator inside a link would shift the fields after it, so the builder leaves it out:
    // "a|b" is sent as "ab". A link that consisted of nothing but "|" is empty after that and is
    // sent as "NON", the same as no link.
    const struct {
        ShareLinks links;
        std::string body, text;
    } shares[] = {
        {{"https://i/x", "https://a/y"},
         "https://i/x|https://a/y",
         "\nios:https://i/x\nAndroid:https://a/y"},
        {{none, "https://a/y"}, "NON|https://a/y", "\nAndroid:https://a/y"},
        {{"https://i/x", none}, "https://i/x|NON", "\nios:https://i/x"},
        {{none, none}, "NON|NON", ""},
        {{"", "|"}, "NON|NON", ""},  // empty links are no links
        {{"a|b", none}, "ab|NON", "\nios:ab"},
    };
    for (const auto& s : shares) {
        EXPECT_EQ(formatShareLinks(s.links), s.body);
        // The texts are compared and not the links, because reading back does not restore what
        // went in when a link was empty or lost a separator.
        EXPECT_EQ(shareLinkText(parseShareLinks(formatShareLinks(s.links))), s.text) << s.body;
    }

    EXPECT_EQ(formatBannerAddress({"http://s/b.png", "http://s/go"}), "http://s/b.png|http://s/go");
    const std::optional<BannerAddress> banner =
        parseBannerAddress(formatBannerAddress({"p|q", "l"}));
    ASSERT_TRUE(banner);
    // The bar is gone from the picture's address. Had it been sent, the parser would have taken
    // "p" as the picture and "q" as the link.
    EXPECT_EQ(banner->picture, "pq");
    EXPECT_EQ(banner->link, "l");
}

// Expected header and rows are listed apart from those put in, because the trip loses something:
// commas, bars and hashes inside texts are dropped, so "x|y#z" comes back as "xyz". Empty fields
// are still written with their commas, as in "1,,,", so later fields keep their places. The hash
// is written even when nobody is ranked.
TEST(Protocol, RankingReadsBack) {
    const struct {
        const char* what;
        RankingHeader header;
        std::vector<RankingRow> rows;
        std::string body;
        Fields readHeader;
        std::vector<Row> readRows;
    } cases[] = {
        {"the usual list",
         {"2", "Tama", "1", "4567", "点"},
         {{"1", "Tama", "4567", "点"}, {"2", "Mike", "3210", "点"}},
         "2,Tama,1,4567,点#1,Tama,4567,点|2,Mike,3210,点",
         {"2", "Tama", "1", "4567", "点"},
         {{"1", "Tama", "4567", "点"}, {"2", "Mike", "3210", "点"}}},
        {"nobody ranked", {"0", "", "", "", "点"}, {}, "0,,,,点#", {"0", "", "", "", "点"}, {}},
        {"empty fields keep their places",
         {"1", "", "", "", ""},
         {{"1", "", "", ""}},
         "1,,,,#1,,,",
         {"1", "", "", "", ""},
         {{"1", "", "", ""}}},
        {"separators inside texts are dropped",
         {"1", "a,b", "1", "5", "点"},
         {{"1", "x|y#z", "5", "点"}},
         "1,ab,1,5,点#1,xyz,5,点",
         {"1", "ab", "1", "5", "点"},
         {{"1", "xyz", "5", "点"}}},
    };
    for (const auto& c : cases) {
        const std::string body = formatRanking(c.header, c.rows);
        EXPECT_EQ(body, c.body) << c.what;
        const RankingReply reply = parseRanking(body);
        EXPECT_EQ(headerOf(reply), c.readHeader) << c.what;
        EXPECT_EQ(rowsOf(reply), c.readRows) << c.what;
    }
}

}  // namespace
