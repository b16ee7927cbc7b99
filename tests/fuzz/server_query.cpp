// The server's query reader: a key comes once, a field the game's encoder writes reads back as
// it was, and numbers are plain digits in range.
#include <algorithm>

#include "fuzz_support.h"
#include "protocol/protocol.h"
#include "server/query.h"
#include "server/score_store.h"

namespace proto = zabolin::protocol;
namespace srv = zabolin::server;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zbfuzz::Input in(data, size);
    const std::string key = in.line();    // a key to add, then its value,
    const std::string value = in.line();  // then the query itself
    const std::string raw = in.rest();

    if (const auto number = srv::plainNumber(raw, srv::kMaxScore)) {
        ZB_FUZZ_CHECK(*number >= 0 && *number <= srv::kMaxScore);
        ZB_FUZZ_CHECK(raw.find_first_not_of("0123456789") == std::string::npos);
        ZB_FUZZ_CHECK(proto::readInteger(raw) == *number);
    }

    const auto q = srv::Query::parse(raw);
    if (!q) return 0;
    const size_t pieces = raw.empty() ? 0 : std::count(raw.begin(), raw.end(), '&') + 1;
    ZB_FUZZ_CHECK(q->size() == pieces);
    ZB_FUZZ_CHECK(q->hasExactly({}) == raw.empty());
    // Every key at most once: the same query twice over is refused.
    if (!raw.empty()) ZB_FUZZ_CHECK(!srv::Query::parse(raw + "&" + raw));

    // One more field, written the game's way, is read back as it was unless its key is taken.
    const std::string added = proto::urlEncode(key) + "=" + proto::urlEncode(value);
    const auto more = srv::Query::parse(raw.empty() ? added : raw + "&" + added);
    ZB_FUZZ_CHECK(more.has_value() == (!key.empty() && !q->find(key)));
    if (more) {
        ZB_FUZZ_CHECK(more->size() == pieces + 1 && *more->find(key) == value);
        ZB_FUZZ_CHECK(!q->find(key));
    }
    return 0;
}
