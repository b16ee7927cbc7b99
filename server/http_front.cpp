#include "server/http_front.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace zabolin::server {
namespace {

constexpr time_t kReadTimeoutS = 5;   // a client has this long to send each part of a request
constexpr time_t kWriteTimeoutS = 5;  // and to take the reply
// An idle kept-alive connection holds a worker thread, and a stop waits for it: a game sends its
// few requests per screen together, so a short wait is enough.
constexpr time_t kKeepAliveS = 2;
constexpr size_t kKeepAliveRequests = 100;
// The protocol sends no body at all; the replay upload is the one body, and it is capped there.
constexpr size_t kMaxBodyBytes = kMaxReplayBytes;
constexpr size_t kLoggedPathLength = 80;

using Clock = std::chrono::steady_clock;
// Set when routing begins; the logger runs on the same thread once the reply is written. A
// request refused before routing (a request line too long, a body too big) has no start.
thread_local std::optional<Clock::time_point> requestStart;

// Paths are the client's text: printable ASCII only, cut short, so a log line stays one line.
std::string loggedText(const std::string& s) {
    if (s.empty()) return "-";
    std::string out;
    for (const char c : s.substr(0, kLoggedPathLength)) {
        const auto b = static_cast<unsigned char>(c);
        out += (b > 0x20 && b < 0x7f) ? c : '?';
    }
    if (s.size() > kLoggedPathLength) out += "...";
    return out;
}

void logRequest(const httplib::Request& req, const httplib::Response& res) {
    long long micros = 0;
    if (requestStart) {
        micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - *requestStart)
                     .count();
        requestStart.reset();
    }
    const std::string target = req.target.substr(0, req.target.find('?'));
    const std::string line = loggedText(req.method) + " " + loggedText(target) + " " +
                             std::to_string(res.status) + " " + std::to_string(micros) + "us\n";
    // One write per line: lines from several threads never interleave.
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) return;
}

}  // namespace

struct HttpFront::Impl {
    httplib::Server server;
    Endpoints& endpoints;
    explicit Impl(Endpoints& e) : endpoints(e) {}
};

HttpFront::HttpFront(Endpoints& endpoints) : impl_(std::make_unique<Impl>(endpoints)) {
    httplib::Server& s = impl_->server;
    s.set_read_timeout(kReadTimeoutS, 0);
    s.set_write_timeout(kWriteTimeoutS, 0);
    s.set_keep_alive_timeout(kKeepAliveS);
    s.set_keep_alive_max_count(kKeepAliveRequests);
    s.set_tcp_nodelay(true);
    // Restarting at once on the same port is fine; sharing it with a second running server (which
    // httplib allows by default) would split the players between two rankings unnoticed.
    s.set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });  // replies are one small write; waiting to batch them only adds delay
    s.set_payload_max_length(kMaxBodyBytes);
    s.set_default_headers({{"X-Content-Type-Options", "nosniff"}});
    s.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        requestStart = Clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    s.set_logger(logRequest);
    s.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            res.status = 500;
            res.set_content("error", "text/plain; charset=utf-8");
        });

    Endpoints* endpointsPtr = &impl_->endpoints;
    auto serve = [endpointsPtr](const httplib::Request& req, httplib::Response& res) {
        Request r;
        const size_t q = req.target.find('?');
        r.path = req.target.substr(0, q);
        if (q != std::string::npos) r.query = req.target.substr(q + 1);
        r.host = req.get_header_value("Host");
        r.peer = req.remote_addr;
        r.method = req.method;
        r.body = req.body;
        const Reply reply = endpointsPtr->serve(r);
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers) res.set_header(name, value);
        res.set_content(reply.body, reply.contentType);
    };
    // Endpoints says which address takes which of the two.
    s.Get(".*", serve);
    s.Post(".*", serve);
    // Every other method: nothing here takes it.
    auto notAllowed = [](const httplib::Request&, httplib::Response& res) {
        res.status = 405;
        res.set_header("Allow", "GET, HEAD, POST");
        res.set_content("error", "text/plain; charset=utf-8");
    };
    s.Put(".*", notAllowed);
    s.Patch(".*", notAllowed);
    s.Delete(".*", notAllowed);
    s.Options(".*", notAllowed);
}

HttpFront::~HttpFront() = default;

int HttpFront::bind(const std::string& host, int port) {
    if (port == 0) return impl_->server.bind_to_any_port(host);
    return impl_->server.bind_to_port(host, port) ? port : -1;
}

bool HttpFront::run() {
    return impl_->server.listen_after_bind();
}

void HttpFront::stop() {
    impl_->server.stop();
}

namespace {
sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}
}  // namespace

void blockStopSignals() {
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

bool serveUntilStopSignal(HttpFront& front) {
    // A signal that lands before serving has begun finds nothing to stop yet: ask again until
    // serving has ended.
    std::atomic<bool> finished{false};
    std::thread waiter([&] {
        const sigset_t set = stopSignals();
        int sig = 0;
        sigwait(&set, &sig);
        while (!finished) {
            front.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const bool served = front.run();
    finished = true;
    // Wakes the waiter when serving ended for a reason of its own.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    return served;
}

}  // namespace zabolin::server
