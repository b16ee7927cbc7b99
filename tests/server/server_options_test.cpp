// zabolin-server's command line: what each flag sets, and the values refused.
#include "server/server_options.h"

#include <gtest/gtest.h>

namespace {
using namespace zabolin::server;
using Args = std::vector<std::string>;

// With no arguments the parser still has to succeed, so a bare start is a valid configuration and
// every option left out falls back to a value of its own.
TEST(ServerOptions, Defaults) {
    const auto p = parseServerOptions({});
    // ASSERT, not EXPECT: the lines below read through p.options, which holds nothing when parsing
    // fails.
    ASSERT_TRUE(p.options);
    EXPECT_EQ(p.options->host, "127.0.0.1");
    EXPECT_EQ(p.options->port, 8642);
    EXPECT_EQ(p.options->shareIos, "NON");
    EXPECT_FALSE(p.options->shareAndroid);
    EXPECT_FALSE(p.options->bannerLink);
    // Just the sign is pinned, so the default burst can be tuned without touching this test. It
    // must not become 0, though, a value --rate-burst accepts when asked for.
    EXPECT_GT(p.options->rateLimit.burst, 0);
}

// The flags go through a single call, so the test also shows that none of them disturbs another's
// value. The short parses further down check defaults and the flags that do not fit into that one
// command line.
TEST(ServerOptions, FlagsSetWhatTheySay) {
    // clang-format off
    const auto p = parseServerOptions({"--listen", "[::1]:0", "--db", "x.db", "--banner", "b.png",
                                       "--banner-link", "https://example.org/news", "--share-ios",
                                       "https://apps.example/z", "--share-android", "NON",
                                       "--public-url", "https://scores.example/z/", "--rate-burst",
                                       "0", "--rate-per-second", "2.5", "--contact",
                                       "運営 <ops@example.org>", "--replay-workers", "3",
                                       "--public", "verified"});
    // clang-format on
    ASSERT_TRUE(p.options) << p.error;
    const ServerOptions& o = *p.options;
    // The brackets belong to the command line, not to the address: "[::1]:0" splits into host
    // "::1" and port 0. Without brackets the split would be ambiguous, which is why "::1:80" is
    // refused in the next test.
    EXPECT_EQ(o.host, "::1");
    EXPECT_EQ(o.port, 0);
    EXPECT_EQ(o.db, "x.db");
    EXPECT_EQ(o.banner, "b.png");
    EXPECT_EQ(o.bannerLink, "https://example.org/news");
    EXPECT_EQ(o.shareIos, "https://apps.example/z");
    // Giving NON explicitly is not the same as leaving the flag out: in Defaults shareAndroid
    // tests false, while here it holds the text "NON".
    EXPECT_EQ(o.shareAndroid, "NON");
    EXPECT_EQ(o.publicUrl, "https://scores.example/z/");
    EXPECT_EQ(o.rateLimit.burst, 0);
    // An exact comparison is sound because 2.5 has an exact binary representation; a value such as
    // 0.1 would need more care.
    EXPECT_EQ(o.rateLimit.perSecond, 2.5);
    EXPECT_EQ(o.contact, "運営 <ops@example.org>") << "kept as typed; the page escapes it";
    // An empty contact means the flag was not given, since --contact refuses "" as a value.
    EXPECT_EQ(parseServerOptions({}).options->contact, "");
    EXPECT_EQ(o.replayWorkers, 3U);
    // The flag refuses 0, which leaves 0 free to mean that no number was chosen.
    EXPECT_EQ(parseServerOptions({}).options->replayWorkers, 0U) << "the cores, at most 8";
    EXPECT_EQ(o.publicBests, PublicBests::Verified);
    EXPECT_EQ(parseServerOptions({}).options->publicBests, PublicBests::All);
    EXPECT_EQ(parseServerOptions({"--public", "all"}).options->publicBests, PublicBests::All);
    // Asking for help or the version is a successful parse with a field set, not an error, so
    // p.options is filled here too.
    EXPECT_TRUE(parseServerOptions({"--help"}).options->help);
    EXPECT_TRUE(parseServerOptions({"--version"}).options->version);
}

// Each row is a command line that must fail and the flag its message must mention. Many rows sit
// just past a limit, such as port 65536, a contact of 201 characters, 65 replay workers, 101
// replicas or a /33 prefix on an IPv4 range; move the row along with the limit.
TEST(ServerOptions, BadValuesAreRefusedByName) {
    const struct {
        Args args;
        std::string named;
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--listen"}, "--listen"},
        {{"--listen", "8642"}, "--listen"},
        {{"--listen", "127.0.0.1:65536"}, "--listen"},
        {{"--listen", "127.0.0.1:-1"}, "--listen"},
        {{"--listen", "::1:80"}, "--listen"},
        {{"--listen", ":80"}, "--listen"},
        {{"--db", ""}, "--db"},
        {{"--public", "Verified"}, "--public"},
        {{"--public"}, "--public"},
        {{"--banner-link", "javascript:alert(1)"}, "--banner-link"},
        {{"--banner-link", "https://a.example/x|y"}, "--banner-link"},
        {{"--share-ios", "https://a.example/x,y"}, "--share-ios"},
        {{"--share-android", "https://a.example/ x"}, "--share-android"},
        {{"--public-url", "https://a.example"}, "--public-url"},
        {{"--rate-burst", "many"}, "--rate-burst"},
        {{"--rate-burst", "0.5"}, "--rate-burst"},
        {{"--rate-per-second", "0"}, "--rate-per-second"},
        {{"--rate-per-second", "nan"}, "--rate-per-second"},
        {{"--contact"}, "--contact"},
        {{"--contact", ""}, "--contact"},
        {{"--contact", "two\nlines"}, "--contact"},
        {{"--contact", "bad \xFF byte"}, "--contact"},
        {{"--contact", std::string(201, 'x')}, "--contact"},
        {{"--store", "127.0.0.1:6379"}, "--store"},
        {{"--store", "redis://"}, "--store"},
        {{"--store", "redis://h:0"}, "--store"},
        {{"--store", "redis://h:70000"}, "--store"},
        {{"--store", "redis://h:6379/x"}, "--store"},
        {{"--store", "redis://user@h:6379"}, "--store"},
        {{"--store", "redis://[::1"}, "--store"},
        {{"--store", "redis://h:6379", "--db", "x.db"}, "--store"},
        {{"--replay-workers", "0"}, "--replay-workers"},
        {{"--replay-workers", "65"}, "--replay-workers"},
        {{"--replay-workers", "two"}, "--replay-workers"},
        {{"--store", "redis-sentinel://h:26379"}, "--store"},
        {{"--store", "redis-sentinel://h:26379/"}, "--store"},
        {{"--store", "redis-sentinel:///m"}, "--store"},
        {{"--store", "redis-sentinel://a,,b/m"}, "--store"},
        {{"--store", "redis-sentinel://a:1,b:0/m"}, "--store"},
        {{"--store", "redis-sentinel://a/m/x"}, "--store"},
        {{"--store", "redis-sentinel://a/my master"}, "--store"},
        {{"--store", "redis://h", "--redis-replicas", "-1"}, "--redis-replicas"},
        {{"--store", "redis://h", "--redis-replicas", "101"}, "--redis-replicas"},
        {{"--store", "redis://h", "--redis-wait-ms", "0"}, "--redis-wait-ms"},
        {{"--store", "redis://h", "--redis-wait-ms", "60001"}, "--redis-wait-ms"},
        {{"--redis-replicas", "1"}, "--redis-replicas"},
        {{"--redis-wait-ms", "100"}, "--redis-wait-ms"},
        {{"--trust-proxy", ""}, "--trust-proxy"},
        {{"--trust-proxy", "10.0.0.0/33"}, "--trust-proxy"},
        {{"--trust-proxy", "10.0.0.0/8,"}, "--trust-proxy"},
        {{"--trust-proxy", "::1/129"}, "--trust-proxy"},
        {{"--trust-proxy", "proxy.internal"}, "--trust-proxy"},
        {{"--metrics-listen", "9100"}, "--metrics-listen"},
        {{"--max-connections", "0"}, "--max-connections"},
        {{"--max-connections-per-address", "lots"}, "--max-connections-per-address"},
    };
    for (const auto& c : cases) {
        const auto p = parseServerOptions(c.args);
        EXPECT_FALSE(p.options) << c.args[0];
        // The message is searched for the flag, not compared whole, so its wording may change as
        // long as the name stays in it.
        EXPECT_NE(p.error.find(c.named), std::string::npos) << p.error;
    }
}

// --trust-proxy is given twice, once with a comma-separated list, to show that a repeated flag
// adds to the earlier values instead of replacing them.
TEST(ServerOptions, ProxiesMetricsAndCaps) {
    const auto p = parseServerOptions({"--trust-proxy", "10.0.0.0/8,::1", "--trust-proxy",
                                       "192.0.2.7", "--metrics-listen", "[::1]:9100",
                                       "--max-connections", "500",
                                       "--max-connections-per-address", "20"});
    ASSERT_TRUE(p.options) << p.error;
    const ServerOptions& o = *p.options;
    ASSERT_EQ(o.trustedProxies.size(), 3u) << "every --trust-proxy adds its ranges";
    EXPECT_TRUE(TrustedProxies(o.trustedProxies).trusts("10.200.0.1"));
    EXPECT_TRUE(TrustedProxies(o.trustedProxies).trusts("192.0.2.7"));
    EXPECT_FALSE(TrustedProxies(o.trustedProxies).trusts("192.0.2.8"));
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // commas inside the pair.
    EXPECT_EQ(o.metricsListen, (std::pair<std::string, int>{"::1", 9100}));
    EXPECT_EQ(o.maxConnections, 500u);
    EXPECT_EQ(o.maxPerAddress, 20u);
    EXPECT_EQ(o.host, "127.0.0.1") << "--metrics-listen leaves the main address alone";
}

// The rows leave out the port, the database number or both: a missing port becomes 6379 and a
// missing database 0.
TEST(ServerOptions, StoreNamesARedis) {
    const struct {
        std::string url, host;
        int port, db;
    } cases[] = {
        {"redis://127.0.0.1:6380", "127.0.0.1", 6380, 0},
        {"redis://cache.internal", "cache.internal", 6379, 0},
        {"redis://[::1]:7000/3", "::1", 7000, 3},
        {"redis://h/2", "h", 6379, 2},
    };
    for (const auto& c : cases) {
        const auto p = parseServerOptions({"--store", c.url});
        // Both levels are checked, in this order, because store can be read only once options is
        // known to be there.
        ASSERT_TRUE(p.options && p.options->store) << c.url << ": " << p.error;
        EXPECT_EQ(p.options->store->host, c.host) << c.url;
        EXPECT_EQ(p.options->store->port, c.port) << c.url;
        EXPECT_EQ(p.options->store->db, c.db) << c.url;
    }
    // Parsing strips the brackets from an IPv6 host, so url() has to put them back for the text to
    // parse again.
    EXPECT_EQ(parseRedisUrl("redis://[::1]:7000/3")->url(), "redis://[::1]:7000/3");
    EXPECT_FALSE(parseServerOptions({}).options->store) << "SQLite unless asked";
}

TEST(ServerOptions, SentinelUrlsAndTheReplicasAWriteWaitsFor) {
    const struct {
        Args args;
        std::vector<std::pair<std::string, int>> sentinels;  // none: plain redis://
        std::string master;
        int db, replicas, waitMs;
    } cases[] = {
        {{"--store", "redis://h"}, {}, "", 0, 0, 500},
        {{"--store", "redis://h", "--redis-replicas", "2"}, {}, "", 0, 2, 500},
        {{"--store", "redis-sentinel://s1:5000,[::1],s3/zb.main/4"},
         {{"s1", 5000}, {"::1", 26379}, {"s3", 26379}},
         "zb.main",
         4,
         1,
         500},
        {{"--store", "redis-sentinel://s/m", "--redis-replicas", "0", "--redis-wait-ms", "250"},
         {{"s", 26379}},
         "m",
         0,
         0,
         250},
        {{"--redis-wait-ms", "80", "--redis-replicas", "3", "--store", "redis-sentinel://s:1/m"},
         {{"s", 1}},
         "m",
         0,
         3,
         80},
    };
    for (const auto& c : cases) {
        const auto p = parseServerOptions(c.args);
        ASSERT_TRUE(p.options && p.options->store) << c.args[1] << ": " << p.error;
        const RedisAddress& a = *p.options->store;
        std::vector<std::pair<std::string, int>> sentinels;
        // Copied into plain pairs so that one comparison covers the number of sentinels, their
        // order and their ports, 26379 where the URL gives none.
        for (const RedisHost& s : a.sentinels) sentinels.emplace_back(s.host, s.port);
        EXPECT_EQ(sentinels, c.sentinels) << c.args[1];
        EXPECT_EQ(a.master, c.master) << c.args[1];
        EXPECT_EQ(a.db, c.db) << c.args[1];
        EXPECT_EQ(p.options->redisReplicas, c.replicas) << c.args[1];
        EXPECT_EQ(p.options->redisWaitMs, c.waitMs) << c.args[1];
        // The rewritten URL must parse and come out unchanged a second time. It is compared with
        // a.url() and not with the argument, so a default port may be spelled out.
        EXPECT_EQ(parseRedisUrl(a.url())->url(), a.url()) << "written back as read";
    }
    // A literal is needed besides the loop's check, which would still pass if url() dropped the
    // same part both times.
    EXPECT_EQ(parseRedisUrl("redis-sentinel://s1:5000,[::1]:7/m/2")->url(),
              "redis-sentinel://s1:5000,[::1]:7/m/2");
}

}  // namespace
