#include "server/http_front.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <optional>
#include <random>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "protocol/protocol.h"
#include "server/server_log.h"

namespace zabolin::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr size_t kFirstReadBytes = 4096;  // what a connection waiting for a request reads at once
constexpr auto kAcceptRetry = std::chrono::milliseconds(50);  // after running out of files
// A closing connection reads what the client still sends for this long, so the reply it was
// given is not lost to a reset.
constexpr auto kLinger = std::chrono::seconds(1);
// At a stop, requests under way get this long to be answered.
constexpr auto kStopGrace = std::chrono::seconds(5);
constexpr size_t kMaxWorkers = 64;
constexpr size_t kLoggedPathLength = 80;
constexpr char kMetricsType[] = "text/plain; version=0.0.4; charset=utf-8";
constexpr char kHealthPath[] = "/healthz";
constexpr char kMetricsPath[] = "/metrics";

// Paths are the client's text: printable ASCII only, cut short, so a log line stays one line.
std::string loggedText(std::string_view s) {
    if (s.empty()) return "-";
    std::string out;
    for (const char c : s.substr(0, kLoggedPathLength)) {
        const auto b = static_cast<unsigned char>(c);
        out += (b > 0x20 && b < 0x7f) ? c : '?';
    }
    if (s.size() > kLoggedPathLength) out += "...";
    return out;
}

// The metrics' endpoint label: one of a fixed few, whatever path a client makes up.
std::string endpointLabel(std::string_view path) {
    namespace proto = zabolin::protocol;
    if (path.rfind("/portal/", 0) == 0) return "/portal/";
    for (const char* known : {proto::kShareLinksPath, proto::kBannerAddressPath,
                              proto::kScoreUpdatePath, proto::kRankingListPath,
                              proto::kNameUpdatePath, proto::kReplayUploadPath})
        if (path.size() > 1 && path.substr(1) == known) return std::string(path);
    if (path == "/" || path == "/index.html" || path == kHealthPath || path == kMetricsPath)
        return std::string(path);
    return "other";
}

// 8 hex digits, different for every request of this run and, from a random start, most likely
// from those of other runs and instances.
class RequestIds {
  public:
    RequestIds() : next_(std::random_device{}()) {}
    std::string take() {
        char text[12];
        std::snprintf(text, sizeof text, "%08x", next_.fetch_add(1, std::memory_order_relaxed));
        return text;
    }

  private:
    std::atomic<uint32_t> next_;
};

class Session;

struct Listener {
    explicit Listener(asio::io_context& io, bool monitoringOnly)
        : acceptor(io), retry(io), monitoringOnly(monitoringOnly) {}
    tcp::acceptor acceptor;
    asio::steady_timer retry;
    const bool monitoringOnly;
};

// Everything the front keeps, for its sessions to reach.
struct FrontCore {
    FrontCore(Endpoints& e, FrontLimits l, Monitoring m, TrustedProxies p);
    ~FrontCore();

    int bindListener(const std::string& host, int port, bool monitoringOnly);
    void accept(Listener& l);
    void admit(tcp::socket socket, bool monitoringOnly);
    void forget(Session* s, const std::string& peer, bool capped);
    void beginStop();
    Reply answer(const Request& r, bool monitoringListener);
    void finished(const std::string& id, const std::string& method, const std::string& path,
                  int status, Clock::time_point start);

    Endpoints& endpoints;
    const FrontLimits limits;
    const Monitoring monitoring;
    const TrustedProxies proxies;
    RequestIds ids;
    std::atomic<bool> stopping{false};
    bool monitoringApart = false;
    // The I/O thread's own: no lock.
    size_t open = 0;
    std::unordered_map<std::string, size_t> perAddress;
    std::unordered_set<Session*> sessions;
    bool stopBegun = false;
    bool tearingDown = false;  // the grace timer may already be gone
    // Last, so they go first: the handlers they still hold end their sessions while the
    // bookkeeping above is there.
    asio::thread_pool workers;
    asio::io_context io{1};
    asio::steady_timer grace{io};
    std::vector<std::unique_ptr<Listener>> listeners;
};

size_t workerCount(size_t asked) {
    if (asked) return asked;
    return std::clamp<size_t>(2 * std::max(1u, std::thread::hardware_concurrency()), 4,
                              kMaxWorkers);
}

