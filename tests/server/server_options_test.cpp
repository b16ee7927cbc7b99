// zabolin-server's command line: what each flag sets, and the values refused.
#include "server/server_options.h"

#include <gtest/gtest.h>

namespace {
using namespace zabolin::server;
using Args = std::vector<std::string>;

TEST(ServerOptions, Defaults) {
    const auto p = parseServerOptions({});
    ASSERT_TRUE(p.options);
    EXPECT_EQ(p.options->host, "127.0.0.1");
    EXPECT_EQ(p.options->port, 8642);
    EXPECT_EQ(p.options->shareIos, "NON");
    EXPECT_FALSE(p.options->shareAndroid);
    EXPECT_FALSE(p.options->bannerLink);
    EXPECT_GT(p.options->rateLimit.burst, 0);
}

TEST(ServerOptions, FlagsSetWhatTheySay) {
    const auto p = parseServerOptions({"--listen", "[::1]:0", "--db", "x.db", "--banner", "b.png",
                                       "--banner-link", "https://example.org/news", "--share-ios",
                                       "https://apps.example/z", "--share-android", "NON",
                                       "--public-url", "https://scores.example/z/", "--rate-burst",
                                       "0", "--rate-per-second", "2.5", "--contact",
                                       "運営 <ops@example.org>", "--public", "verified"});
    ASSERT_TRUE(p.options) << p.error;
    const ServerOptions& o = *p.options;
    EXPECT_EQ(o.host, "::1");
    EXPECT_EQ(o.port, 0);
    EXPECT_EQ(o.db, "x.db");
    EXPECT_EQ(o.banner, "b.png");
    EXPECT_EQ(o.bannerLink, "https://example.org/news");
    EXPECT_EQ(o.shareIos, "https://apps.example/z");
    EXPECT_EQ(o.shareAndroid, "NON");
    EXPECT_EQ(o.publicUrl, "https://scores.example/z/");
    EXPECT_EQ(o.rateLimit.burst, 0);
    EXPECT_EQ(o.rateLimit.perSecond, 2.5);
    EXPECT_EQ(o.contact, "運営 <ops@example.org>") << "kept as typed; the page escapes it";
    EXPECT_EQ(parseServerOptions({}).options->contact, "");
    EXPECT_EQ(o.publicBests, PublicBests::Verified);
    EXPECT_EQ(parseServerOptions({}).options->publicBests, PublicBests::All);
    EXPECT_EQ(parseServerOptions({"--public", "all"}).options->publicBests, PublicBests::All);
    EXPECT_TRUE(parseServerOptions({"--help"}).options->help);
    EXPECT_TRUE(parseServerOptions({"--version"}).options->version);
}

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
    };
    for (const auto& c : cases) {
        const auto p = parseServerOptions(c.args);
        EXPECT_FALSE(p.options) << c.args[0];
        EXPECT_NE(p.error.find(c.named), std::string::npos) << p.error;
    }
}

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
        ASSERT_TRUE(p.options && p.options->store) << c.url << ": " << p.error;
        EXPECT_EQ(p.options->store->host, c.host) << c.url;
        EXPECT_EQ(p.options->store->port, c.port) << c.url;
        EXPECT_EQ(p.options->store->db, c.db) << c.url;
    }
    EXPECT_EQ(parseRedisUrl("redis://[::1]:7000/3")->url(), "redis://[::1]:7000/3");
    EXPECT_FALSE(parseServerOptions({}).options->store) << "SQLite unless asked";
}

}  // namespace
