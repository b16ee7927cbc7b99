// The score server's endpoints as plain functions from a request to a reply: no sockets here, so
// every rule can be tested by calling them. HttpFront feeds them from its connections. The replies
// follow the game's wire format (protocol/protocol.h) byte for byte; anything the game would never
// send is answered with the protocol's "error" and changes nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/query.h"
#include "server/rate_limiter.h"
#include "server/replay_verifier.h"
#include "server/score_store.h"

namespace zabolin::server {

inline constexpr size_t kRankingRows = 100;  // rows of the ranking list
inline constexpr char kBannerPath[] = "portal/banner.png";
inline constexpr char kHomePath[] = "portal/index.html";

struct Request {
    std::string path;   // as sent, not decoded, without the query: "/rankingSelect2.php"
    std::string query;  // as sent, after the '?'
    std::string host;   // the Host header: how the client reached us
    std::string peer;   // the client's address, for the rate limit only
    std::string method = "GET";
    std::string body = {};  // a POST's bytes
};

struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
};

// A short plain-text reply that no cache keeps.
inline Reply textReply(int status, std::string body) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.headers = {{"Cache-Control", "no-store"}};
    return r;
}

// What the server says about itself in its replies.
struct Site {
    std::string publicUrl;  // base address clients reach us at, ending in "/"; empty: as asked
    std::string listenUrl;  // our own address, when the request names no usable host
    std::string shareIos = "NON";             // field 0 of the share links; "NON" for none
    std::optional<std::string> shareAndroid;  // field 1; unset: our own home page
    std::optional<std::string> bannerLink;    // where the banner leads; unset: our home page
    std::string bannerPng;                    // the banner picture's bytes
    std::string logoSvg;  // the game's icon (SVG) for the pages; empty: they go without
    std::string contact;  // who the policy says to write to for a removal; empty: the operator
    PublicBests publicBests = PublicBests::All;  // the bests the public ranking page shows
};

// The base address for links back to this server: the configured one, else the request's Host
// when it is a plain host[:port], else the listen address.
std::string baseAddress(const Site& site, std::string_view host);

Reply shareLinks(const Query& q, const Site& site, const std::string& base);
Reply bannerAddress(const Query& q, const Site& site, const std::string& base);
Reply bannerPicture(const Site& site);
Reply scoreUpdate(const Query& q, ScoreStore& store);
Reply rankingList(const Query& q, ScoreStore& store);
Reply nameUpdate(const Query& q, ScoreStore& store);
// The replay of the player's best, queued for `verifier` (none: not checked here). Only for an id
// this store issued that has a best.
Reply replayUpload(const Query& q, const std::string& replay, ScoreStore& store,
                   ReplayVerifier* verifier);

// Every request passes here: the rate limit, the bound on the query, then the endpoint. The
// protocol's endpoints and the pages take GET (and HEAD); the replay upload takes POST only. With
// a verifier, every score update's reply carries the offer to take replays (kReplaysHeader).
class Endpoints {
  public:
    Endpoints(ScoreStore& store, AddressLimiter& limiter, Site site,
              ReplayVerifier* verifier = nullptr);
    Reply serve(const Request& request);
    // Our own address, once the socket is bound; before serving starts.
    void listeningAt(std::string url) { site_.listenUrl = std::move(url); }

  private:
    ScoreStore& store_;
    AddressLimiter& limiter_;
    Site site_;
    ReplayVerifier* verifier_;
};

}  // namespace zabolin::server