// One connection, from accept to close; only ever touched on the I/O thread, except for the
// request a worker answers, which it hands back by posting.
class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(FrontCore& front, tcp::socket socket, std::string peer, bool monitoringOnly,
            bool capped)
        : front_(front),
          stream_(std::move(socket)),
          peer_(std::move(peer)),
          monitoringOnly_(monitoringOnly),
          capped_(capped) {}
    ~Session() { front_.forget(this, peer_, capped_); }

    void start() { waitForRequest(); }

    // At a stop: a connection with no request being answered goes now.
    void closeIfUnanswered() {
        if (state_ == State::Waiting || state_ == State::Reading) stream_.close();
    }

  private:
    enum class State { Waiting, Reading, Answering, Writing, Closing };

    // The idle limit runs until a request's first byte; from then on the request's deadline.
    void waitForRequest() {
        state_ = State::Waiting;
        if (front_.stopping) return stream_.close();
        if (buffer_.size() > 0) return readRequest();  // the next request came with the last
        stream_.expires_after(front_.limits.idleLimit);
        stream_.async_read_some(buffer_.prepare(kFirstReadBytes),
                                [self = shared_from_this()](beast::error_code ec, size_t n) {
                                    if (ec) return self->stream_.close();
                                    self->buffer_.commit(n);
                                    self->readRequest();
                                });
    }

    void readRequest() {
        state_ = State::Reading;
        parser_.emplace();
        parser_->header_limit(static_cast<uint32_t>(front_.limits.maxHeaderBytes));
        parser_->body_limit(front_.limits.maxBodyBytes);
        stream_.expires_after(front_.limits.requestDeadline);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, size_t) {
                             self->onRequest(ec);
                         });
    }

    void onRequest(beast::error_code ec) {
        start_ = Clock::now();
        id_ = front_.ids.take();
        // Gone, too slow, or stopped: nothing to answer.
        if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
            ec == asio::error::operation_aborted || ec == asio::error::connection_reset ||
            ec == asio::error::eof)
            return stream_.close();
        if (ec) {
            // Too big, or not HTTP: one refusal, then the connection ends.
            const int status = ec == http::error::body_limit     ? 413
                               : ec == http::error::header_limit ? 431
                                                                 : 400;
            if (parser_->is_header_done()) {
                method_ = std::string(parser_->get().method_string());
                path_ = std::string(parser_->get().target());
            }
            keepAlive_ = false;
            return write(textReply(status, zabolin::protocol::formatError()));
        }
        auto& req = parser_->get();
        Request r;
        const std::string target(req.target());
        const size_t q = target.find('?');
        r.path = target.substr(0, q);
        if (q != std::string::npos) r.query = target.substr(q + 1);
        r.host = std::string(req[http::field::host]);
        r.method = std::string(req.method_string());
        r.body = std::move(req.body());
        r.peer = peer_;
        if (!front_.proxies.empty()) {
            std::string forwarded, forwardedFor;
            for (const auto& field : req) {
                std::string* joined = beast::iequals(field.name_string(), "Forwarded")
                                          ? &forwarded
                                      : beast::iequals(field.name_string(), "X-Forwarded-For")
                                          ? &forwardedFor
                                          : nullptr;
                if (!joined) continue;
                if (!joined->empty()) *joined += ',';
                *joined += std::string(field.value());
            }
            r.peer = front_.proxies.clientOf(peer_, forwarded, forwardedFor);
        }
        method_ = r.method;
        path_ = r.path;
        keepAlive_ = req.keep_alive();
        head_ = req.method() == http::verb::head;
        version_ = req.version();
        parser_.reset();
        state_ = State::Answering;
        // The endpoints may wait on the store: a worker's job, never the I/O thread's. The work
        // guard keeps the I/O thread serving until the answer is back.
        asio::post(front_.workers, [self = shared_from_this(), r = std::move(r),
                                    guard = asio::make_work_guard(front_.io)]() mutable {
            Reply reply = self->front_.answer(r, self->monitoringOnly_);
            auto executor = self->stream_.get_executor();
            asio::post(executor, [self = std::move(self), reply = std::move(reply),
                                  guard = std::move(guard)]() mutable {
                self->write(std::move(reply));
            });
        });
    }

    void write(Reply reply) {
        state_ = State::Writing;
        auto res = std::make_shared<http::response<http::string_body>>();
        res->version(version_);
        res->result(static_cast<unsigned>(reply.status));
        res->set(http::field::content_type, reply.contentType);
        res->set("X-Content-Type-Options", "nosniff");
        res->set("X-Request-Id", id_);
        for (const auto& [name, value] : reply.headers) res->insert(name, value);
        const bool keep = keepAlive_ && !front_.stopping;
        res->keep_alive(keep);
        const size_t length = reply.body.size();
        // A HEAD learns the length of what a GET would get, and nothing more.
        if (!head_) res->body() = std::move(reply.body);
        res->content_length(length);
        status_ = reply.status;
        stream_.expires_after(front_.limits.replyDeadline);
        http::async_write(stream_, *res,
                          [self = shared_from_this(), res, keep](beast::error_code ec, size_t) {
                              self->front_.finished(self->id_, self->method_, self->path_,
                                                    self->status_, self->start_);
                              if (ec) return self->stream_.close();
                              if (!keep) return self->linger();
                              self->waitForRequest();
                          });
    }

    // Our side is done: the client reads the reply to its end, whatever it still sends us.
    void linger() {
        state_ = State::Closing;
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.expires_after(kLinger);
        drain();
    }
    void drain() {
        stream_.async_read_some(asio::buffer(discard_),
                                [self = shared_from_this()](beast::error_code ec, size_t) {
                                    if (ec) return self->stream_.close();
                                    self->drain();
                                });
    }

    FrontCore& front_;
    beast::tcp_stream stream_;
    const std::string peer_;
    const bool monitoringOnly_;
    const bool capped_;
    State state_ = State::Waiting;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::string id_, method_ = "-", path_ = "-";
    bool keepAlive_ = false, head_ = false;
    unsigned version_ = 11;
    int status_ = 0;
    Clock::time_point start_;
    char discard_[512];
};

}  // namespace

