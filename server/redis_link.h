// The server's line to one Redis: connections shared by the request threads, and the small Lua
// scripts the Redis back ends run there. Each script runs as one atomic step inside Redis, so
// any number of server instances can call them at once without locks of their own.
//
// A connection is used by one thread at a time and goes back to the pool afterwards; one that
// failed, or whose Redis closed it while it sat idle (a restart), is dropped and the next call
// connects afresh. Every call is bounded in time. Scripts are called by their digest and loaded
// whenever Redis does not know them (at the first call, and again after a restart of Redis).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct redisContext;

namespace zabolin::server {

// redis://HOST:PORT[/DB], HOST a name, an IPv4 address or [IPv6].
struct RedisAddress {
    std::string host;
    int port = 6379;
    int db = 0;
    std::string url() const;  // as written on the command line
};
std::optional<RedisAddress> parseRedisUrl(std::string_view url);

// One reply, copied out of hiredis.
struct RedisValue {
    enum class Kind { Nil, Integer, Text, Array, Error };
    Kind kind = Kind::Nil;
    long long integer = 0;
    std::string text;  // bulk and status strings, and the message of an error
    std::vector<RedisValue> items;

    bool isError() const { return kind == Kind::Error; }
    // An integer reply, or a text that holds exactly a decimal integer.
    std::optional<long long> number() const;
};

// A Lua script as the back ends register it once.
struct RedisScript {
    std::string source;
};

class RedisLink {
  public:
    struct Limits {
        int connectMs = 1000;
        int commandMs = 2000;  // a reply slower than this fails the call
        size_t idleKept = 64;  // connections kept for reuse; more are closed after use
    };
    RedisLink(RedisAddress address, Limits limits);
    explicit RedisLink(RedisAddress address) : RedisLink(std::move(address), Limits{}) {}
    ~RedisLink();
    RedisLink(const RedisLink&) = delete;
    RedisLink& operator=(const RedisLink&) = delete;

    // Registers a script; the handle lives as long as the link.
    const RedisScript* add(std::string source);

    // One command; nothing when Redis cannot be reached or the connection broke. An error
    // reply is a value.
    std::optional<RedisValue> command(const std::vector<std::string>& args);
    // EVALSHA of `script`, loading it again when Redis answers that it does not know it.
    std::optional<RedisValue> run(const RedisScript& script, const std::vector<std::string>& keys,
                                  const std::vector<std::string>& args);

    const RedisAddress& address() const { return address_; }
    // Why the last call that failed did so, for the log (no keys or values in it).
    std::string lastProblem() const;
    // For the log: what was wrong with `reply`, a call's answer that its caller could not use.
    std::string explain(const std::optional<RedisValue>& reply) const;

  private:
    struct Connection;
    std::unique_ptr<Connection> take();
    void giveBack(std::unique_ptr<Connection> c);
    std::unique_ptr<Connection> connect();
    std::optional<RedisValue> send(Connection& c, const std::vector<std::string>& args);
    std::optional<RedisValue> evalsha(Connection& c, const RedisScript& script,
                                      const std::vector<std::string>& keys,
                                      const std::vector<std::string>& args);
    void problem(std::string why);

    RedisAddress address_;
    Limits limits_;
    std::vector<std::unique_ptr<RedisScript>> scripts_;
    std::unordered_map<const RedisScript*, std::string> shas_;  // as Redis gave them

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::string lastProblem_;
};

}  // namespace zabolin::server
