/*
 * Turns the server's command-line words into one ServerOptions, or into a message saying what is
 * wrong with them, and holds the usage text. The parser walks the words once from left to right
 * and writes each accepted value over the default already in the struct, while small helpers judge
 * links, contact text, listen addresses and rates. Rules that tie several flags together are
 * checked after the walk, so the order of the flags does not matter to them. The first error ends
 * the parse, and the half-filled struct is dropped with it.
 */
#include "server/server_options.h"

#include <cmath>
#include <cstdlib>

#include "protocol/protocol.h"
#include "server/query.h"
#include "server/replay_verifier.h"

namespace zabolin::server {
namespace {

constexpr int kMaxPort = 65535;
constexpr int64_t kMaxConnections = 1000000;  // far beyond what one process can hold open
constexpr size_t kMaxLinkLength = 1024;
constexpr double kMaxRate = 1e6;           // requests; beyond this the limit means nothing anyway
constexpr size_t kMaxContactLength = 200;  // bytes: an address or a line, not a letter
constexpr int kMaxReplicas = 100;
constexpr int kMaxWaitMs = 60000;  // a request waits no longer than this for a write

// An address that goes into a reply as one field: http(s), printable, no field separators.
bool usableLink(const std::string& link) {
    // The limit counts bytes, and a link of exactly 1024 still passes.
    if (link.size() > kMaxLinkLength) return false;
    if (link.rfind("http://", 0) != 0 && link.rfind("https://", 0) != 0) return false;
    for (const char c : link) {
        // Plain char may be signed: without the cast a byte from 0x80 up would be negative, count
        // as below 0x20 and be refused as a control character.
        const auto b = static_cast<unsigned char>(c);
        // Space (0x20) is refused here along with the control characters, while usableContact lets
        // it through. Bytes above 0x7f pass.
        if (b <= 0x20 || b == 0x7f || c == '|' || c == ',' || c == '#') return false;
    }
    return true;
}

// One line of valid UTF-8 for a page: HTML escaping makes any such text safe to show.
bool usableContact(const std::string& text) {
    // Text counts as valid UTF-8 when validUtf8 gives it back unchanged. The length is in bytes,
    // so 200 two-byte letters are already too long.
    if (text.empty() || text.size() > kMaxContactLength || protocol::validUtf8(text) != text)
        return false;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Refusing control characters is what keeps the text to one line: a newline is 0x0a and a
        // tab 0x09.
        if (b < 0x20 || b == 0x7f) return false;
    }
    return true;
}

// Splits ADDR:PORT at the last colon. "[::1]:8642" gives the host "::1" and port 8642; "::1:8642"
// is refused. The host is not looked up here.
bool parseListen(const std::string& text, std::string& hostOut, int& portOut) {
    const size_t colon = text.rfind(':');
    // A colon at position 0 would mean an empty host. Refusing it also makes the host.front()
    // below valid.
    if (colon == std::string::npos || colon == 0) return false;
    std::string host = text.substr(0, colon);
    if (host.front() == '[') {
        // Fewer than three characters means "[" or "[]", with no address inside.
        if (host.size() < 3 || host.back() != ']') return false;
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        return false;  // a bare IPv6 address needs brackets to tell it from the port
    }
    // The upper bound of 65535 is also what lets the port fit the int it is cast to below.
    const auto port = plainNumber(text.substr(colon + 1), kMaxPort);
    if (!port) return false;
    // The outputs are written once everything has passed, so a refused text leaves the caller's
    // values as they were.
    hostOut = host;
    portOut = static_cast<int>(*port);
    return true;
}

// Reads a rate from 0 to kMaxRate, fractions allowed. Zero passes here because the two callers
// treat it differently: a burst of 0 means no limit, while a per-second rate of 0 is refused.
bool parseRate(const std::string& text, double& out) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod accepts more than a rate may be. Empty text leaves `end` on the terminator and would
    // read as 0; "3x" stops at the x; "nan" parses and would slip through both range comparisons,
    // which are false for it.
    if (text.empty() || *end != '\0' || !std::isfinite(v) || v < 0 || v > kMaxRate) return false;
    out = v;
    return true;
}

}  // namespace