struct HttpFront::Impl : FrontCore {
    using FrontCore::FrontCore;
};

FrontCore::FrontCore(Endpoints& e, FrontLimits l, Monitoring m, TrustedProxies p)
    : endpoints(e),
      limits(l),
      monitoring(std::move(m)),
      proxies(std::move(p)),
      workers(workerCount(l.workers)) {}

FrontCore::~FrontCore() {
    workers.join();
    tearingDown = true;
    // What the workers posted back, and the sessions it holds, go before the maps they use.
    listeners.clear();
}

int FrontCore::bindListener(const std::string& host, int port, bool monitoringOnly) {
    beast::error_code ec;
    tcp::resolver resolver(io);
    const auto found = resolver.resolve(host, std::to_string(port),
                                        tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || found.empty()) return -1;
    auto l = std::make_unique<Listener>(io, monitoringOnly);
    const tcp::endpoint at = found.begin()->endpoint();
    l->acceptor.open(at.protocol(), ec);
    // Restarting at once on the same port is fine; sharing it with a second running server
    // (SO_REUSEPORT) would split the players between two rankings unnoticed.
    if (!ec) l->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) l->acceptor.bind(at, ec);
    if (!ec) l->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return -1;
    const int bound = l->acceptor.local_endpoint(ec).port();
    if (ec) return -1;
    listeners.push_back(std::move(l));
    return bound;
}

void FrontCore::accept(Listener& l) {
    l.acceptor.async_accept([this, &l](beast::error_code ec, tcp::socket socket) {
        if (stopping || ec == asio::error::operation_aborted) return;
        if (ec) {
            // Out of files or memory, most likely: the next connection is taken a moment later,
            // when some have closed, instead of spinning on the error.
            l.retry.expires_after(kAcceptRetry);
            l.retry.async_wait([this, &l](beast::error_code waited) {
                if (!waited && !stopping) accept(l);
            });
            return;
        }
        admit(std::move(socket), l.monitoringOnly);
        accept(l);
    });
}

void FrontCore::admit(tcp::socket socket, bool monitoringOnly) {
    beast::error_code ec;
    asio::ip::address address = socket.remote_endpoint(ec).address();
    if (ec) return;
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    std::string peer = address.to_string();
    // Our own proxies carry many clients each: only the total bounds them.
    const bool capped = !proxies.trusts(peer);
    const auto mine = perAddress.find(peer);
    if (open >= limits.maxConnections ||
        (capped && mine != perAddress.end() && mine->second >= limits.maxPerAddress)) {
        socket.close(ec);  // at once: anything more would spend what the cap is there to save
        return;
    }
    ++open;
    if (capped) ++perAddress[peer];
    socket.set_option(tcp::no_delay(true), ec);  // a reply is one small write: send it now
    auto session =
        std::make_shared<Session>(*this, std::move(socket), std::move(peer), monitoringOnly, capped);
    sessions.insert(session.get());
    session->start();
}

