// Whole GET requests through the server's front door (Endpoints::serve): any path, query, Host
// and client address, on a clock the input moves. The limit never refuses a client still within
// its burst and always says when to come back; the replay upload, which takes POSTs only, turns
// every GET away and names the method it takes; links name this server with nothing smuggled in
// from the Host header; pages escape every stored name; nothing fails inside; the table of
// client addresses stays within its bound.
#include <set>

#include "fuzz_support.h"
#include "ranking_model.h"
#include "server/endpoints.h"

namespace proto = zabolin::protocol;
namespace srv = zabolin::server;

namespace {

constexpr size_t kMaxLines = 64;
constexpr char kListenUrl[] = "http://127.0.0.1:8642/";

// http://host[:port]/ with a host of letters, digits, '.', '-', or a bracketed IPv6 address.
bool plainBase(const std::string& base) {
    if (!zbfuzz::startsWith(base, "http://") || base.back() != '/') return false;
    const std::string host = base.substr(7, base.size() - 8);
    return !host.empty() &&
           host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                  "0123456789.-:[]") == std::string::npos;
}

void checkLinks(const srv::Request& req, const srv::Reply& r) {
    const std::string path = req.path.substr(1);
    if (r.body == proto::kError) return;
    if (path == proto::kShareLinksPath) {
        const auto links = proto::parseShareLinks(r.body);
        ZB_FUZZ_CHECK(links.android && zbfuzz::startsWith(*links.android, "http://"));
        const std::string base = links.android->substr(0, links.android->size() - std::string(srv::kHomePath).size());
        ZB_FUZZ_CHECK(plainBase(base) && base + srv::kHomePath == *links.android);
    } else if (path == proto::kBannerAddressPath) {
        const auto banner = proto::parseBannerAddress(r.body);
        ZB_FUZZ_CHECK(banner);
        const std::string base = banner->picture.substr(0, banner->picture.size() - std::string(srv::kBannerPath).size());
        ZB_FUZZ_CHECK(plainBase(base) && base + srv::kBannerPath == banner->picture);
        ZB_FUZZ_CHECK(banner->link == base + srv::kHomePath);
    }
}

// The value of a reply's header, empty when it has none.
std::string headerOf(const srv::Reply& r, const std::string& name) {
    for (const auto& [key, value] : r.headers)
        if (key == name) return value;
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zbfuzz::Input in(data, size);
    zbservertest::FakeClock clock;
    srv::RateLimitDef limit;
    limit.burst = in.byte() % 8;  // 0: no limit
    limit.perSecond = 0.5 + in.byte() % 8;
    limit.maxAddresses = 1 + in.byte() % 4;
    srv::RateLimiter limiter(limit, clock);
    zbfuzz::StoreRig rig;
    srv::Endpoints endpoints(rig.store(), limiter, srv::Site{});
    endpoints.listeningAt(kListenUrl);

    std::map<std::string, int> asked;  // requests per client address
    std::set<std::string> names;       // names the server accepted
    for (size_t n = 0; n < kMaxLines && !in.empty(); ++n) {
        // Per line: the client (one of four), tenths of a second since the last request, the
        // Host header, a space and the target.
        const uint8_t who = in.byte();
        clock.advance((in.byte() % 64) / 10.0);
        const std::string line = in.line();
        const size_t space = line.find(' ');
        srv::Request req;
        req.peer = "127.0.0." + std::to_string(1 + who % 4);
        req.host = line.substr(0, space);
        const std::string target = space == std::string::npos ? "/" : line.substr(space + 1);
        const size_t mark = target.find('?');
        req.path = target.substr(0, mark);
        if (mark != std::string::npos) req.query = target.substr(mark + 1);

        const srv::Reply r = endpoints.serve(req);
        const int made = ++asked[req.peer];
        ZB_FUZZ_CHECK(r.status == 200 || r.status == 404 || r.status == 405 || r.status == 414 ||
                      r.status == 429);
        const bool replayUpload = req.path == "/" + std::string(proto::kReplayUploadPath);
        ZB_FUZZ_CHECK(!replayUpload || r.status == 405 || r.status == 414 || r.status == 429);
        if (r.status == 405) {
            ZB_FUZZ_CHECK(replayUpload && r.body == proto::kError);
            ZB_FUZZ_CHECK(headerOf(r, "Allow") == "POST");
            continue;
        }
        if (r.status == 429) {
            // A client within its burst is never turned away; the others are told when to return.
            ZB_FUZZ_CHECK(limit.burst > 0 && made > limit.burst);
            ZB_FUZZ_CHECK(r.body == proto::kError);
            const std::string wait = headerOf(r, "Retry-After");
            ZB_FUZZ_CHECK(!wait.empty() && wait.size() <= 6 && std::stoi(wait) >= 1);
            continue;
        }
        if (r.status != 200) continue;
        checkLinks(req, r);
        if (req.path.substr(1) == proto::kNameUpdatePath &&
            proto::parseNameUpdate(r.body).success)
            names.insert(*srv::Query::parse(req.query)->find("name"));
        // The pages' own markup has no '`': a name with one and a '<' found as it is in a
        // page was not escaped.
        if (zbfuzz::startsWith(r.contentType, "text/html")) {
            for (const std::string& name : names)
                if (name.find('<') != std::string::npos && name.find('`') != std::string::npos)
                    ZB_FUZZ_CHECK(r.body.find(proto::trim(name)) == std::string::npos);
        }
    }
    ZB_FUZZ_CHECK(limiter.trackedAddresses() <= limit.maxAddresses || limit.burst == 0);
    return 0;
}
