// Each endpoint handler of the score server, called straight with the query of every line of
// the input ("path?query"), against a real ranking file. Every reply must read with the game's
// own parsers and agree with an account of the ranking kept from the replies alone; at the end
// the store, and the same file opened again, must hold exactly that account.
#include "fuzz_support.h"
#include "ranking_model.h"
#include "server/endpoints.h"

namespace proto = zabolin::protocol;
namespace srv = zabolin::server;

namespace {

// Bounds the work of one run; lines past this count are not read.
constexpr size_t kMaxLines = 48;
constexpr char kBase[] = "http://zabolin.test:8642/";

// A refusal comes with status 200 and the error body, so any other status falls through to the
// callers' status checks and fails there.
bool refused(const srv::Reply& r) {
    return r.status == 200 && r.body == proto::kError;
}

// Gives -1 when uid is not a plain number in range, which the callers' >= 0 checks catch. The
// field is dereferenced unchecked, so hasExactly must have shown that uid is present before this
// is called.
int32_t askedId(const srv::Query& q) {
    return static_cast<int32_t>(srv::plainNumber(*q.find("uid"), srv::kMaxPlayerId).value_or(-1));
}

// A refused update leaves the model untouched, so if the store changed all the same, a later list
// or the final comparison fails. An accepted one must carry an id that the model agrees with: the
// asking id if it is known, otherwise a new one.
void scoreUpdate(const srv::Query& q, srv::ScoreStore& store, zbfuzz::RankingModel& model) {
    const srv::Reply r = srv::scoreUpdate(q, store);
    if (refused(r)) return;
    ZB_FUZZ_CHECK(r.status == 200);
    const proto::ScoreUpdateReply reply = proto::parseScoreUpdate(r.body);
    ZB_FUZZ_CHECK(reply.success && reply.uid);
    // Accepted only as the game sends it.
    ZB_FUZZ_CHECK(q.hasExactly({"aid", "os", "uid", "score", "unit"}));
    ZB_FUZZ_CHECK(*q.find("aid") == "36" && *q.find("os") == "1" && *q.find("unit") == "点");
    const auto score = srv::plainNumber(*q.find("score"), srv::kMaxScore);
    ZB_FUZZ_CHECK(score && askedId(q) >= 0);
    // The model keeps the higher score: after 50, a 30 changes neither the best nor its place
    // among equals.
    model.scored(askedId(q), *reply.uid, static_cast<int32_t>(*score));
}

void nameUpdate(const srv::Query& q, srv::ScoreStore& store, zbfuzz::RankingModel& model) {
    const srv::Reply r = srv::nameUpdate(q, store);
    if (refused(r)) return;
    ZB_FUZZ_CHECK(r.status == 200);
    const proto::NameUpdateReply reply = proto::parseNameUpdate(r.body);
    ZB_FUZZ_CHECK(reply.success && reply.uid);
    ZB_FUZZ_CHECK(q.hasExactly({"aid", "os", "uid", "name", "unit"}) && askedId(q) >= 0);
    ZB_FUZZ_CHECK(!proto::nameProblem(*q.find("name")));
    // The name is recorded trimmed, as the store is expected to hold it. An unknown id becomes a
    // player with no best, who is absent from the ranked order until a score arrives.
    model.named(askedId(q), *reply.uid, proto::trim(*q.find("name")));
}

// The list as the ranking screen reads it: the asking player's line, then the top rows.
void rankingList(const srv::Query& q, srv::ScoreStore& store, const zbfuzz::RankingModel& model) {
    const srv::Reply r = srv::rankingList(q, store);
    if (refused(r)) return;
    ZB_FUZZ_CHECK(r.status == 200 && q.hasExactly({"aid", "os", "uid"}) && askedId(q) >= 0);
    const proto::RankingReply reply = proto::parseRanking(r.body);
    ZB_FUZZ_CHECK(!reply.error && !reply.empty && !reply.shortHeader);
    const std::vector<int32_t> order = model.order();
    // The count covers all ranked players, while the rows stop at kRankingRows.
    ZB_FUZZ_CHECK(reply.count == static_cast<int64_t>(order.size()));
    ZB_FUZZ_CHECK(reply.header.count == std::to_string(order.size()));
    ZB_FUZZ_CHECK(reply.rows.size() == std::min(order.size(), srv::kRankingRows));
    for (size_t i = 0; i < reply.rows.size(); ++i) {
        const zbfuzz::ModelPlayer& p = *model.find(order[i]);
        const proto::RankingRow& row = reply.rows[i];
        ZB_FUZZ_CHECK(row.rank == std::to_string(i + 1) && row.score == std::to_string(*p.best));
        // A player who has scored but never sent a name is shown as "no name" in the rows; the
        // header check below expects that same name to be empty.
        ZB_FUZZ_CHECK(row.name == (p.name.empty() ? "no name" : p.name) && row.unit == "点");
    }
    // Null for an id the model does not know, which must then get an empty name and the unranked
    // header.
    const zbfuzz::ModelPlayer* own = model.find(askedId(q));
    ZB_FUZZ_CHECK(reply.header.name == (own ? own->name : ""));
    if (own && own->best) {
        // order holds every player with a best, so the search always finds the asking id. The rank
        // is its place in the full order and can lie beyond the rows sent.
        const auto at = std::find(order.begin(), order.end(), askedId(q)) - order.begin();
        ZB_FUZZ_CHECK(reply.header.rank == std::to_string(at + 1));
        ZB_FUZZ_CHECK(reply.header.score == std::to_string(*own->best));
    } else {
        // Reached by unknown ids and by players who have a name but no score yet.
        ZB_FUZZ_CHECK(reply.header.rank == "-" && reply.header.score == "0");
    }
}

// The promotional replies point back at the server and carry the configured share link.
void promotion(const std::string& path, const srv::Query& q, const srv::Site& site) {
    const std::string home = std::string(kBase) + srv::kHomePath;
    if (path == proto::kShareLinksPath) {
        const srv::Reply r = srv::shareLinks(q, site, kBase);
        if (refused(r)) return;
        ZB_FUZZ_CHECK(q.hasExactly({"aid"}) && *q.find("aid") == "24");
        const proto::ShareLinks links = proto::parseShareLinks(r.body);
        // The iOS link must be the configured one, while the Android link must lead to this
        // server's home page.
        ZB_FUZZ_CHECK(links.ios == std::optional<std::string>(site.shareIos) && links.android == home);
    } else {
        const srv::Reply r = srv::bannerAddress(q, site, kBase);
        if (refused(r)) return;
        ZB_FUZZ_CHECK(q.hasExactly({"osid", "aid"}));
        const auto banner = proto::parseBannerAddress(r.body);
        ZB_FUZZ_CHECK(banner && banner->picture == std::string(kBase) + srv::kBannerPath &&
                      banner->link == home);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One store and one model serve all lines of the input, so a later line can name an id that an
    // earlier line was given.
    zbfuzz::Input in(data, size);
    zbfuzz::StoreRig rig;
    zbfuzz::RankingModel model;
    srv::Site site;
    site.shareIos = "https://apps.example/zabolin";
    for (size_t n = 0; n < kMaxLines && !in.empty(); ++n) {
        const std::string line = in.line();
        // Only the first '?' splits the line. Without one the whole line is the path and the query
        // is empty.
        const size_t mark = line.find('?');
        const std::string path = line.substr(0, mark);
        const auto q = srv::Query::parse(mark == std::string::npos ? "" : line.substr(mark + 1));
        if (!q) continue;
        // Paths are compared without a leading slash, and a line whose path matches none of these
        // does nothing.
        if (path == proto::kScoreUpdatePath) scoreUpdate(*q, rig.store(), model);
        else if (path == proto::kNameUpdatePath) nameUpdate(*q, rig.store(), model);
        else if (path == proto::kRankingListPath) rankingList(*q, rig.store(), model);
        else if (path == proto::kShareLinksPath || path == proto::kBannerAddressPath)
            promotion(path, *q, site);
    }
    // The first comparison covers the open store, the second what actually reached the file.
    // reopen() destroys the old store, so rig.store() has to be called again and no earlier
    // reference may be kept.
    zbfuzz::checkStore(rig.store(), model);
    rig.reopen();
    zbfuzz::checkStore(rig.store(), model);
    return 0;
}