void FrontCore::forget(Session* s, const std::string& peer, bool capped) {
    sessions.erase(s);
    --open;
    if (capped) {
        const auto it = perAddress.find(peer);
        if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
    }
    if (stopBegun && sessions.empty() && !tearingDown) grace.cancel();
}

void FrontCore::beginStop() {
    if (stopBegun) return;
    stopBegun = true;
    stopping = true;
    for (auto& l : listeners) {
        beast::error_code ignored;
        l->acceptor.close(ignored);
        l->retry.cancel();
    }
    for (Session* s : std::vector<Session*>(sessions.begin(), sessions.end()))
        s->closeIfUnanswered();
    if (sessions.empty()) return;
    grace.expires_after(kStopGrace);
    grace.async_wait([this](beast::error_code ec) {
        if (!ec) io.stop();  // a store that never answers does not hold the stop
    });
}

Reply FrontCore::answer(const Request& r, bool monitoringListener) {
    const bool health = r.path == kHealthPath, metrics = r.path == kMetricsPath;
    const bool local = [&] {
        const auto a = parseIp(r.peer);
        return a && isLoopback(*a);
    }();
    if (monitoringListener || ((health || (metrics && monitoring.metrics)) && !monitoringApart &&
                               local)) {
        if (!health && !(metrics && monitoring.metrics)) return textReply(404, "not found");
        if (r.method != "GET" && r.method != "HEAD") {
            Reply refused = textReply(405, "not allowed");
            refused.headers.emplace_back("Allow", "GET, HEAD");
            return refused;
        }
        if (health) {
            const bool ok = !monitoring.storeAnswers || monitoring.storeAnswers();
            return ok ? textReply(200, "ok") : textReply(503, "store");
        }
        Reply text = textReply(200, monitoring.metrics->text(monitoring.gauges ? monitoring.gauges()
                                                                           : MetricsGauges{}));
        text.contentType = kMetricsType;
        return text;
    }
    try {
        return endpoints.serve(r);
    } catch (const std::exception&) {
        return textReply(500, "error");
    }
}

void FrontCore::finished(const std::string& id, const std::string& method,
                               const std::string& path, int status, Clock::time_point start) {
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    if (monitoring.metrics)
        monitoring.metrics->countRequest(endpointLabel(path), status, double(micros) / 1e6);
    const LogLevel level = status >= 500   ? LogLevel::Error
                           : status == 429 ? LogLevel::Warn
                                           : LogLevel::Info;
    logLine(level, "id=" + id + " " + loggedText(method) + " " + loggedText(path) + " " +
                       std::to_string(status) + " " + std::to_string(micros) + "us");
}

HttpFront::HttpFront(Endpoints& endpoints, FrontLimits limits, Monitoring monitoring,
                     TrustedProxies proxies)
    : impl_(std::make_unique<Impl>(endpoints, limits, std::move(monitoring), std::move(proxies))) {}

HttpFront::~HttpFront() = default;

int HttpFront::bind(const std::string& host, int port) {
    return impl_->bindListener(host, port, false);
}

int HttpFront::bindMonitoring(const std::string& host, int port) {
    const int bound = impl_->bindListener(host, port, true);
    if (bound >= 0) impl_->monitoringApart = true;
    return bound;
}

bool HttpFront::run() {
    if (impl_->listeners.empty()) return false;
    for (auto& l : impl_->listeners) impl_->accept(*l);
    impl_->io.run();
    return true;
}

void HttpFront::stop() {
    FrontCore* impl = impl_.get();
    asio::post(impl->io, [impl] { impl->beginStop(); });
}

size_t raiseOpenFileLimit() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return 0;
    if (files.rlim_cur < files.rlim_max) {
        rlimit raised = files;
        raised.rlim_cur = files.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
    }
    return files.rlim_cur == RLIM_INFINITY ? SIZE_MAX : static_cast<size_t>(files.rlim_cur);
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
