// The game's requests to our score server. One place holds the base address (--server,
// ZABOLIN_SERVER or the configuration file; none: offline, and nothing is sent at all), every
// request goes out through it, and it notes each one for the
// report: the path and query, and what became of the reply: handled, ignored by its handler
// (a failed transfer, "error", a reply it could not use), dropped because the scene that sent it
// had gone, or still out when the run ended.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/http_client.h"

namespace zabolin {

enum class ReplyFate { Pending, Handled, Ignored, Dropped };
const char* fateName(ReplyFate fate);

struct RequestRecord {
    std::string request;  // path and query, without the base address; a whole address otherwise
    ReplyFate fate = ReplyFate::Pending;
    bool post = false;  // a POST of a body; every other request is a GET
};

class ServerRequests {
  public:
    static ServerRequests& shared();
    // Ends in "/" (one is added when missing). Empty: offline, every request is refused unsent.
    void setBase(const std::string& base);
    const std::string& base() const { return base_; }
    bool online() const { return !base_.empty(); }

    // A handler answers true when it made use of the reply.
    using Handler = std::function<bool(const zb::HttpReply&)>;
    // A reply that touches `owner`'s scene: dropped once that scene is gone or not current.
    void send(const std::string& pathAndQuery, zb::Scene* owner, Handler handler);
    // A reply that touches only shared state and the settings store: handled whenever it comes.
    void sendDetached(const std::string& pathAndQuery, Handler handler);
    // A POST of `body`, its reply handled like sendDetached's.
    void postDetached(const std::string& pathAndQuery, std::string body, Handler handler);
    // A whole address that a reply of ours named (the banner picture).
    void sendAddress(const std::string& url, zb::Scene* owner, Handler handler);

    const std::vector<RequestRecord>& records() const { return records_; }
    void clear() { records_.clear(); }

  private:
    void dispatch(const std::string& url, const std::string& noted, zb::Scene* owner, bool owned,
                  Handler handler, std::optional<std::string> postBody = std::nullopt);

    std::string base_;
    std::vector<RequestRecord> records_;
};

}  // namespace zabolin
