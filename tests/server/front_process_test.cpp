// The real zabolin-server's HTTP front over plain sockets: thousands of idle and trickling
// connections from other loopback addresses (all of 127/8 is this machine) do not slow the
// ordinary clients, and are cut at the idle limit and the request deadline; a client that
// half-closes still gets its reply; the size and connection caps; the client address behind a
// trusted proxy; /healthz and /metrics.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "protocol/protocol.h"
#include "raw_http.h"
#include "redis_process.h"
#include "server_fakes.h"
#include "support/server_process.h"

namespace {
namespace proto = zabolin::protocol;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using zbservertest::TempDir;
using zbservertest::connectFrom;
using zbservertest::Exchange;
using zbservertest::parse;
using zbservertest::readToEnd;
using zbservertest::request;
using zbservertest::sendAll;

double timeScale() {
    const char* s = std::getenv("ZB_TEST_TIME_SCALE");
    const double v = s ? std::atof(s) : 1.0;
    return v >= 1.0 ? v : 1.0;
}

// On a ranking file in `dir` (unless the options name a store), taking no replays, its log
// there too.
class Server : public zbtest::ServerProcess {
  public:
    Server(const TempDir& dir, std::vector<std::string> options)
        : zbtest::ServerProcess(ZB_SERVER_BINARY, withDefaults(dir, std::move(options)),
                                dir.file("server.log")) {}
    int port() const { return std::atoi(url().c_str() + url().rfind(':') + 1); }

