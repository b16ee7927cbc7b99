// The pages the server shows in a browser: the public ranking at the root (also where the share
// and banner links lead) and the privacy policy the registration screen opens. Japanese and
// English together on each page, so one address serves every visitor and caches the same for all.
// Plain HTML with inline CSS: no scripts, nothing from elsewhere (only this server's icon); every
// stored or configured text is HTML-escaped. Endpoints decides which page answers which path.
#pragma once

#include <string>
#include <string_view>

#include "server/score_store.h"

namespace zabolin::server {

// Where the game's icon is served, from the root; `logo` below says whether the pages show it.
inline constexpr char kLogoPath[] = "portal/logo.svg";

// & < > " ' as character references; everything else as it is.
std::string htmlEscape(std::string_view text);

// The policy; `contact` is who to write to for a removal (empty: this server's operator), and
// `addressForgottenWithin` the seconds after its last request by which the server has forgotten
// a client's address (0: never kept; see AddressLimiter::forgetsWithin), and `sharedLimit` whether
// several servers share the rate limit through one store (see RedisRateLimiter).
std::string policyPage(std::string_view contact, double addressForgottenWithin,
                       bool sharedLimit = false, bool logo = false);

// The ranking as read from the store, best first, with its names already vetted by the caller
// (an empty name is a player without one). `toRoot` leads from the page's own address back to
// the root: "" at "/", "../" under "portal/".
std::string rankingPage(const RankingPage& ranking, std::string_view toRoot, bool logo = false);
// In place of the ranking when the store cannot be read.
std::string rankingUnavailablePage(std::string_view toRoot, bool logo = false);

}  // namespace zabolin::server