// The defaults quoted in this text are typed by hand. A change to 8642, 500, 10000 or 256 in
// ServerOptions has to be made here as well.
const char* serverUsage() {
    return "usage: zabolin-server [options]\n"
           "       zabolin-server admin [--db PATH | --store URL] COMMAND (see admin --help)\n"
           "  --listen ADDR:PORT       address to serve on (default 127.0.0.1:8642; port 0 picks "
           "a\n"
           "                           free one and prints it as the first line)\n"
           "  --db PATH                ranking database file (default zabolin-server.db)\n"
           "  --store redis://HOST:PORT[/DB]\n"
           "                           keep the ranking and the rate limit in this Redis instead,\n"
           "                           shared by every server started with the same address\n"
           "                           (or any one node of a Redis Cluster)\n"
           "  --store redis-sentinel://HOST:PORT[,HOST:PORT...]/MASTER[/DB]\n"
           "                           the same in the Redis primary these sentinels know as\n"
           "                           MASTER, followed through a failover\n"
           "  --redis-replicas N       a score counts as kept (\"success\") only once N replicas\n"
           "                           have it (default 1 with redis-sentinel://, else 0)\n"
           "  --redis-wait-ms MS       how long a write waits for those replicas (default 500)\n"
           "  --public-url URL         base address clients reach this server at, ending in /\n"
           "                           (default: the address each request was sent to)\n"
           "  --banner FILE            PNG picture for the promotional banner (default: the one\n"
           "                           built with the game's assets, else one drawn at start)\n"
           "  --banner-link URL        where the banner leads (default: this server's home page)\n"
           "  --share-ios URL|NON      first share link (default NON)\n"
           "  --share-android URL|NON  second share link (default: this server's home page)\n"
           "  --contact TEXT           who the privacy policy says to write to about removing an\n"
           "                           entry (default: the operator of this server)\n"
           "  --rate-burst N           requests one address may make at once (default 30; 0: no\n"
           "                           limit)\n"
           "  --rate-per-second X      requests per second an address earns back (default 3)\n"
           "  --replayer PATH          the game's program, which re-plays the replay sent with a\n"
           "                           new best to verify it (default: zabolin beside this\n"
           "                           program; none: replays are not taken)\n"
           "  --public verified|all    the bests the public ranking page shows: only those a\n"
           "                           replay proved, or all but the disputed (default all)\n"
           "  --admin-socket PATH      the operator's socket (default PATH.admin beside --db;\n"
           "                           for --store, in $XDG_RUNTIME_DIR/zabolin-server)\n"
           "  --replay-workers N       replays checked at once, 1 to 64, each in a child process\n"
           "                           (default: the cores, at most 8)\n"
           "  --trust-proxy CIDR[,CIDR...]\n"
           "                           reverse proxies (IPv4 or IPv6 ranges) whose\n"
           "                           X-Forwarded-For or Forwarded header names the client\n"
           "  --metrics-listen ADDR:PORT\n"
           "                           serve /healthz and /metrics on this address alone (default:\n"
           "                           on the main one, to loopback clients only)\n"
           "  --max-connections N      open connections in all (default 10000)\n"
           "  --max-connections-per-address N\n"
           "                           open connections from one client address (default 256)\n"
           "  --help                   display this help and exit\n"
           "  --version                output version information and exit\n";
}