  private:
    static std::vector<std::string> withDefaults(const TempDir& dir, std::vector<std::string> o) {
        if (std::find(o.begin(), o.end(), "--store") == o.end())
            o.insert(o.end(), {"--db", dir.file("r.db")});
        o.insert(o.end(), {"--replayer", "none"});
        return o;
    }
};

// True when the server has closed `s`: an end of stream or a reset is waiting on it.
bool closedByServer(int s) {
    pollfd p{s, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    char c;
    return ::recv(s, &c, 1, MSG_DONTWAIT | MSG_PEEK) <= 0;
}

size_t raiseOwnFileLimit() {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    ::getrlimit(RLIMIT_NOFILE, &files);
    return size_t(files.rlim_cur);
}

std::string logOf(const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

TEST(FrontProcess, IdleAndTricklingCrowdsDoNotSlowOrdinaryClients) {
    constexpr int kIdle = 5000, kTrickling = 1000, kOrdinaryThreads = 4, kRequestsEach = 100;
    constexpr auto kTrickleEvery = 100ms;
    const char* kCrowd[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    const size_t files = raiseOwnFileLimit();
    if (files < kIdle + kTrickling + 200)
        GTEST_SKIP() << "the hard limit on open files (" << files << ") is too low for "
                     << kIdle + kTrickling << " connections (ulimit -Hn)";
    TempDir dir;
    Server server(dir, {"--rate-burst", "0", "--max-connections-per-address", "2000"});
    ASSERT_FALSE(server.url().empty());

    const auto crowdStart = Clock::now();
    std::vector<int> idle, trickling;
    for (int i = 0; i < kIdle + kTrickling; ++i) {
        const int s = connectFrom(kCrowd[i % 4], server.port());
        ASSERT_GE(s, 0) << "connection " << i;
        (i < kIdle ? idle : trickling).push_back(s);
    }
    // Each trickling client has begun a request whose head never ends, and adds a byte to it
    // every 100 ms.
    for (const int s : trickling)
        sendAll(s, "GET /" + proto::rankingListRequest(0) + " HTTP/1.1\r\nX-Slow: ");
    std::atomic<bool> trickle{true};
    std::thread trickler([&] {
        while (trickle) {
            for (const int s : trickling) ::send(s, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(kTrickleEvery);
        }
    });

    // The server takes connections in order: once this one is answered it holds the whole crowd,
    // and what follows measures serving beside it, not the queue of connections it had to take.
    ASSERT_EQ(request(server.port(), proto::rankingListRequest(0)).status, 200);

    std::vector<double> latencies;
    std::mutex mutex;
    std::atomic<int> failed{0};
    std::vector<std::thread> ordinary;
    for (int t = 0; t < kOrdinaryThreads; ++t)
        ordinary.emplace_back([&] {
            for (int i = 0; i < kRequestsEach; ++i) {
                const auto start = Clock::now();
                const Exchange e = request(server.port(), proto::rankingListRequest(0));
                const double ms =
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                if (e.status != 200) ++failed;
                std::lock_guard lock(mutex);
                latencies.push_back(ms);
            }
        });
    for (auto& t : ordinary) t.join();
    const auto measured = Clock::now() - crowdStart;
    trickle = false;
    trickler.join();

    EXPECT_EQ(failed.load(), 0);
    std::sort(latencies.begin(), latencies.end());
    const double p99 = latencies[latencies.size() * 99 / 100];
    EXPECT_LT(p99, 50.0 * timeScale()) << "p99 in ms while the crowd is held";
    // The crowd was held, not turned away (while still within the idle limit).
    if (measured < 4s) {
        const auto open = [](const std::vector<int>& v) {
            return std::count_if(v.begin(), v.end(), [](int s) { return !closedByServer(s); });
        };
        EXPECT_EQ(open(idle), kIdle);
        EXPECT_EQ(open(trickling), kTrickling);
    }

    // Then the idle limit ends the idle ones and the request deadline the trickling ones,
    // whose bytes kept coming: every one is closed by the server.
    std::vector<pollfd> waiting;
    for (const int s : idle) waiting.push_back({s, POLLIN | POLLRDHUP, 0});
    for (const int s : trickling) waiting.push_back({s, POLLIN | POLLRDHUP, 0});
    const auto giveUp = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           20s * timeScale());
    size_t closed = 0;
    while (closed < waiting.size() && Clock::now() < giveUp) {
        ::poll(waiting.data(), waiting.size(), 100);
        for (pollfd& p : waiting)
            if (p.fd >= 0 && p.revents && closedByServer(p.fd)) {
                ::close(p.fd);
                p.fd = -1;
                ++closed;
            }
    }
    EXPECT_EQ(closed, waiting.size()) << "connections the server never closed";
    for (const pollfd& p : waiting)
        if (p.fd >= 0) ::close(p.fd);
}

TEST(FrontProcess, BoundsHalfClosedClientsAndTheCaps) {
    TempDir dir;
    Server server(dir, {"--rate-burst", "0", "--max-connections-per-address", "3"});
    ASSERT_FALSE(server.url().empty());
    const std::string line = "GET /" + proto::rankingListRequest(0) + " HTTP/1.1\r\nHost: x\r\n";
    const std::string upload = "POST /" + std::string(proto::kReplayUploadPath) +
                               "?aid=36&os=1&uid=5 HTTP/1.1\r\nHost: x\r\nContent-Length: ";
    const struct {
        const char* what;
        std::string bytes;
        bool halfClose;
        int status;
        size_t replies = 1;
    } cases[] = {
        // Sent, then the client shuts its side: the reply still comes, then the close.
        {"half-closed", line + "\r\n", true, 200},
        {"two requests in one send", line + "\r\n" + line + "Connection: close\r\n\r\n", false,
         200, 2},
        {"head too big", line + "X-Big: " + std::string(9000, 'a') + "\r\n\r\n", false, 431},
        {"body too big", upload + std::to_string(300 * 1024) + "\r\n\r\n", false, 413},
        {"not HTTP", "HELLO\r\n\r\n", false, 400},
    };
    for (const auto& c : cases) {
        const int s = connectFrom("127.0.0.1", server.port());
        ASSERT_GE(s, 0);
        sendAll(s, c.bytes);
        if (c.halfClose) ::shutdown(s, SHUT_WR);
        const std::string reply = readToEnd(s);
        ::close(s);
        const Exchange e = parse(reply);
        EXPECT_EQ(e.status, c.status) << c.what << ":\n" << reply;
        EXPECT_NE(e.head.find("X-Request-Id: "), std::string::npos) << c.what;
        size_t replies = 0;
        for (size_t at = 0; (at = reply.find("HTTP/1.1 ", at)) != std::string::npos; ++at)
            ++replies;
        EXPECT_EQ(replies, c.replies) << c.what;
    }

    // Three connections from one address are held; a fourth is closed at once, while another
    // address is still served.
    std::vector<int> held;
    for (int i = 0; i < 3; ++i) held.push_back(connectFrom("127.0.0.7", server.port()));
    const int fourth = connectFrom("127.0.0.7", server.port());
    ASSERT_GE(fourth, 0);
    sendAll(fourth, line + "\r\n");
    EXPECT_EQ(parse(readToEnd(fourth)).status, 0) << "closed without a reply";
    ::close(fourth);
    EXPECT_EQ(request(server.port(), proto::rankingListRequest(0), "127.0.0.8").status, 200);
    for (const int s : held) {
        EXPECT_FALSE(closedByServer(s));
        ::close(s);
    }
    EXPECT_EQ(server.stop(SIGTERM), 0);

    // Every line: time, level, request id, then method, path, status and microseconds.
    const std::regex request(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (info|warn|error) id=[0-9a-f]{8} \S+ \S+ \d{3} \d+us)");
    const std::regex other(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (info|warn|error) .+)");
    std::istringstream lines(logOf(dir.file("server.log")));
    int requests = 0;
    for (std::string l; std::getline(lines, l);) {
        if (std::regex_match(l, request))
            ++requests;
        else
            EXPECT_TRUE(std::regex_match(l, other)) << l;
    }
    EXPECT_EQ(requests, 7);
}

TEST(FrontProcess, ATrustedProxyGivesEachForwardedClientItsOwnBucket) {
    TempDir dir;
    // A tiny burst that refills too slowly to matter within the test.
    Server server(dir, {"--rate-burst", "3", "--rate-per-second", "0.001", "--trust-proxy",
                        "127.0.0.1/32,::1"});
    ASSERT_FALSE(server.url().empty());
    const struct {
        const char* peer;
        int limited;  // of 40 requests
    } cases[] = {{"127.0.0.1", 0}, {"127.0.0.9", 40 - 3}};
    for (const auto& c : cases) {
        int limited = 0;
        for (int i = 0; i < 40; ++i) {
            const std::string client = "198.51.100." + std::to_string(i + 1);
            // The first entry a client could have written itself; the proxy appended the second.
            const Exchange e = request(server.port(), proto::rankingListRequest(0), c.peer,
                                       "X-Forwarded-For: 10.9.9.9, " + client + "\r\n");
            ASSERT_NE(e.status, 0) << c.peer;
            if (e.status == 429) ++limited;
        }
        EXPECT_EQ(limited, c.limited) << c.peer;
    }
}

// A port nothing listens on just now.
int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// name{labels} value, by the text format's grammar.
std::map<std::string, double> samples(const std::string& text) {
    const std::regex sample(
        R"(([a-zA-Z_:][a-zA-Z0-9_:]*(\{([a-zA-Z_][a-zA-Z0-9_]*="([^"\\\n]|\\.)*",?)*\})?) (-?[0-9.e+-]+|\+Inf|NaN))");
    const std::regex comment(R"(# (HELP [a-zA-Z_:][a-zA-Z0-9_:]* .*|TYPE [a-zA-Z_:][a-zA-Z0-9_:]* (counter|gauge|histogram)))");
    std::map<std::string, double> out;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);) {
        std::smatch m;
        if (std::regex_match(l, m, sample))
            out[m[1]] = std::atof(m[5].str().c_str());
        else
            EXPECT_TRUE(std::regex_match(l, comment)) << "does not parse: " << l;
    }
    return out;
}

