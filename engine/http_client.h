// The HTTP client: plain GET requests (and the odd POST of a body) whose replies (status, headers,
// body) come back on the frame thread, in pump(), which the director runs at the start of every
// frame. A request belongs to a scene, and its reply is dropped unless that scene is still alive
// and the one the player is in; a detached request's reply is always delivered. The application
// owns the client; CurlHttp does real transfers on a worker thread, RecordingHttp stands in for it
// in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/scene.h"

namespace zb {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;  // name, value

struct HttpReply {
    bool ok = false;      // the transfer finished and the status is 2xx
    int status = 0;       // the HTTP status; 0 when no answer came
    std::string body;     // bytes as received (kept on a non-2xx status too)
    std::string error;    // why it failed; empty when ok
    HttpHeaders headers;  // of the last answer (after redirects), values without surrounding blanks
    // The value of the header `name`, matched in any case; null when the reply has none.
    const std::string* header(std::string_view name) const;
};
using HttpCallback = std::function<void(const HttpReply&)>;
// Told instead of the callback when a finished reply is dropped because its scene has gone.
using HttpDropped = std::function<void()>;

// One request on its way out: a GET of `url`, or a POST of `postBody` to it.
struct HttpOutgoing {
    std::string url;
    std::optional<std::string> postBody;  // sent as application/octet-stream
};

class Http {
  public:
    virtual ~Http() = default;
    // Sends a GET for `url` on behalf of `owner`, the scene whose state the callback touches:
    // the reply is dropped, unheard, once that scene is gone or is no longer current. A layer
    // is in no scene yet while its init runs, so send from onEnter or pass the scene in; a null
    // owner counts as gone.
    void get(const std::string& url, Scene* owner, HttpCallback callback,
             HttpDropped dropped = {}) {
        send({url, std::nullopt}, owner, true, std::move(callback), std::move(dropped));
    }
    // For a reply that touches only shared state (settings, the shared game state): delivered
    // whenever it arrives, whatever scene runs by then.
    void getDetached(const std::string& url, HttpCallback callback) {
        send({url, std::nullopt}, nullptr, false, std::move(callback), {});
    }
    // A POST of `body` to `url`, its reply delivered like getDetached's.
    void postDetached(const std::string& url, std::string body, HttpCallback callback) {
        send({url, std::move(body)}, nullptr, false, std::move(callback), {});
    }
    // Delivers every finished reply; call on the frame thread only.
    virtual void pump() = 0;
    // Requests whose callback has neither run nor been dropped.
    virtual size_t inFlight() const = 0;

  protected:
    virtual void send(HttpOutgoing out, Scene* owner, bool owned, HttpCallback cb,
                      HttpDropped dropped) = 0;
};

// Keeps the callbacks and owners of requests on the frame thread and delivers finished replies
// to the owners still current. Both clients use it.
class HttpReplyDesk {
  public:
    uint64_t add(Scene* owner, bool owned, HttpCallback callback, HttpDropped dropped = {});
    // Holds a reply until the next deliver().
    void finish(uint64_t id, HttpReply reply);
    // Runs the callbacks of held replies whose owner still counts; callbacks may send requests.
    void deliver();
    size_t open() const { return waiting_.size(); }

  private:
    struct Waiting {
        uint64_t id;
        bool owned;
        std::weak_ptr<Node> owner;
        uint64_t token;
        HttpCallback callback;
        HttpDropped dropped;
    };
    bool ownerCounts(const Waiting& w) const;

    uint64_t nextId_ = 1;
    std::vector<Waiting> waiting_;
    std::vector<std::pair<uint64_t, HttpReply>> finished_;
};

struct HttpLimits {
    long connectTimeoutMs = 5000;        // milliseconds
    long totalTimeoutMs = 15000;         // milliseconds, connection included
    size_t maxReplyBytes = 1024 * 1024;  // a longer reply is a failed one
    long maxRedirects = 3;
};

// Transfers on one worker thread with curl's multi interface. Only http and https addresses
// are fetched (redirects too); any other scheme fails at once. Destroying the client aborts
// what is in flight and drops its callbacks.
class CurlHttp final : public Http {
  public:
    explicit CurlHttp(HttpLimits limits = {});
    ~CurlHttp() override;
    CurlHttp(const CurlHttp&) = delete;
    CurlHttp& operator=(const CurlHttp&) = delete;

    void pump() override;
    size_t inFlight() const override { return desk_.open(); }

  private:
    struct Worker;
    void send(HttpOutgoing out, Scene* owner, bool owned, HttpCallback cb,
              HttpDropped dropped) override;
    HttpReplyDesk desk_;
    std::unique_ptr<Worker> worker_;
};

// Records requests; a test answers them by hand. Answers are delivered on pump(), like real
// ones, with the same owner rule.
class RecordingHttp final : public Http {
  public:
    struct Request {
        std::string url;
        uint64_t id;
        bool owned;  // false for getDetached and postDetached
        bool answered = false;
        std::optional<std::string> postBody;  // set for a POST
    };
    void pump() override { desk_.deliver(); }
    size_t inFlight() const override { return desk_.open(); }

    // Answers request `index` (in the order sent); ok when the status is 2xx.
    void reply(size_t index, int status, std::string body, HttpHeaders headers = {});
    void fail(size_t index, std::string error = "no connection");
    const std::vector<Request>& requests() const { return requests_; }
    std::vector<std::string> urls() const;

  private:
    void send(HttpOutgoing out, Scene* owner, bool owned, HttpCallback cb,
              HttpDropped dropped) override;
    void answer(size_t index, HttpReply reply);

    HttpReplyDesk desk_;
    std::vector<Request> requests_;
};

}  // namespace zb
