// The server's line to one Redis: connections shared by the request threads, and the small Lua
// scripts the Redis back ends run there. Each script runs as one atomic step inside Redis, so
// any number of server instances can call them at once without locks of their own.
//
// A connection is used by one thread at a time and goes back to the pool afterwards; one that
// failed, or whose Redis closed it while it sat idle (a restart), is dropped and the next call
// connects afresh. Every call is bounded in time. Scripts are called by their digest and loaded
// whenever Redis does not know them (at the first call, and again after a restart of Redis).
//
// Behind Sentinel the link asks the sentinels where the primary is, and takes it only once the
// primary itself says so (ROLE): a demoted one is never written to. When a call finds the
// primary gone (no connection, READONLY, LOADING), the sentinels are asked again and the call
// tried anew, a few times with a short pause; during a failover longer than that calls fail.
// A write counts only once WAIT has seen it reach the replicas asked for.
//
// Given one node of a Redis Cluster, the link follows the cluster's MOVED answers (and
// remembers where each slot went) and ASK answers (for one call, while a slot moves); every call
// touches one slot, as all the keys it names share a hash tag.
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

struct RedisHost {
    std::string host;
    int port = 0;
};

// redis://HOST:PORT[/DB], HOST a name, an IPv4 address or [IPv6]; or
// redis-sentinel://HOST:PORT[,HOST:PORT...]/MASTERNAME[/DB], the sentinels that watch the
// primary known to them as MASTERNAME (then host and port are unused).
struct RedisAddress {
    std::string host;
    int port = 6379;
    int db = 0;
    std::vector<RedisHost> sentinels;
    std::string master;
    bool viaSentinel() const { return !sentinels.empty(); }
    std::string url() const;  // as written on the command line
};
// The forms parseRedisUrl takes, for the messages that refuse another.
inline constexpr char kRedisUrlForms[] =
    "redis://HOST:PORT[/DB] or redis-sentinel://HOST:PORT[,HOST:PORT...]/MASTER[/DB]";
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

// A node of a Redis Cluster answers MOVED or ASK for a key another node holds.
bool clusterMoved(const RedisValue& reply);
// The cluster slot of `key` (its hash tag's, when it has one).
int clusterSlot(std::string_view key);

// A Lua script as the back ends register it once.
struct RedisScript {
    std::string source;
};

class RedisLink {
  public:
    struct Limits {
        int connectMs = 1000;
        int commandMs = 2000;      // a reply slower than this fails the call
        size_t idleKept = 64;      // connections kept for reuse; more are closed after use
        int replicas = 0;          // a write counts once this many replicas have it (WAIT)
        int waitMs = 500;          // how long a write waits for them
        int failoverTries = 4;     // behind Sentinel: tries of a call that found no primary
        int failoverPauseMs = 50;  // before the second try; twice that before the third, ...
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
    // The same for a script that writes what a caller is told is kept: then, when replicas are
    // asked for, nothing unless WAIT has seen the write reach them all in time.
    std::optional<RedisValue> runKept(const RedisScript& script,
                                      const std::vector<std::string>& keys,
                                      const std::vector<std::string>& args);

    const RedisAddress& address() const { return address_; }
    // Why the last call that failed did so, for the log (no keys or values in it).
    std::string lastProblem() const;
    // For the log: what was wrong with `reply`, a call's answer that its caller could not use.
    std::string explain(const std::optional<RedisValue>& reply) const;

  private:
    struct Connection;
    struct Target {
        RedisHost at;
        uint64_t generation = 0;
    };
    template <class Call>
    std::optional<RedisValue> tries(std::optional<int> slot, Call call);
    std::optional<RedisHost> nodeFor(std::optional<int> slot) const;
    std::optional<Target> target();
    std::optional<RedisHost> askSentinels();
    std::unique_ptr<Connection> open(const RedisHost& at, uint64_t generation);
    void lost(uint64_t generation);
    std::unique_ptr<Connection> take(const std::optional<RedisHost>& node = std::nullopt);
    void giveBack(std::unique_ptr<Connection> c);
    std::unique_ptr<Connection> connect(const std::optional<RedisHost>& node);
    std::optional<RedisValue> send(Connection& c, const std::vector<std::string>& args);
    std::optional<RedisValue> evalsha(Connection& c, const RedisScript& script,
                                      const std::vector<std::string>& keys,
                                      const std::vector<std::string>& args, bool asking);
    void problem(std::string why);

    RedisAddress address_;
    Limits limits_;
    std::vector<std::unique_ptr<RedisScript>> scripts_;
    std::unordered_map<const RedisScript*, std::string> shas_;  // as Redis gave them

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::string lastProblem_;
    // Behind Sentinel: the primary last found, unset while it is to be asked for; the generation
    // grows with every change, and connections of an older one are not used again.
    std::optional<RedisHost> primary_;
    uint64_t generation_ = 0;
    std::mutex askMutex_;  // one thread asks the sentinels; the others take its answer
    // In a Redis Cluster: the node each slot the link met lives on, as MOVED answers said.
    std::unordered_map<int, RedisHost> slots_;
};

}  // namespace zabolin::server