TEST(FrontProcess, MetricsCountTheRequestsAndHealthAnswersForTheStore) {
    TempDir dir;
    Server server(dir, {"--rate-burst", "4", "--rate-per-second", "0.001", "--trust-proxy",
                        "127.0.0.2"});
    ASSERT_FALSE(server.url().empty());
    const int port = server.port();
    EXPECT_EQ(request(port, proto::scoreUpdateRequest(0, 321)).status, 200);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(request(port, proto::rankingListRequest(0)).status, 200);
    EXPECT_EQ(request(port, "nothing-here").status, 404);
    EXPECT_EQ(request(port, proto::rankingListRequest(0)).status, 429);
    // Never rate-limited, and only for this machine: to others (here a client behind a proxy)
    // they are not there.
    const Exchange health = request(port, "healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "ok");
    const std::string outside = "X-Forwarded-For: 203.0.113.5\r\n";
    EXPECT_EQ(request(port, "metrics", "127.0.0.2", outside).status, 404);
    EXPECT_EQ(request(port, "healthz", "127.0.0.2", outside).status, 404);

    const Exchange scrape = request(port, "metrics");
    ASSERT_EQ(scrape.status, 200);
    EXPECT_NE(scrape.head.find("Content-Type: text/plain; version=0.0.4"), std::string::npos);
    const auto m = samples(scrape.body);
    const std::string total = "zabolin_requests_total";
    EXPECT_EQ(m.at(total + "{endpoint=\"/rankingScoreUpdate2.php\",status=\"200\"}"), 1);
    EXPECT_EQ(m.at(total + "{endpoint=\"/rankingSelect2.php\",status=\"200\"}"), 2);
    EXPECT_EQ(m.at(total + "{endpoint=\"/rankingSelect2.php\",status=\"429\"}"), 1);
    EXPECT_EQ(m.at(total + "{endpoint=\"other\",status=\"404\"}"), 1);
    EXPECT_EQ(m.at(total + "{endpoint=\"/metrics\",status=\"404\"}"), 1);
    EXPECT_EQ(m.at("zabolin_rate_limited_total"), 1);
    EXPECT_EQ(m.at("zabolin_store_errors_total"), 0);
    EXPECT_EQ(m.at("zabolin_players_ranked"), 1);
    EXPECT_EQ(m.at("zabolin_replay_queue_depth"), 0);
    EXPECT_EQ(m.at("zabolin_replay_checks_total{verdict=\"verified\"}"), 0);
    // Every request before this scrape is in the histogram, in rising buckets.
    const double count = m.at("zabolin_request_duration_seconds_count");
    EXPECT_EQ(count, 8);
    EXPECT_EQ(m.at("zabolin_request_duration_seconds_bucket{le=\"+Inf\"}"), count);
    EXPECT_LE(m.at("zabolin_request_duration_seconds_bucket{le=\"0.001\"}"),
              m.at("zabolin_request_duration_seconds_bucket{le=\"0.01\"}"));
}

TEST(FrontProcess, AMonitoringListenerOfItsOwnTakesThemOffTheMainOne) {
    TempDir dir;
    const int monitoring = freePort();
    Server server(dir, {"--metrics-listen", "127.0.0.1:" + std::to_string(monitoring)});
    ASSERT_FALSE(server.url().empty());
    const struct {
        int port;
        std::string target, source;
        int status;
    } cases[] = {
        {server.port(), "metrics", "127.0.0.1", 404},
        {server.port(), "healthz", "127.0.0.1", 404},
        {monitoring, "metrics", "127.0.0.1", 200},
        {monitoring, "healthz", "127.0.0.2", 200},  // anyone who reaches it
        {monitoring, proto::rankingListRequest(0), "127.0.0.1", 404},
        {server.port(), proto::rankingListRequest(0), "127.0.0.1", 200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(request(c.port, c.target, c.source).status, c.status)
            << c.port << " " << c.target;
}

TEST(FrontProcess, HealthSaysStoreWhileRedisIsDown) {
    auto redis = zbservertest::RedisProcess::start();
    if (!redis) GTEST_SKIP() << zbservertest::kNoRedis;
    TempDir dir;
    Server server(dir, {"--store", redis->url()});
    ASSERT_FALSE(server.url().empty());
    EXPECT_EQ(request(server.port(), "healthz").body, "ok");
    redis->kill(SIGKILL);
    const Exchange down = request(server.port(), "healthz");
    EXPECT_EQ(down.status, 503);
    EXPECT_EQ(down.body, "store");
    ASSERT_TRUE(redis->restart());
    EXPECT_EQ(request(server.port(), "healthz").status, 200);
}

// While the store is stuck (a Lua script keeps Redis busy), a request waiting on it holds only a
// worker: a page that needs no store is answered meanwhile.
TEST(FrontProcess, AStuckStoreHoldsOnlyTheRequestsThatWaitOnIt) {
    auto redis = zbservertest::RedisProcess::start();
    if (!redis) GTEST_SKIP() << zbservertest::kNoRedis;
    TempDir dir;
    Server server(dir, {"--store", redis->url(), "--rate-burst", "0"});
    ASSERT_FALSE(server.url().empty());
    const int redisPort = std::atoi(redis->url().c_str() + redis->url().rfind(':') + 1);
    const int busy = connectFrom("127.0.0.1", redisPort);
    ASSERT_GE(busy, 0);
    const int seconds = int(3 * timeScale());
    sendAll(busy, "EVAL \"local s = redis.call('TIME')[1] while redis.call('TIME')[1] - s < " +
                      std::to_string(seconds) + " do end return 1\" 0\r\n");
    std::atomic<bool> rankingDone{false};
    std::thread waiting([&] {
        request(server.port(), proto::rankingListRequest(0));
        rankingDone = true;
    });
    const Exchange policy = request(server.port(), proto::kPolicyPage);
    EXPECT_EQ(policy.status, 200);
    pollfd p{busy, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0) << "answered only after the store was free again";
    EXPECT_FALSE(rankingDone);
    waiting.join();
    ::close(busy);
}

}  // namespace
