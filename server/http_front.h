// The HTTP side of the server: cpp-httplib with bounded timeouts and sizes, every GET and POST
// handed to Endpoints, one log line per request on stderr (method, path, status, microseconds:
// nothing that could tell who asked or what they sent). Owned by main.
#pragma once

#include <memory>
#include <string>

#include "server/endpoints.h"

namespace zabolin::server {

class HttpFront {
  public:
    explicit HttpFront(Endpoints& endpoints);
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Binds the listening socket; port 0 takes any free one. The bound port, or -1.
    int bind(const std::string& host, int port);
    // Serves until stop(); false if serving could not start.
    bool run();
    // From any thread.
    void stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Blocks SIGINT and SIGTERM for this thread and every thread it starts (httplib's workers
// included) and ignores SIGPIPE. Call first in main, before any other thread exists.
void blockStopSignals();
// Serves until SIGINT or SIGTERM arrives (taken by one waiting thread) or serving ends for a
// reason of its own; false if serving could not start.
bool serveUntilStopSignal(HttpFront& front);

}  // namespace zabolin::server
