// The log: what an address or text from outside the game may show of itself there.
#include "engine/log.h"

#include <gtest/gtest.h>

namespace {

TEST(LogAddress, ShowsOnlySchemeAndHostWithEscapesEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://user:password@host/path/\x1b[31mred?q=secret#part", "http://host"},
        {"http://user:pw@ho\x1b[31mst:8642/p?uid=7", "http://ho\\x1b[31mst"},
        {"https://scores.example:8443", "https://scores.example"},
        {"http://[::1]:8642/banner.png", "http://[::1]"},
        {"https://a.example?uid=3&name=x", "https://a.example"},
        {"http://h\xc2\x9b" "31m/", "http://h\\xc2\\x9b31m"},  // an 8-bit CSI
        {"javascript:alert(1)", "(not a web address)"},
        {"\x1b[2J://x", "(not a web address)"},
        {"", "(no address)"},
    };
    for (const auto& [url, shown] : cases) EXPECT_EQ(zb::log::address(url), shown) << shown;
}

TEST(LogEscaped, WritesEveryByteButPrintableAsciiAsHex) {
    EXPECT_EQ(zb::log::escaped("plain text 1.0"), "plain text 1.0");
    EXPECT_EQ(zb::log::escaped("a\x1b[31mb\r\n\\"), "a\\x1b[31mb\\x0d\\x0a\\x5c");
    EXPECT_EQ(zb::log::escaped(std::string("\0\x7f", 2)), "\\x00\\x7f");
}

}  // namespace
