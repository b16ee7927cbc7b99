// The HTTP side of the server, event-driven (Boost.Beast on Asio): one I/O thread holds every
// connection, idle or not, and the endpoints run on a pool of workers of their own, so neither a
// slow client nor a slow store stops the others being served. Every request is bounded: its
// whole head and body must arrive within a deadline from its first byte, a kept-alive
// connection may idle only so long, heads and bodies have a size cap, and so has the number of
// connections from one address and in all. One log line per request on stderr (time, level,
// request id, method, path, status, microseconds: nothing that could tell who asked or what
// they sent). /healthz and /metrics answer here for the operator. Owned by main.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "server/client_address.h"
#include "server/endpoints.h"
#include "server/metrics.h"

namespace zabolin::server {

struct FrontLimits {
    std::chrono::milliseconds requestDeadline{5000};  // from a request's first byte to its last
    std::chrono::milliseconds idleLimit{5000};        // a connection waiting for its next request
    std::chrono::milliseconds replyDeadline{5000};    // for the client to take the reply
    size_t maxConnections = 10000;                    // in all; more are closed at once
    size_t maxPerAddress = 256;                       // from one client address (not our proxies)
    size_t maxHeaderBytes = 8 * 1024;                 // the request line and headers
    size_t maxBodyBytes = kMaxReplayBytes;            // the replay upload is the one body
    size_t workers = 0;                               // threads running the endpoints; 0: 2 per core
};

// What the operator's two addresses report.
struct Monitoring {
    Metrics* metrics = nullptr;            // none: /metrics is absent
    std::function<bool()> storeAnswers;    // unset: /healthz says ok
    std::function<MetricsGauges()> gauges; // read at each scrape
};

class HttpFront {
  public:
    HttpFront(Endpoints& endpoints, FrontLimits limits = {}, Monitoring monitoring = {},
              TrustedProxies proxies = {});
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Binds the listening socket; port 0 takes any free one. The bound port, or -1. /healthz and
    // /metrics answer here to loopback clients only, unless bindMonitoring gave them their own.
    int bind(const std::string& host, int port);
    // A listener for /healthz and /metrics alone (to anyone who reaches it). The port, or -1.
    int bindMonitoring(const std::string& host, int port);
    // Serves until stop(); false if serving could not start.
    bool run();
    // From any thread: no new connections, idle ones closed, requests under way answered.
    void stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Blocks SIGINT and SIGTERM for this thread and every thread it starts (the front's included)
// and ignores SIGPIPE. Call first in main, before any other thread exists.
void blockStopSignals();
// Serves until SIGINT or SIGTERM arrives (taken by one waiting thread) or serving ends for a
// reason of its own; false if serving could not start.
bool serveUntilStopSignal(HttpFront& front);

// The soft limit on open files raised to the hard one: each connection is one. The soft limit
// now in force.
size_t raiseOpenFileLimit();

}  // namespace zabolin::server
