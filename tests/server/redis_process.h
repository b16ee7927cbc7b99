// A real redis-server for the tests of the Redis back end, started by the test itself on a free
// port of 127.0.0.1 with its files in a temporary directory: the append-only file on and synced
// before every reply, no snapshots, as the README says to run it. It dies with the test process.
// The same for a redis-sentinel, which watches a primary on a port of 127.0.0.1.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/redis_link.h"
#include "server_fakes.h"

namespace zbservertest {

inline constexpr char kNoRedis[] =
    "redis-server is not installed (./zb setup installs it): the Redis back end goes untested here";
inline constexpr char kNoSentinel[] =
    "redis-sentinel is not installed (./zb setup installs it): failover goes untested here";

class RedisProcess {
  public:
    // Nothing when redis-server is not on PATH or would not start.
    // `extra` are further options of redis-server ("--replicaof", "--cluster-enabled", ...).
    static std::unique_ptr<RedisProcess> start(std::vector<std::string> extra = {}) {
        if (!onPath("redis-server")) return nullptr;
        return launched(std::unique_ptr<RedisProcess>(new RedisProcess(std::move(extra))));
    }
    // A sentinel watching the primary on `primaryPort` as `master`, agreeing on its failure with
    // `quorum` sentinels; it calls the primary down after `downAfterMs` without an answer.
    static std::unique_ptr<RedisProcess> startSentinel(const std::string& master, int primaryPort,
                                                       int quorum, int downAfterMs) {
        if (!onPath("redis-sentinel")) return nullptr;
        std::unique_ptr<RedisProcess> r(new RedisProcess({}));
        r->sentinel_ = "sentinel monitor " + master + " 127.0.0.1 " + std::to_string(primaryPort) +
                       " " + std::to_string(quorum) + "\nsentinel down-after-milliseconds " +
                       master + " " + std::to_string(downAfterMs) + "\nsentinel failover-timeout " +
                       master + " " + std::to_string(4 * downAfterMs) +
                       "\nsentinel parallel-syncs " + master + " 1\n";
        return launched(std::move(r));
    }

  private:
    static std::unique_ptr<RedisProcess> launched(std::unique_ptr<RedisProcess> r) {
        // A connection whose Redis was killed must fail the call, not end the test (the server
        // itself ignores SIGPIPE from the start).
        ::signal(SIGPIPE, SIG_IGN);
        if (r->dir_.path.empty()) return nullptr;
        // The free port can be taken by someone else before Redis binds it: then another one.
        for (int attempt = 0; attempt < 5; ++attempt) {
            r->port_ = freePort();
            if (r->port_ > 0 && r->launch()) return r;
        }
        return nullptr;
    }

  public:
    ~RedisProcess() { kill(SIGKILL); }
    RedisProcess(const RedisProcess&) = delete;
    RedisProcess& operator=(const RedisProcess&) = delete;

    int port() const { return port_; }
    std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
    zabolin::server::RedisAddress address() const {
        zabolin::server::RedisAddress a;
        a.host = "127.0.0.1";
        a.port = port_;
        return a;
    }
    const std::string& dir() const { return dir_.path; }

    // Ends Redis with `sig` (SIGKILL: a crash, SIGTERM: a clean stop) and waits for it.
    void kill(int sig) {
        if (pid_ <= 0) return;
        ::kill(pid_, sig);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    // Starts it again on the same port and files, after kill(); true once it answers.
    bool restart() { return launch(); }

    // A command of the test's own, on a connection of its own; the reply as text ("" for none).
    std::string command(const std::vector<std::string>& args) const {
        zabolin::server::RedisLink link(address());
        const auto v = link.command(args);
        if (!v) return "";
        if (v->kind == zabolin::server::RedisValue::Kind::Integer)
            return std::to_string(v->integer);
        return v->text;
    }

    static bool onPath(const char* program) {
        const char* path = ::getenv("PATH");
        std::string dirs = path ? path : "/usr/bin:/bin";
        size_t start = 0;
        while (start <= dirs.size()) {
            const size_t end = std::min(dirs.find(':', start), dirs.size());
            const std::string candidate = dirs.substr(start, end - start) + "/" + program;
            if (::access(candidate.c_str(), X_OK) == 0) return true;
            start = end + 1;
        }
        return false;
    }

    static int freePort() {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        int port = -1;
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        ::close(s);
        return port;
    }

  private:
    explicit RedisProcess(std::vector<std::string> extra) : extra_(std::move(extra)) {}

    bool launch() {
        std::vector<std::string> args = {"redis-server",
                                         "--port",
                                         std::to_string(port_),
                                         "--bind",
                                         "127.0.0.1",
                                         "--dir",
                                         dir_.path,
                                         "--appendonly",
                                         "yes",
                                         "--appendfsync",
                                         "always",
                                         "--save",
                                         "",
                                         "--repl-diskless-sync-delay",
                                         "0",
                                         "--daemonize",
                                         "no",
                                         "--logfile",
                                         dir_.file("redis.log")};
        args.insert(args.end(), extra_.begin(), extra_.end());
        if (!sentinel_.empty()) {
            // A sentinel reads and rewrites a file of its own; it keeps no data.
            const std::string conf = dir_.file("sentinel.conf");
            FILE* f = std::fopen(conf.c_str(), "w");
            if (!f) return false;
            std::fprintf(f, "port %d\nbind 127.0.0.1\ndir %s\nlogfile %s\n%s", port_,
                         dir_.path.c_str(), dir_.file("sentinel.log").c_str(), sentinel_.c_str());
            std::fclose(f);
            args = {"redis-sentinel", conf};
        }
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test that crashed
            if (::getppid() != parent) ::_exit(1);
            std::vector<char*> argv;
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execvp(args[0].c_str(), argv.data());
            ::_exit(127);
        }
        if (pid_ < 0) return false;
        // Ready once it answers PONG: not while it is still reading its append-only file back.
        constexpr int kPolls = 1000;  // 10 ms each: ten seconds, far beyond a local start
        for (int i = 0; i < kPolls; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;  // it stopped: the port was taken, most likely
            }
            if (command({"PING"}) == "PONG") return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(SIGKILL);
        return false;
    }

    std::vector<std::string> extra_;
    std::string sentinel_;  // the sentinel's own lines; empty for a redis-server
    TempDir dir_;
    int port_ = -1;
    pid_t pid_ = -1;
};

}  // namespace zbservertest
