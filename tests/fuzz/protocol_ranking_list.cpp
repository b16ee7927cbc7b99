// The ranking-list reply as the ranking screen reads it, with each way of reading a list: no
// field holds a separator of its level, the row bound is kept, and the server's formatter
// writes the header and rows back so that they read the same with the separators dropped.
#include "fuzz_support.h"
#include "protocol/protocol.h"

namespace proto = zabolin::protocol;

namespace {

std::string dropped(const std::string& field) {
    std::string kept;
    for (char c : field)
        if (c != ',' && c != '|' && c != '#') kept += c;
    return kept;
}

bool sameHeader(const proto::RankingHeader& a, const proto::RankingHeader& b) {
    return dropped(a.count) == b.count && dropped(a.name) == b.name && dropped(a.rank) == b.rank &&
           dropped(a.score) == b.score && dropped(a.unit) == b.unit;
}

bool sameRow(const proto::RankingRow& a, const proto::RankingRow& b) {
    return dropped(a.rank) == b.rank && dropped(a.name) == b.name && dropped(a.score) == b.score &&
           dropped(a.unit) == b.unit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zbfuzz::Input in(data, size);
    const uint8_t how = in.byte();
    proto::RankingReading reading;
    if (how & 0x80) reading.maxRows = how & 0x3F;
    reading.dropShortRows = how & 0x40;
    const std::string body = in.rest();

    const proto::RankingReply reply = proto::parseRanking(body, reading);
    ZB_FUZZ_CHECK(reply.rows.size() <= reading.maxRows);
    ZB_FUZZ_CHECK(!(reply.error && reply.empty));
    if (reply.error || reply.empty) {
        ZB_FUZZ_CHECK(reply.rows.empty() && reply.header.count.empty() && reply.count == 0);
        return 0;
    }
    ZB_FUZZ_CHECK(reply.count == proto::readInteger(reply.header.count));
    for (const std::string* f : {&reply.header.count, &reply.header.name, &reply.header.rank,
                                 &reply.header.score, &reply.header.unit})
        ZB_FUZZ_CHECK(f->find_first_of(",#") == std::string::npos);
    for (const proto::RankingRow& r : reply.rows)
        for (const std::string* f : {&r.rank, &r.name, &r.score, &r.unit})
            ZB_FUZZ_CHECK(f->find_first_of(",|#") == std::string::npos);

    // Read back in full (a formatted list has every row whole).
    const proto::RankingReply again =
        proto::parseRanking(proto::formatRanking(reply.header, reply.rows));
    ZB_FUZZ_CHECK(!again.error && !again.empty && !again.shortHeader);
    ZB_FUZZ_CHECK(sameHeader(reply.header, again.header));
    ZB_FUZZ_CHECK(again.rows.size() == reply.rows.size());
    for (size_t i = 0; i < reply.rows.size(); ++i)
        ZB_FUZZ_CHECK(sameRow(reply.rows[i], again.rows[i]));
    return 0;
}
