/*
 * Turns a call from any thread into a blocking hiredis round trip. `command` and `run` both take a
 * connection, idle or new, send on it, and give it back only if a reply came; otherwise the owning
 * pointer goes out of scope and closes it. `mutex_` guards the idle connections, the scripts,
 * their digests and the last problem. It is not recursive and `problem` locks it, so no caller may
 * hold it when calling `problem`, `send` or `connect`; this also keeps network waits outside the
 * lock.
 */
#include "server/redis_link.h"

#include <hiredis.h>
#include <poll.h>

#include <charconv>
#include <cstdio>

#include "server/query.h"

namespace zabolin::server {
namespace {

constexpr int kMaxPort = 65535;
constexpr int kMaxDb = 1 << 20;  // Redis's own bound is its "databases" setting; 16 by default

// Splits milliseconds into seconds and microseconds: 2500 becomes {2, 500000}.
timeval millis(int ms) {
    return timeval{ms / 1000, (ms % 1000) * 1000};
}

// Deep copy, so the result stays valid after `send` frees the hiredis reply. Text is taken by
// length, so zero bytes in a value survive. Nil, and any type without a case here, stays
// Kind::Nil.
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
        default:
            break;
    }
    return v;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::optional<long long> RedisValue::number() const {
    if (kind == Kind::Integer) return integer;
    if (kind != Kind::Text || text.empty()) return std::nullopt;
    long long n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text must be consumed: "12" gives 12, while "12a", " 12" and a number too large
    // for long long give nothing.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

std::string RedisAddress::url() const {
    const std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return "redis://" + h + ":" + std::to_string(port) + (db ? "/" + std::to_string(db) : "");
}

std::optional<RedisAddress> parseRedisUrl(std::string_view url) {
    constexpr std::string_view scheme = "redis://";
    if (!startsWith(url, scheme)) return std::nullopt;
    url.remove_prefix(scheme.size());
    RedisAddress a;
    const size_t slash = url.find('/');
    if (slash != std::string_view::npos) {
        const auto db = plainNumber(url.substr(slash + 1), kMaxDb);
        if (!db) return std::nullopt;
        a.db = static_cast<int>(*db);
        url = url.substr(0, slash);
    }
    std::string_view host;
    if (!url.empty() && url.front() == '[') {
        const size_t close = url.find(']');
        // A closing bracket at index 1 means "[]", an empty host.
        if (close == std::string_view::npos || close == 1) return std::nullopt;
        host = url.substr(1, close - 1);
        url.remove_prefix(close + 1);
    } else {
        const size_t colon = url.find(':');
        host = url.substr(0, colon);
        // `remove_prefix` must not be given npos, so a host without a port removes the whole text
        // instead.
        url.remove_prefix(colon == std::string_view::npos ? url.size() : colon);
        if (host.find_first_of("@?#[]") != std::string_view::npos) return std::nullopt;
    }
    if (host.empty()) return std::nullopt;
    if (!url.empty()) {
        if (url.front() != ':') return std::nullopt;
        const auto port = plainNumber(url.substr(1), kMaxPort);
        if (!port || *port == 0) return std::nullopt;
        a.port = static_cast<int>(*port);
    }
    a.host = std::string(host);
    return a;
}

struct RedisLink::Connection {
    redisContext* context = nullptr;
    ~Connection() {
        if (context) redisFree(context);
    }
    // Redis never speaks first: anything to read on an idle connection is its end (Redis closed
    // it, or was restarted), or a protocol fault. Either way it cannot carry the next call.
    bool stillOpen() const {
        pollfd p{context->fd, POLLIN, 0};
        // The zero timeout makes this a check without waiting, so `take` can do it under the lock.
        // Data, a hang-up or a poll error all give a nonzero result and count as closed.
        return ::poll(&p, 1, 0) == 0;
    }
};

RedisLink::RedisLink(RedisAddress address, Limits limits)
    : address_(std::move(address)), limits_(limits) {}

RedisLink::~RedisLink() = default;

const RedisScript* RedisLink::add(std::string source) {
    std::lock_guard lock(mutex_);
    // Each script is allocated on its own, so its address stays the same when the vector grows;
    // callers keep that address and `shas_` uses it as key.
    scripts_.push_back(std::make_unique<RedisScript>(RedisScript{std::move(source)}));
    return scripts_.back().get();
}

std::string RedisLink::lastProblem() const {
    std::lock_guard lock(mutex_);
    return lastProblem_;
}

std::string RedisLink::explain(const std::optional<RedisValue>& reply) const {
    // Redis's messages name commands and keys, never the values sent with them.
    if (!reply) return lastProblem();
    return reply->isError() ? reply->text : std::string("an answer of another shape");
}

void RedisLink::problem(std::string why) {
    std::lock_guard lock(mutex_);
    lastProblem_ = std::move(why);
}

std::unique_ptr<RedisLink::Connection> RedisLink::connect() {
    auto c = std::make_unique<Connection>();
    c->context =
        redisConnectWithTimeout(address_.host.c_str(), address_.port, millis(limits_.connectMs));
    if (!c->context || c->context->err) {
        problem(std::string("cannot connect: ") + (c->context ? c->context->errstr : "no memory"));
        return nullptr;
    }
    // Set before SELECT, so that this first command is bounded too.
    if (redisSetTimeout(c->context, millis(limits_.commandMs)) != REDIS_OK) {
        problem("cannot set a time limit on the connection");
        return nullptr;
    }
    // The database belongs to the connection, so it is selected once here and every pooled
    // connection is already on it. A new connection starts on 0 and needs no SELECT.
    if (address_.db != 0) {
        const auto selected = send(*c, {"SELECT", std::to_string(address_.db)});
        if (!selected || selected->isError()) {
            // Without a reply, `send` has already recorded the reason.
            if (selected) problem("SELECT: " + selected->text);
            return nullptr;
        }
    }
    return c;
}

std::unique_ptr<RedisLink::Connection> RedisLink::take() {
    {
        std::lock_guard lock(mutex_);
        while (!idle_.empty()) {
            // The most recently returned connection is tried first. One found closed is freed at
            // the end of this round, and the loop goes on to the next.
            std::unique_ptr<Connection> c = std::move(idle_.back());
            idle_.pop_back();
            if (c->stillOpen()) return c;
        }
    }
    return connect();
}

void RedisLink::giveBack(std::unique_ptr<Connection> c) {
    std::lock_guard lock(mutex_);
    // When the pool is full, the connection is not stored and closes with its owner.
    if (idle_.size() < limits_.idleKept) idle_.push_back(std::move(c));
}

// Arguments go with explicit lengths, so spaces and zero bytes in them need no quoting. The
// pointers refer into `args`, which must stay unchanged until the call returns. After an empty
// result the hiredis context is in error and must not be used again.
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
    if (!reply) {
        problem(std::string("connection lost: ") + c.context->errstr);
        return std::nullopt;
    }
    RedisValue v = copy(*reply);
    freeReplyObject(reply);
    return v;
}

std::optional<RedisValue> RedisLink::command(const std::vector<std::string>& args) {
    std::unique_ptr<Connection> c = take();
    if (!c) return std::nullopt;
    auto v = send(*c, args);
    // An error reply is still a complete answer, so its connection is fit for reuse.
    if (v) giveBack(std::move(c));
    return v;
}

std::optional<RedisValue> RedisLink::evalsha(Connection& c, const RedisScript& script,
                                             const std::vector<std::string>& keys,
                                             const std::vector<std::string>& args) {
    std::string sha;
    {
        // Two threads may both find no digest and both load the script; that is harmless, since
        // the same source has the same digest.
        std::lock_guard lock(mutex_);
        if (const auto found = shas_.find(&script); found != shas_.end()) sha = found->second;
    }
    // With a remembered digest, the first round calls at once and the second runs only after
    // NOSCRIPT, with a fresh load. Without one, the first round already loads.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (sha.empty()) {
            const auto loaded = send(c, {"SCRIPT", "LOAD", script.source});
            if (!loaded) return std::nullopt;
            if (loaded->kind != RedisValue::Kind::Text) {
                problem("SCRIPT LOAD: " + loaded->text);
                return loaded;
            }
            sha = loaded->text;
            std::lock_guard lock(mutex_);
            shas_[&script] = sha;
        }
        // EVALSHA needs the number of keys to tell KEYS from ARGV: one key and six arguments make
        // nine words.
        std::vector<std::string> call = {"EVALSHA", sha, std::to_string(keys.size())};
        call.insert(call.end(), keys.begin(), keys.end());
        call.insert(call.end(), args.begin(), args.end());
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
    std::unique_ptr<Connection> c = take();
    if (!c) return std::nullopt;
    auto v = evalsha(*c, script, keys, args);
    if (v) giveBack(std::move(c));
    return v;
}

}  // namespace zabolin::server
