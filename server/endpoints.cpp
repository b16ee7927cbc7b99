#include "server/endpoints.h"

#include <algorithm>
#include <cctype>

#include "protocol/protocol.h"
#include "server/portal_pages.h"

namespace zabolin::server {
namespace proto = zabolin::protocol;
namespace {

constexpr char kHtml[] = "text/html; charset=utf-8";
constexpr char kUnrankedRank[] = "-";  // the header's rank for a player without a score
constexpr char kUnrankedScore[] = "0";
constexpr char kUnnamed[] = "no name";  // what the game itself registers for an empty name
constexpr size_t kMaxHostLength = 255;

Reply text(int status, std::string body) {
    return textReply(status, std::move(body));
}

// A request the game would never send: the protocol's own refusal, nothing stored.
Reply refused() {
    // Status 200 on purpose: the refusal is carried by the body alone, unlike the storage failure
    // below.
    return text(200, proto::formatError());
}
// The request was fine but the ranking could not be read or written.
Reply storageFailed() {
    return text(500, proto::formatError());
}

// A missing field counts as a mismatch, so callers need no separate check for its presence.
bool is(const Query& q, std::string_view key, std::string_view value) {
    const std::string* v = q.find(key);
    return v && *v == value;
}

bool rankingCall(const Query& q) {
    return is(q, "aid", proto::kRankingAppId) && is(q, "os", proto::kOs);
}

// The uid field: 0 (no id yet) or an id; anything else is not the game talking.
std::optional<PlayerId> uidOf(const Query& q) {
    // The empty result means a missing or unacceptable field; 0 is a valid result, so callers must
    // test the optional and not the number.
    const std::string* v = q.find("uid");
    if (!v) return std::nullopt;
    const auto n = plainNumber(*v, kMaxPlayerId);
    if (!n) return std::nullopt;
    return static_cast<PlayerId>(*n);
}

bool hostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-';
}

// host, host:port, [v6], [v6]:port: nothing that could smuggle a path or a separator into links.
bool plainHost(std::string_view host) {
    // With "[::1]:8080" the bracket closes at index 4, the characters between are checked, and
    // `end` moves to 5, where the colon starts the port. Without brackets `end` stops at the first
    // character a host name may not have, so that must be the port's colon or the whole value is
    // rejected.
    if (host.empty() || host.size() > kMaxHostLength) return false;
    size_t end = 0;
    if (host.front() == '[') {
        end = host.find(']');
        if (end == std::string_view::npos || end == 1) return false;
        // The cast matters: isxdigit is undefined for a negative char, which bytes above 127 can
        // be.
        for (const char c : host.substr(1, end - 1))
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
        ++end;
    } else {
        while (end < host.size() && hostChar(host[end])) ++end;
        if (end == 0) return false;
    }
    if (end == host.size()) return true;
    if (host[end] != ':') return false;
    const std::string_view port = host.substr(end + 1);
    return !port.empty() && port.size() <= 5 &&
           std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Joined without a separator, so every base address, configured ones included, has to end in "/".
std::string ownPage(const std::string& base) {
    return base + kHomePath;
}

constexpr char kKeptAnHour[] = "public, max-age=3600";
constexpr char kNeverKept[] = "no-store";  // the ranking is read afresh for every visit

Reply page(int status, std::string html, const char* caching) {
    Reply r;
    r.status = status;
    r.body = std::move(html);
    r.contentType = kHtml;
    r.headers = {{"Content-Security-Policy",
                  "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'; "
                  "frame-ancestors 'none'"},
                 {"Referrer-Policy", "no-referrer"},
                 {"Cache-Control", caching}};
    return r;
}

// The icon as a picture: opened on its own it runs nothing and loads nothing.
Reply logoPicture(const Site& site) {
    Reply r;
    r.body = site.logoSvg;
    r.contentType = "image/svg+xml";
    r.headers = {{"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'"},
                 {"Cache-Control", kKeptAnHour}};
    return r;
}

// A stored name is shown only if it would pass today's check; a file edited by hand cannot
// break the reply's fields.
std::string shownName(const std::string& stored) {
    return proto::nameProblem(stored) ? std::string() : stored;
}

// The public ranking page, straight from the store; names vetted as in the game's list, and the
// nameless drawn as such whether they never chose a name or registered an empty one.
Reply publicRanking(ScoreStore& store, PublicBests shown, std::string_view toRoot, bool logo) {
    auto ranking = store.publicRanking(kRankingRows, shown);
    if (!ranking) return page(500, rankingUnavailablePage(toRoot, logo), kNeverKept);
    for (RankedPlayer& p : ranking->top) {
        p.name = shownName(p.name);
        if (p.name == kUnnamed) p.name.clear();  // the game's own word for "no name chosen"
    }
    return page(200, rankingPage(*ranking, toRoot, logo), kNeverKept);
}

}  // namespace

// A configured public address wins. The Host value comes from the client and ends up in links, so
// it is used only if plainHost accepts it; otherwise the listening address stands in.
std::string baseAddress(const Site& site, std::string_view host) {
    if (!site.publicUrl.empty()) return site.publicUrl;
    if (plainHost(host)) return "http://" + std::string(host) + "/";
    return site.listenUrl;
}

// An unset Android link falls back to the server's own page, whereas one set to kNoLink is passed
// on as no link at all.
Reply shareLinks(const Query& q, const Site& site, const std::string& base) {
    if (!q.hasExactly({"aid"}) || !is(q, "aid", proto::kPromoAppId)) return refused();
    auto link = [](const std::string& l) -> std::optional<std::string> {
        if (l == proto::kNoLink) return std::nullopt;
        return l;
    };
    const proto::ShareLinks links{link(site.shareIos),
                                  link(site.shareAndroid.value_or(ownPage(base)))};
    return text(200, proto::formatShareLinks(links));
}

// The picture's address is always on this server; only the page a tap opens can be configured,
// with the home page as the default.
Reply bannerAddress(const Query& q, const Site& site, const std::string& base) {
    if (!q.hasExactly({"osid", "aid"}) || !is(q, "osid", proto::kOs) ||
        !is(q, "aid", proto::kPromoAppId))
        return refused();
    const proto::BannerAddress banner{base + kBannerPath, site.bannerLink.value_or(ownPage(base))};
    return text(200, proto::formatBannerAddress(banner));
}

Reply bannerPicture(const Site& site) {
    Reply r;
    r.body = site.bannerPng;
    r.contentType = "image/png";
    // Clients may keep the picture for an hour, so a replaced banner can take that long to appear.
    r.headers = {{"Cache-Control", "public, max-age=3600"}};
    return r;
}

Reply scoreUpdate(const Query& q, ScoreStore& store) {
    if (!q.hasExactly({"aid", "os", "uid", "score", "unit"}) || !rankingCall(q) ||
        !is(q, "unit", proto::kScoreUnit))
        return refused();
    const auto uid = uidOf(q);
    // find() can be dereferenced here because hasExactly has already proved the field present;
    // that check must stay first. The later cast to int32_t relies on kMaxScore fitting that type.
    const auto score = plainNumber(*q.find("score"), kMaxScore);
    if (!uid || !score) return refused();
    const auto id = store.submitScore(*uid, static_cast<int32_t>(*score));
    if (!id) return storageFailed();
    // The id sent back is the store's, not the request's: the game saves it as its own, which is
    // how a player who sent 0 learns their id.
    return text(200, proto::formatScoreUpdateSuccess(*id));
}

Reply rankingList(const Query& q, ScoreStore& store) {
    if (!q.hasExactly({"aid", "os", "uid"}) || !rankingCall(q)) return refused();
    const auto uid = uidOf(q);
    if (!uid) return refused();
    const auto page = store.rankingFor(*uid, kRankingRows);
    if (!page) return storageFailed();

    // The header starts out as that of an unranked player. An unknown id keeps all of it, a known
    // player without a rank gets only the name filled in, and a ranked one gets rank and score
    // too.
    proto::RankingHeader header;
    header.count = std::to_string(page->rankedPlayers);
    header.rank = kUnrankedRank;
    header.score = kUnrankedScore;
    header.unit = proto::kScoreUnit;
    if (page->own) {
        header.name = shownName(page->own->name);
        if (page->own->rank) {
            header.rank = std::to_string(*page->own->rank);
            header.score = std::to_string(page->own->score);
        }
    }
    std::vector<proto::RankingRow> rows;
    rows.reserve(page->top.size());
    for (const RankedPlayer& p : page->top) {
        std::string name = shownName(p.name);
        // Only the rows show the placeholder; in the header a missing name stays empty.
        rows.push_back({std::to_string(p.rank), name.empty() ? kUnnamed : std::move(name),
                        std::to_string(p.score), proto::kScoreUnit});
    }
    return text(200, proto::formatRanking(header, rows));
}

Reply nameUpdate(const Query& q, ScoreStore& store) {
    if (!q.hasExactly({"aid", "os", "uid", "name", "unit"}) || !rankingCall(q) ||
        !is(q, "unit", proto::kScoreUnit))
        return refused();
    const auto uid = uidOf(q);
    const std::string& name = *q.find("name");
    // The name is checked as it was sent and trimmed only when stored.
    if (!uid || proto::nameProblem(name)) return refused();
    const auto id = store.rename(*uid, proto::trim(name));
    if (!id) return storageFailed();
    return text(200, proto::formatNameUpdateSuccess(*id));
}

// The cheap checks on the request come before the store is read, and the verifier is reached only
// for a player who has a ranked score.
Reply replayUpload(const Query& q, const std::string& replay, ScoreStore& store,
                   ReplayVerifier* verifier) {
    if (!q.hasExactly({"aid", "os", "uid"}) || !rankingCall(q)) return refused();
    const auto uid = uidOf(q);
    if (!uid || *uid == kNoPlayer || replay.empty()) return refused();
    if (replay.size() > kMaxReplayBytes) return text(413, proto::formatError());
    // Zero rows are asked for, since only the player's own entry matters here.
    const auto page = store.rankingFor(*uid, 0);
    if (!page) return storageFailed();
    if (!page->own || !page->own->rank) return refused();  // no such player, or no best to prove
    // Both having no verifier and one that does not take the replay answer 503.
    if (!verifier || !verifier->submit(*uid, replay)) return text(503, proto::formatError());
    // 202 says only that the verifier took the replay; the reply carries no verdict on the score.
    return text(202, proto::kSuccess);
}

// The store and limiter are held by reference and the verifier by pointer, so all three must
// outlive this object. The verifier may be null.
Endpoints::Endpoints(ScoreStore& store, AddressLimiter& limiter, Site site,
                     ReplayVerifier* verifier)
    : store_(store), limiter_(limiter), site_(std::move(site)), verifier_(verifier) {}

Reply Endpoints::serve(const Request& request) {
    if (const int wait = limiter_.admit(request.peer)) {
        Reply r = text(429, proto::formatError());
        r.headers.emplace_back("Retry-After", std::to_string(wait));
        return r;
    }
    if (request.query.size() > kMaxQueryBytes) return text(414, proto::formatError());

    // Pages and the picture take no parameters; whatever query they carry is not read.
    std::string_view endpoint = request.path;  // the path without its leading "/"
    if (endpoint.empty() || endpoint.front() != '/') return text(404, proto::formatError());
    endpoint.remove_prefix(1);
    const bool upload = endpoint == proto::kReplayUploadPath;
    if (upload != (request.method == "POST") ||
        (!upload && request.method != "GET" && request.method != "HEAD")) {
        Reply r = text(405, proto::formatError());
        r.headers.emplace_back("Allow", upload ? "POST" : "GET, HEAD");
        return r;
    }
    if (upload) {
        const auto query = Query::parse(request.query);
        if (!query) return refused();
        return replayUpload(*query, request.body, store_, verifier_);
    }
    const bool logo = !site_.logoSvg.empty();
    if (endpoint == "portal/policy/" || endpoint == proto::kPolicyPage)
        return page(200,
                    policyPage(site_.contact, limiter_.forgetsWithin(), limiter_.shared(), logo),
                    kKeptAnHour);
    // The root is the ranking; the home page the share and banner links name shows it too.
    if (endpoint.empty() || endpoint == "index.html") return publicRanking(store_, site_.publicBests, "", logo);
    if (endpoint == "portal/" || endpoint == kHomePath) return publicRanking(store_, site_.publicBests, "../", logo);
    if (endpoint == kBannerPath) return bannerPicture(site_);
    if (endpoint == kLogoPath && logo) return logoPicture(site_);

    const bool known = endpoint == proto::kShareLinksPath ||
                       endpoint == proto::kBannerAddressPath ||
                       endpoint == proto::kScoreUpdatePath || endpoint == proto::kRankingListPath ||
                       endpoint == proto::kNameUpdatePath;
    if (!known) return text(404, proto::formatError());
    const auto query = Query::parse(request.query);
    if (!query) return refused();
    if (endpoint == proto::kShareLinksPath)
        return shareLinks(*query, site_, baseAddress(site_, request.host));
    if (endpoint == proto::kBannerAddressPath)
        return bannerAddress(*query, site_, baseAddress(site_, request.host));
    if (endpoint == proto::kScoreUpdatePath) {
        Reply r = scoreUpdate(*query, store_);
        // Only a server that checks replays asks for them; the plain protocol has no such offer.
        if (verifier_) r.headers.emplace_back(proto::kReplaysHeader, proto::kReplaysTaken);
        return r;
    }
    if (endpoint == proto::kRankingListPath) return rankingList(*query, store_);
    return nameUpdate(*query, store_);
}

}  // namespace zabolin::server