// A new flag that takes a value needs an entry in `known`, a branch of its own before the last
// one, and a line in the usage text. When a flag is repeated the last value wins, except for
// --trust-proxy, whose ranges add up.
ParsedOptions parseServerOptions(const std::vector<std::string>& args) {
    ServerOptions o;
    // The fields themselves hold defaults, so their values cannot show whether the flag was given;
    // the checks after the loop need to know that.
    bool dbGiven = false, waitGiven = false;
    // Unset differs from an explicit 0: with a Sentinel store, leaving the flag out gives 1
    // replica, while "--redis-replicas 0" stays 0.
    std::optional<int> replicas;
    auto bad = [](const std::string& why) { return ParsedOptions{std::nullopt, why}; };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        // Flags without a value are handled first, since everything past the `known` test consumes
        // the next word. Parsing goes on after --help, so a bad flag behind it is still an error.
        if (flag == "--help" || flag == "-h") {
            o.help = true;
            continue;
        }
        if (flag == "--version") {
            o.version = true;
            continue;
        }
        const bool known = flag == "--listen" || flag == "--db" || flag == "--public-url" ||
                           flag == "--banner" || flag == "--banner-link" || flag == "--share-ios" ||
                           flag == "--share-android" || flag == "--rate-burst" ||
                           flag == "--rate-per-second" || flag == "--contact" ||
                           flag == "--store" || flag == "--replayer" || flag == "--admin-socket" ||
                           flag == "--replay-workers" || flag == "--redis-replicas" ||
                           flag == "--redis-wait-ms" || flag == "--trust-proxy" ||
                           flag == "--metrics-listen" || flag == "--max-connections" ||
                           flag == "--max-connections-per-address" || flag == "--public";
        // Tested before the missing value, so a mistyped last flag is reported as unknown. The
        // form "--db=PATH" is unknown too, as the whole word is compared.
        if (!known) return bad("unknown option " + flag);
        if (i + 1 >= args.size()) return bad("option " + flag + " needs a value");
        // The next word is the value whatever it looks like: "--db --help" names a file "--help".
        // The increment keeps the loop from reading it again as a flag.
        const std::string& v = args[++i];
        if (flag == "--store") {
            o.store = parseRedisUrl(v);
            if (!o.store)
                return bad(std::string("option --store needs ") + kRedisUrlForms + ", not " + v);
        } else if (flag == "--public") {
            if (v != "verified" && v != "all") return bad("option --public needs verified or all");
            o.publicBests = v == "verified" ? PublicBests::Verified : PublicBests::All;
        } else if (flag == "--redis-replicas") {
            const auto n = plainNumber(v, kMaxReplicas);
            if (!n) return bad("option --redis-replicas needs a number from 0 to " +
                               std::to_string(kMaxReplicas));
            replicas = static_cast<int>(*n);
        } else if (flag == "--redis-wait-ms") {
            const auto n = plainNumber(v, kMaxWaitMs);
            if (!n || *n == 0)
                return bad("option --redis-wait-ms needs milliseconds from 1 to " +
                           std::to_string(kMaxWaitMs));
            o.redisWaitMs = static_cast<int>(*n);
            waitGiven = true;
        } else if (flag == "--admin-socket") {
            // An empty adminSocket stands for the default place, so an empty value is refused
            // instead of quietly choosing it.
            if (v.empty()) return bad("option --admin-socket needs a file name");
            o.adminSocket = v;
        } else if (flag == "--replayer") {
            if (v.empty()) return bad("option --replayer needs a program's path or none");
            // The word "none" is stored as it stands; turning it into "no replays" is left to the
            // code that reads this field.
            o.replayer = v;
        } else if (flag == "--replay-workers") {
            const auto n = plainNumber(v, kMaxReplayWorkers);
            // In ServerOptions 0 means a count chosen from the cores. That is had by leaving the
            // flag out, not by passing 0.
            if (!n || *n < 1)
                return bad("option --replay-workers needs a number from 1 to " +
                           std::to_string(kMaxReplayWorkers));
            o.replayWorkers = static_cast<unsigned>(*n);
        } else if (flag == "--listen") {
            if (!parseListen(v, o.host, o.port))
                return bad("option --listen needs ADDR:PORT, not " + v);
        } else if (flag == "--metrics-listen") {
            // The optional is filled before the text is parsed, so parseListen can write straight
            // into the pair. On failure the whole struct is discarded, and the empty pair with it.
            auto& at = o.metricsListen.emplace();
            if (!parseListen(v, at.first, at.second))
                return bad("option --metrics-listen needs ADDR:PORT, not " + v);
        } else if (flag == "--trust-proxy") {
            const auto ranges = parseCidrList(v);
            if (!ranges) return bad("option --trust-proxy needs CIDR[,CIDR...], not " + v);
            // Appends, so the flag may be given several times as well as with a comma-separated
            // list.
            o.trustedProxies.insert(o.trustedProxies.end(), ranges->begin(), ranges->end());
        } else if (flag == "--max-connections" || flag == "--max-connections-per-address") {
            const auto n = plainNumber(v, kMaxConnections);
            if (!n || *n < 1)
                return bad("option " + flag + " needs a number from 1 to " +
                           std::to_string(kMaxConnections));
            (flag == "--max-connections" ? o.maxConnections : o.maxPerAddress) = size_t(*n);
        } else if (flag == "--db") {
            if (v.empty()) return bad("option --db needs a file name");
            o.db = v;
            dbGiven = true;
        } else if (flag == "--public-url") {
            // usableLink has to come first: it refuses an empty string, for which back() would be
            // undefined.
            if (!usableLink(v) || v.back() != '/')
                return bad("option --public-url needs an http(s) address ending in /");
            o.publicUrl = v;
        } else if (flag == "--banner") {
            if (v.empty()) return bad("option --banner needs a file name");
            o.banner = v;
        } else if (flag == "--banner-link") {
            if (!usableLink(v)) return bad("option --banner-link needs an http(s) address");
            o.bannerLink = v;
        } else if (flag == "--share-ios" || flag == "--share-android") {
            // NON is compared first because it has no http(s) prefix and usableLink would refuse
            // it.
            if (v != "NON" && !usableLink(v))
                return bad("option " + flag + " needs an http(s) address or NON");
            (flag == "--share-ios" ? o.shareIos : o.shareAndroid.emplace()) = v;
        } else if (flag == "--contact") {
            if (!usableContact(v))
                return bad("option --contact needs one line of text, at most " +
                           std::to_string(kMaxContactLength) + " bytes");
            o.contact = v;
        } else if (flag == "--rate-burst") {
            // Accepts 0, 1 or 1.5 but not 0.5. parseRate may already have stored the 0.5 by then,
            // which does no harm as the error drops the struct.
            if (!parseRate(v, o.rateLimit.burst) ||
                (o.rateLimit.burst > 0 && o.rateLimit.burst < 1))
                return bad("option --rate-burst needs 0 or a number from 1 on");
        } else if (!parseRate(v, o.rateLimit.perSecond) || o.rateLimit.perSecond <= 0) {
            // This last branch is --rate-per-second by elimination: a flag added to `known`
            // without its own branch would end up here.
            return bad("option --rate-per-second needs a number above 0");
        }
    }
    // Giving --db counts even when it names the default file.
    if (dbGiven && o.store)
        return bad("options --db and --store choose two places for one ranking");
    if ((replicas || waitGiven) && !o.store)
        return bad("options --redis-replicas and --redis-wait-ms need --store");
    // Behind Sentinel a write only the primary had would be lost with it in a failover.
    if (o.store) o.redisReplicas = replicas.value_or(o.store->viaSentinel() ? 1 : 0);
    // Options are returned for --help and --version too, so the caller has to look at those two
    // before starting a server.
    return {o, ""};
}

}  // namespace zabolin::server
