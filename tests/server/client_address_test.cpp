// Whose request it is: the peer, or behind a trusted proxy the address the proxies report, read
// from the right so a client cannot name itself someone else.
#include "server/client_address.h"

#include <gtest/gtest.h>

#include "server/server_log.h"

namespace {
using namespace zabolin::server;

TEST(ClientAddress, RangesHoldWhatTheyShould) {
    const struct {
        std::string range, address;
        bool inside;
    } cases[] = {
        {"10.0.0.0/8", "10.255.1.2", true},
        {"10.0.0.0/8", "11.0.0.1", false},
        {"10.1.2.3/8", "10.9.9.9", true},  // bits past the prefix do not count
        {"192.0.2.7", "192.0.2.7", true},
        {"192.0.2.7", "192.0.2.6", false},
        {"192.0.2.0/25", "192.0.2.127", true},
        {"192.0.2.0/25", "192.0.2.128", false},
        {"0.0.0.0/0", "203.0.113.9", true},
        {"0.0.0.0/0", "2001:db8::1", false},  // every IPv4 address, no IPv6 one
        {"2001:db8::/32", "2001:db8:ffff::1", true},
        {"2001:db8::/32", "2001:db9::1", false},
        {"::1", "::1", true},
        {"::1", "127.0.0.1", false},
        {"127.0.0.0/8", "::ffff:127.0.0.3", true},  // a mapped IPv4 peer is that IPv4 address
        {"fd00::/7", "fc12::1", true},
    };
    for (const auto& c : cases) {
        const auto range = parseCidr(c.range);
        const auto address = parseIp(c.address);
        ASSERT_TRUE(range && address) << c.range << " " << c.address;
        EXPECT_EQ(range->contains(*address), c.inside) << c.range << " " << c.address;
    }
    for (const char* bad : {"", "10.0.0.0/", "10.0.0.0/33", "::/129", "10.0.0", "x/8", "10.0.0.0/-1"})
        EXPECT_FALSE(parseCidr(bad)) << bad;
}

TEST(ClientAddress, TheRightMostEntryNotOursIsTheClient) {
    const TrustedProxies proxies(*parseCidrList("10.0.0.0/8,2001:db8:1::/48"));
    const struct {
        std::string peer, forwarded, forwardedFor, client;
    } cases[] = {
        // Not from a proxy of ours: the headers are the client's own text.
        {"203.0.113.5", "", "198.51.100.1", "203.0.113.5"},
        {"203.0.113.5", "for=198.51.100.1", "", "203.0.113.5"},
        // One proxy: what it appended.
        {"10.0.0.2", "", "198.51.100.1", "198.51.100.1"},
        // A client that sends its own X-Forwarded-For gets the address our proxy saw.
        {"10.0.0.2", "", "1.2.3.4, 198.51.100.1", "198.51.100.1"},
        // Two of ours in the chain: both skipped.
        {"10.0.0.2", "", "198.51.100.1, 10.3.3.3", "198.51.100.1"},
        // Nothing said, or only our own: the peer, or the first of ours.
        {"10.0.0.2", "", "", "10.0.0.2"},
        {"10.0.0.2", "", "10.4.4.4", "10.4.4.4"},
        // Not an address: the walk stops at the peer's side of it.
        {"10.0.0.2", "", "198.51.100.1, unknown", "10.0.0.2"},
        {"10.0.0.2", "", "garbage, 10.9.9.9", "10.9.9.9"},
        // Ports and brackets as proxies write them.
        {"10.0.0.2", "", "198.51.100.1:4711", "198.51.100.1"},
        {"10.0.0.2", "", "[2001:db8:cafe::17]:4711", "2001:db8:cafe::17"},
        {"10.0.0.2", "", "2001:db8:cafe::17", "2001:db8:cafe::17"},
        // Forwarded, when sent, is read in place of X-Forwarded-For.
        {"10.0.0.2", "for=192.0.2.60;proto=https;by=10.0.0.2", "198.51.100.1", "192.0.2.60"},
        {"10.0.0.2", "for=1.1.1.1, For=\"[2001:db8:cafe::17]:4711\"", "", "2001:db8:cafe::17"},
        {"10.0.0.2", "for=192.0.2.60, for=10.1.1.1;proto=http", "", "192.0.2.60"},
        {"10.0.0.2", "for=_hidden", "", "10.0.0.2"},
        {"10.0.0.2", "proto=https", "", "10.0.0.2"},
        // An IPv6 proxy of ours.
        {"2001:db8:1::9", "", "198.51.100.7", "198.51.100.7"},
        {"2001:db8:2::9", "", "198.51.100.7", "2001:db8:2::9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(proxies.clientOf(c.peer, c.forwarded, c.forwardedFor), c.client)
            << c.peer << " | " << c.forwarded << " | " << c.forwardedFor;
    EXPECT_EQ(TrustedProxies().clientOf("10.0.0.2", "", "198.51.100.1"), "10.0.0.2")
        << "no proxy trusted unless named";
}

TEST(ServerLog, LinesCarryUtcTimeWithMillisecondsAndALevel) {
    using namespace std::chrono;
    const system_clock::time_point t{milliseconds(1798761599999)};  // the last of 2026
    EXPECT_EQ(rfc3339Millis(t), "2026-12-31T23:59:59.999Z");
    EXPECT_EQ(rfc3339Millis(t + milliseconds(1)), "2027-01-01T00:00:00.000Z");
    EXPECT_EQ(rfc3339Millis(system_clock::time_point{milliseconds(-1)}),
              "1969-12-31T23:59:59.999Z");
    EXPECT_EQ(logLineText(t, LogLevel::Warn, "stopped"), "2026-12-31T23:59:59.999Z warn stopped\n");
    EXPECT_EQ(logLineText(t, LogLevel::Error, "x").substr(25), "error x\n");
}

}  // namespace
