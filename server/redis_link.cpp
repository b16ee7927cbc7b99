/*
 * Turns a command or a script call into one bounded exchange with the right Redis. Every public
 * call goes through `tries`, which takes a pooled or new connection, runs the call on it, and then
 * gives the connection back, follows a cluster redirect, or drops it and asks for the primary
 * again. `mutex_` guards the pool, the known primary, the slot map and the last problem. It is not
 * recursive, and `problem` takes it, so it must be free whenever something is sent or opened. A
 * generation number ties each connection to the primary it was made for.
 */
#include "server/redis_link.h"

#include <hiredis.h>
#include <poll.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <thread>

#include "server/query.h"

namespace zabolin::server {
namespace {

constexpr int kMaxPort = 65535;
constexpr int kMaxDb = 1 << 20;  // Redis's own bound is its "databases" setting; 16 by default

// The microsecond part must stay below one million, hence the split: 2500 ms becomes 2 s and
// 500000 us.
timeval millis(int ms) {
    return timeval{ms / 1000, (ms % 1000) * 1000};
}

// A deep copy, recursing into arrays, so that the hiredis reply can be freed at once. Texts are
// taken by length, so zero bytes inside them survive.
RedisValue copy(const redisReply& r) {
    RedisValue v;
    switch (r.type) {
        case REDIS_REPLY_INTEGER:
            v.kind = RedisValue::Kind::Integer;
            v.integer = r.integer;
            break;
        case REDIS_REPLY_STRING:
        case REDIS_REPLY_STATUS:
            v.kind = RedisValue::Kind::Text;
            v.text.assign(r.str, r.len);
            break;
        case REDIS_REPLY_ERROR:
            v.kind = RedisValue::Kind::Error;
            v.text.assign(r.str, r.len);
            break;
        case REDIS_REPLY_ARRAY:
            v.kind = RedisValue::Kind::Array;
            v.items.reserve(r.elements);
            for (size_t i = 0; i < r.elements; ++i) v.items.push_back(copy(*r.element[i]));
            break;
        // A nil reply, and any type not listed above, stays `Kind::Nil`.
        default:
            break;
    }
    return v;
}

// `substr` cuts to what is there, so a text shorter than the prefix compares unequal instead of
// reading past its end.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Answers by which a Redis refuses a call without running any of it because it is no primary
// (any more, or not yet): behind Sentinel, the primary is asked for again.
bool notPrimary(const RedisValue& v) {
    return v.isError() && (startsWith(v.text, "READONLY") || startsWith(v.text, "LOADING") ||
                           startsWith(v.text, "MASTERDOWN"));
}

constexpr int kMaxRedirects = 5;  // a slot moves once at a time; more is a cluster in turmoil
constexpr int kClusterSlots = 16384;

bool sameHost(const RedisHost& a, const RedisHost& b) {
    return a.port == b.port && a.host == b.host;
}

// CRC-16/XMODEM, as Redis Cluster hashes keys to slots.
uint16_t crc16(std::string_view text) {
    // Worked bit by bit, each byte entering at the top. "123456789" gives 0x31C3, which is 12739
    // and, being below 16384, also that key's slot.
    uint16_t crc = 0;
    for (const char ch : text) {
        crc ^= uint16_t(uint16_t(static_cast<unsigned char>(ch)) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

// The first key stands for all of them, since they share a hash tag. Without keys there is no
// slot, and `tries` then follows no redirect.
std::optional<int> slotOf(const std::vector<std::string>& keys) {
    if (keys.empty()) return std::nullopt;
    return clusterSlot(keys.front());
}

// `ask` false means MOVED, which is remembered; true means ASK, which holds for one call.
struct Redirection {
    bool ask = false;
    RedisHost at;
};

// "MOVED SLOT HOST:PORT" or "ASK SLOT HOST:PORT"; an empty HOST is the node that answered.
std::optional<Redirection> redirection(const RedisValue& v, const RedisHost& from) {
    if (!clusterMoved(v)) return std::nullopt;
    Redirection r;
    r.ask = startsWith(v.text, "ASK ");
    // Searched from the end because an IPv6 host has colons of its own: "MOVED 3999 ::1:6381"
    // gives host "::1" and port 6381. A space is sure to be found, as `clusterMoved` matched one.
    const size_t space = v.text.rfind(' '), colon = v.text.rfind(':');
    if (colon == std::string::npos || colon < space) return std::nullopt;
    const auto port = plainNumber(std::string_view(v.text).substr(colon + 1), kMaxPort);
    if (!port || *port == 0) return std::nullopt;
    // In "MOVED 3999 :6381" the colon directly follows the space, so the host is the one already
    // connected to.
    r.at.host = colon == space + 1 ? from.host : v.text.substr(space + 1, colon - space - 1);
    r.at.port = int(*port);
    return r;
}

}  // namespace

// "{user}.a" and "{user}.b" both hash "user" and share a slot. In "foo{}{bar}" the first pair is
// empty, so the whole key is hashed; the later pair is not looked at.
int clusterSlot(std::string_view key) {
    // Only the part between the first "{" and the next "}" counts, when it is not empty.
    const size_t open = key.find('{');
    if (open != std::string_view::npos) {
        const size_t close = key.find('}', open + 1);
        if (close != std::string_view::npos && close > open + 1)
            key = key.substr(open + 1, close - open - 1);
    }
    return crc16(key) % kClusterSlots;
}

// The whole text must be used up, so "12x" and " 12" give nothing, as does a value too large for
// `long long`; "-5" is accepted.
std::optional<long long> RedisValue::number() const {
    if (kind == Kind::Integer) return integer;
    if (kind != Kind::Text || text.empty()) return std::nullopt;
    long long n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

// The space in each prefix keeps longer words from matching, and `redirection` relies on it being
// there.
bool clusterMoved(const RedisValue& reply) {
    return reply.isError() && (startsWith(reply.text, "MOVED ") || startsWith(reply.text, "ASK "));
}

// Restores the brackets that `parseHost` strips from an IPv6 host, and leaves out database 0, the
// default.
std::string RedisAddress::url() const {
    auto hostText = [](const std::string& h) {
        return h.find(':') != std::string::npos ? "[" + h + "]" : h;
    };
    const std::string dbText = db ? "/" + std::to_string(db) : "";
    if (!viaSentinel()) return "redis://" + hostText(host) + ":" + std::to_string(port) + dbText;
    std::string text = "redis-sentinel://";
    // The first sentinel is recognised by its address in the vector, so equal entries still get
    // their commas.
    for (const RedisHost& s : sentinels)
        text +=
            (&s == &sentinels.front() ? "" : ",") + hostText(s.host) + ":" + std::to_string(s.port);
    return text + "/" + master + dbText;
}

namespace {

// HOST[:PORT], HOST a name, an IPv4 address or [IPv6]; `port` keeps its value when none is given.
bool parseHost(std::string_view text, RedisHost& out) {
    // Finds the host first and leaves in `text` only what follows it, which must be empty or start
    // with a colon. `out` is written only piece by piece as parts prove valid, so callers discard
    // it on failure.
    std::string_view host;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        // A closing bracket at index 1 means "[]", an empty host.
        if (close == std::string_view::npos || close == 1) return false;
        host = text.substr(1, close - 1);
        text.remove_prefix(close + 1);
    } else {
        // The first colon ends an unbracketed host, so a bare "::1" has an empty host and is
        // refused below; IPv6 needs its brackets.
        const size_t colon = text.find(':');
        host = text.substr(0, colon);
        text.remove_prefix(colon == std::string_view::npos ? text.size() : colon);
        if (host.find_first_of("@?#[],") != std::string_view::npos) return false;
    }
    if (host.empty()) return false;
    if (!text.empty()) {
        if (text.front() != ':') return false;
        const auto port = plainNumber(text.substr(1), kMaxPort);
        if (!port || *port == 0) return false;
        out.port = static_cast<int>(*port);
    }
    out.host = std::string(host);
    return true;
}

// `db` changes only on success. Unlike a port, 0 is a valid value here.
bool parseDb(std::string_view text, int& db) {
    const auto n = plainNumber(text, kMaxDb);
    if (!n) return false;
    db = static_cast<int>(*n);
    return true;
}

// Used for each sentinel written without a port.
constexpr int kSentinelPort = 26379;

// Sentinel's own rule for master names: letters, digits and a few marks, no separators.
bool usableMasterName(std::string_view name) {
    if (name.empty() || name.size() > 128) return false;
    // The cast matters: `isalnum` is undefined for the negative values a plain `char` may hold.
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.')
            return false;
    return true;
}

// For "h1,h2:7000/main/2" the first slash ends the hosts, the second starts the database: master
// "main", db 2, sentinels h1:26379 and h2:7000.
std::optional<RedisAddress> parseSentinelUrl(std::string_view url) {
    RedisAddress a;
    const size_t slash = url.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view hosts = url.substr(0, slash), rest = url.substr(slash + 1);
    const size_t dbSlash = rest.find('/');
    if (dbSlash != std::string_view::npos) {
        if (!parseDb(rest.substr(dbSlash + 1), a.db)) return std::nullopt;
        rest = rest.substr(0, dbSlash);
    }
    if (!usableMasterName(rest)) return std::nullopt;
    a.master = std::string(rest);
    // Runs at least once, so a parsed address has a sentinel and `viaSentinel()` is true. An empty
    // entry, as after a trailing comma, fails in `parseHost` and refuses the whole URL.
    while (true) {
        const size_t comma = hosts.find(',');
        RedisHost s{"", kSentinelPort};
        if (!parseHost(hosts.substr(0, comma), s)) return std::nullopt;
        a.sentinels.push_back(std::move(s));
        if (comma == std::string_view::npos) break;
        hosts.remove_prefix(comma + 1);
    }
    a.host = a.sentinels.front().host;  // a first place to name; the primary is asked for
    a.port = a.sentinels.front().port;
    return a;
}

}  // namespace

std::optional<RedisAddress> parseRedisUrl(std::string_view url) {
    constexpr std::string_view scheme = "redis://", sentinel = "redis-sentinel://";
    if (startsWith(url, sentinel)) return parseSentinelUrl(url.substr(sentinel.size()));
    if (!startsWith(url, scheme)) return std::nullopt;
    url.remove_prefix(scheme.size());
    RedisAddress a;
    const size_t slash = url.find('/');
    if (slash != std::string_view::npos) {
        if (!parseDb(url.substr(slash + 1), a.db)) return std::nullopt;
        url = url.substr(0, slash);
    }
    // Carries the default port in, since `parseHost` sets it only when the text names one.
    RedisHost h{"", a.port};
    if (!parseHost(url, h)) return std::nullopt;
    a.host = h.host;
    a.port = h.port;
    return a;
}

// Owns one hiredis context, so dropping the `unique_ptr` closes the socket. This also covers a
// context whose connect failed.
struct RedisLink::Connection {
    redisContext* context = nullptr;
    // The link's generation when this was opened; once it differs, the connection is not reused.
    uint64_t generation = 0;
    // The node really connected to: it selects idle connections by node and fills in the empty
    // host of a redirect.
    RedisHost at;
    ~Connection() {
        if (context) redisFree(context);
    }
    // Redis never speaks first: anything to read on an idle connection is its end (Redis closed
    // it, or was restarted), or a protocol fault. Either way it cannot carry the next call.
    bool stillOpen() const {
        // A zero timeout makes this a check without waiting. Only 0, nothing to report, counts as
        // open; data, a hangup or a failed poll do not.
        pollfd p{context->fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }
};

RedisLink::RedisLink(RedisAddress address, Limits limits)
    : address_(std::move(address)), limits_(limits) {}

// Defined here because destroying the pool needs the complete `Connection` type, which the header
// only declares.
RedisLink::~RedisLink() = default;

// Each script has its own allocation, so the returned pointer stays valid when the vector grows.
// It is also the key into `shas_`.
const RedisScript* RedisLink::add(std::string source) {
    std::lock_guard lock(mutex_);
    scripts_.push_back(std::make_unique<RedisScript>(RedisScript{std::move(source)}));
    return scripts_.back().get();
}

std::string RedisLink::lastProblem() const {
    std::lock_guard lock(mutex_);
    return lastProblem_;
}

// Must be called without `mutex_`, which `lastProblem` takes. A reply that is no error can only
// have had the wrong shape for its caller.
std::string RedisLink::explain(const std::optional<RedisValue>& reply) const {
    // Redis's messages name commands and keys, never the values sent with them.
    if (!reply) return lastProblem();
    return reply->isError() ? reply->text : std::string("an answer of another shape");
}

void RedisLink::problem(std::string why) {
    std::lock_guard lock(mutex_);
    lastProblem_ = std::move(why);
}

// Blocks for up to the connect limit, so it runs without `mutex_`. The generation is only stamped
// on here; the caller decides which one applies.
std::unique_ptr<RedisLink::Connection> RedisLink::open(const RedisHost& at, uint64_t generation) {
    auto c = std::make_unique<Connection>();
    c->generation = generation;
    c->at = at;
    c->context = redisConnectWithTimeout(at.host.c_str(), at.port, millis(limits_.connectMs));
    // hiredis reports failure in two ways: a null context when memory ran out, or a context with
    // `err` set.
    if (!c->context || c->context->err) {
        problem(std::string("cannot connect: ") + (c->context ? c->context->errstr : "no memory"));
        return nullptr;
    }
    if (redisSetTimeout(c->context, millis(limits_.commandMs)) != REDIS_OK) {
        problem("cannot set a time limit on the connection");
        return nullptr;
    }
    return c;
}

// Tries the sentinels in their listed order and returns the first primary that confirms its role.
// Any failure moves on to the next sentinel, leaving its reason in `lastProblem_`. These
// connections carry generation 0 and never enter the pool; they close at the end of each round.
std::optional<RedisHost> RedisLink::askSentinels() {
    for (const RedisHost& sentinel : address_.sentinels) {
        const auto s = open(sentinel, 0);
        if (!s) continue;
        const auto named = send(*s, {"SENTINEL", "get-master-addr-by-name", address_.master});
        if (!named) continue;
        // A sentinel that does not know the name answers nil, which ends up here; a known one
        // answers host and port.
        if (named->kind != RedisValue::Kind::Array || named->items.size() != 2) {
            problem("a sentinel does not know the primary " + address_.master +
                    (named->isError() ? ": " + named->text : std::string()));
            continue;
        }
        RedisHost primary{named->items[0].text, 0};
        const auto port = named->items[1].number();
        if (!port || *port < 1 || *port > kMaxPort) continue;
        primary.port = int(*port);
        // A sentinel can still name a primary that has been demoted since (or is not yet told):
        // the Redis there decides.
        const auto p = open(primary, 0);
        if (!p) continue;
        const auto role = send(*p, {"ROLE"});
        if (!role) continue;
        if (role->kind == RedisValue::Kind::Array && !role->items.empty() &&
            role->items[0].text == "master")
            return primary;
        problem("the Redis a sentinel names as primary " + address_.master + " is not one (ROLE " +
                (role->items.empty() ? role->text : role->items[0].text) + ")");
    }
    return std::nullopt;
}

// Checks for a known primary, then again under `askMutex_`, so threads that waited take the first
// one's answer. The locks are always taken in the order `askMutex_`, then `mutex_`, and `mutex_`
// is free while the sentinels are asked.
std::optional<RedisLink::Target> RedisLink::target() {
    {
        std::lock_guard lock(mutex_);
        // Without Sentinel the generation stays 0 for good, so these connections do not go stale
        // by it.
        if (!address_.viaSentinel()) return Target{{address_.host, address_.port}, 0};
        if (primary_) return Target{*primary_, generation_};
    }
    std::lock_guard asking(askMutex_);
    {
        std::lock_guard lock(mutex_);
        if (primary_) return Target{*primary_, generation_};  // found while this one waited
    }
    auto found = askSentinels();
    std::lock_guard lock(mutex_);
    if (!found) return std::nullopt;
    primary_ = std::move(found);
    // From the start: the first primary found makes this 1, losing it makes it 2, the next one
    // found 3. A connection stamped 1 can then no longer match.
    ++generation_;
    return Target{*primary_, generation_};
}

// The generation must be the one the failed call used. If two threads fail on generation 1, the
// first raises it and the second returns here, so it cannot discard a primary found in the
// meantime.
void RedisLink::lost(uint64_t generation) {
    std::lock_guard lock(mutex_);
    if (!address_.viaSentinel() || generation != generation_) return;
    primary_.reset();
    ++generation_;
    idle_.clear();
}

// A given node is used as it is; otherwise `target` decides, which may ask the sentinels.
std::unique_ptr<RedisLink::Connection> RedisLink::connect(const std::optional<RedisHost>& node) {
    std::optional<Target> t;
    if (node) {
        std::lock_guard lock(mutex_);
        t = Target{*node, generation_};
    } else {
        t = target();
    }
    if (!t) return nullptr;
    auto c = open(t->at, t->generation);
    if (!c) {
        lost(t->generation);
        return nullptr;
    }
    // The selected database belongs to the connection, so each new one needs this before it is
    // used. On failure the connection is dropped, lest calls run in database 0.
    if (address_.db != 0) {
        const auto selected = send(*c, {"SELECT", std::to_string(address_.db)});
        if (!selected || selected->isError()) {
            if (selected) problem("SELECT: " + selected->text);
            return nullptr;
        }
    }
    return c;
}

// Looks from the most recently returned connection backwards. Without a node any idle one will do;
// in a cluster a wrong guess is put right by MOVED.
std::unique_ptr<RedisLink::Connection> RedisLink::take(const std::optional<RedisHost>& node) {
    {
        std::lock_guard lock(mutex_);
        for (size_t i = idle_.size(); i-- > 0;) {
            Connection& c = *idle_[i];
            if (node && !sameHost(c.at, *node)) continue;
            // Taken out of the pool before it is tested, so one that is stale or closed is
            // destroyed here and the search goes on.
            std::unique_ptr<Connection> taken = std::move(idle_[i]);
            idle_.erase(idle_.begin() + std::ptrdiff_t(i));
            if (taken->generation == generation_ && taken->stillOpen()) return taken;
        }
    }
    return connect(node);
}

// Nothing means no preference, not a failure.
std::optional<RedisHost> RedisLink::nodeFor(std::optional<int> slot) const {
    if (!slot) return std::nullopt;
    std::lock_guard lock(mutex_);
    const auto found = slots_.find(*slot);
    if (found == slots_.end()) return std::nullopt;
    return found->second;
}

// The caller must not touch the connection afterwards: another thread may already have it. One of
// an old generation, or beyond `idleKept`, is closed instead.
void RedisLink::giveBack(std::unique_ptr<Connection> c) {
    std::lock_guard lock(mutex_);
    if (c->generation == generation_ && idle_.size() < limits_.idleKept)
        idle_.push_back(std::move(c));
}

// Lengths go along with the pointers, so arguments may hold spaces or zero bytes. The pointers
// refer into `args`, which outlives the call.
std::optional<RedisValue> RedisLink::send(Connection& c, const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    argv.reserve(args.size());
    lengths.reserve(args.size());
    for (const std::string& a : args) {
        argv.push_back(a.data());
        lengths.push_back(a.size());
    }
    auto* reply = static_cast<redisReply*>(
        redisCommandArgv(c.context, int(args.size()), argv.data(), lengths.data()));
    // No reply means a broken connection or a timeout. hiredis cannot use the context again, so
    // callers let the connection go rather than give it back.
    if (!reply) {
        problem(std::string("connection lost: ") + c.context->errstr);
        return std::nullopt;
    }
    RedisValue v = copy(*reply);
    freeReplyObject(reply);
    return v;
}

// Runs `call` until it gets an answer worth returning. `call` receives the connection and whether
// it must send ASKING first. Another try is made only where the command is known not to have run:
// no connection, TRYAGAIN, or, behind Sentinel, a refusal by a Redis that is no primary.
template <class Call>
std::optional<RedisValue> RedisLink::tries(std::optional<int> slot, Call call) {
    // One try on a single Redis; behind Sentinel, and in a cluster whose slot is moving, a few.
    const int count = std::max(1, limits_.failoverTries);
    std::optional<RedisValue> v;
    for (int attempt = 0; attempt < count; ++attempt) {
        // The pause grows with each try: with the default limits 50, 100 and 150 ms, 300 ms in
        // all.
        if (attempt > 0)
            std::this_thread::sleep_for(
                std::chrono::milliseconds(limits_.failoverPauseMs * attempt));
        // The node is looked up anew on each try, so a slot learned from MOVED counts at once.
        std::unique_ptr<Connection> c = take(nodeFor(slot));
        if (!c) {  // nothing was sent; lastProblem says why
            v.reset();
            if (!address_.viaSentinel()) return v;
            continue;
        }
        v = call(*c, false);
        // A cluster node that does not hold the slot names the one that does: MOVED for good
        // (remembered), ASK for this one call while the slot moves. Nothing ran on the first.
        for (int hop = 0; v && slot && hop < kMaxRedirects; ++hop) {
            // When the hops run out, the last redirect goes to the caller as an error reply.
            auto to = redirection(*v, c->at);
            if (!to) break;
            if (!to->ask) {
                std::lock_guard lock(mutex_);
                slots_[*slot] = to->at;
            }
            // A node that redirects is healthy, so its connection goes back to the pool before the
            // next is taken.
            giveBack(std::move(c));
            c = take(to->at);
            if (!c) return std::nullopt;
            v = call(*c, to->ask);
        }
        // TRYAGAIN: the slot's keys are between two nodes just now; nothing ran.
        if (v && v->isError() && startsWith(v->text, "TRYAGAIN")) {
            giveBack(std::move(c));
            problem(v->text);
            continue;
        }
        // Any other reply is final, error replies included; only the caller can judge those.
        if (v && !notPrimary(*v)) {
            giveBack(std::move(c));
            return v;
        }
        // Reached with no reply or with a refusal. The connection is not given back, so it closes
        // when `c` goes out of scope.
        lost(c->generation);
        // A connection that broke after the call went out may have run it: not sent again.
        if (!v) return v;
        problem(v->text);
        if (!address_.viaSentinel()) return v;
    }
    // All tries are used up: this is the last refusal, or nothing if the last try found no
    // connection.
    return v;
}

// Takes the second word as the key, as in GET KEY. A one-word command has no slot and goes to any
// node.
std::optional<RedisValue> RedisLink::command(const std::vector<std::string>& args) {
    const std::optional<int> slot =
        args.size() > 1 ? std::optional<int>(clusterSlot(args[1])) : std::nullopt;
    return tries(slot, [&](Connection& c, bool asking) -> std::optional<RedisValue> {
        if (asking && !send(c, {"ASKING"})) return std::nullopt;
        return send(c, args);
    });
}

// Two rounds suffice. With a digest Redis has forgotten, the first round gets NOSCRIPT and the
// second loads and calls. The digest depends only on the source, so one entry serves all cluster
// nodes, and a node that lacks the script gets it the same way.
std::optional<RedisValue> RedisLink::evalsha(Connection& c, const RedisScript& script,
                                             const std::vector<std::string>& keys,
                                             const std::vector<std::string>& args, bool asking) {
    std::string sha;
    {
        std::lock_guard lock(mutex_);
        if (const auto found = shas_.find(&script); found != shas_.end()) sha = found->second;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (sha.empty()) {
            const auto loaded = send(c, {"SCRIPT", "LOAD", script.source});
            if (!loaded) return std::nullopt;
            // An error is returned as a value, so that `tries` can still recognise a Redis that is
            // loading or no primary.
            if (loaded->kind != RedisValue::Kind::Text) {
                problem("SCRIPT LOAD: " + loaded->text);
                return loaded;
            }
            sha = loaded->text;
            // Held only to the end of this block, since the sends below may need the mutex for
            // `problem`.
            std::lock_guard lock(mutex_);
            shas_[&script] = sha;
        }
        // The key count tells Redis where the keys end: two keys and one argument make EVALSHA,
        // digest, 2, key, key, argument.
        std::vector<std::string> call = {"EVALSHA", sha, std::to_string(keys.size())};
        call.insert(call.end(), keys.begin(), keys.end());
        call.insert(call.end(), args.begin(), args.end());
        if (asking && !send(c, {"ASKING"})) return std::nullopt;  // for the next command only
        auto v = send(c, call);
        // NOSCRIPT: this Redis has not seen the script (it was restarted, or its scripts were
        // flushed); nothing ran, so loading it and calling again is safe.
        if (!v || !v->isError() || !startsWith(v->text, "NOSCRIPT")) return v;
        sha.clear();
    }
    problem("the script is not kept by Redis");
    return std::nullopt;
}

std::optional<RedisValue> RedisLink::run(const RedisScript& script,
                                         const std::vector<std::string>& keys,
                                         const std::vector<std::string>& args) {
    return tries(slotOf(keys), [&](Connection& c, bool asking) {
        return evalsha(c, script, keys, args, asking);
    });
}

// WAIT must follow on the same connection, as it counts that connection's writes, so it is part of
// the call, before the connection goes back to the pool.
std::optional<RedisValue> RedisLink::runKept(const RedisScript& script,
                                             const std::vector<std::string>& keys,
                                             const std::vector<std::string>& args) {
    return tries(slotOf(keys), [&](Connection& c, bool asking) -> std::optional<RedisValue> {
        auto v = evalsha(c, script, keys, args, asking);
        if (!v || v->isError() || limits_.replicas <= 0) return v;
        // WAIT answers how many replicas have everything this connection wrote so far.
        const auto waited =
            send(c, {"WAIT", std::to_string(limits_.replicas), std::to_string(limits_.waitMs)});
        // Without an answer to WAIT the write may still stand, and `tries` does not send it again.
        if (!waited) return waited;
        const auto reached = waited->number();
        // With 2 replicas asked for and 1 reached, the caller gets the error "the write reached 1
        // of 2 replicas within 500 ms".
        if (!reached || *reached < limits_.replicas) {
            std::string why = "the write reached " +
                              (reached ? std::to_string(*reached) : waited->text) + " of " +
                              std::to_string(limits_.replicas) + " replicas within " +
                              std::to_string(limits_.waitMs) + " ms";
            problem(why);
            // The script has already run on the primary. This text matches none of the refusals
            // `tries` repeats, so the write is not run twice.
            return RedisValue{RedisValue::Kind::Error, 0, std::move(why), {}};
        }
        return v;
    });
}

}  // namespace zabolin::server
