// The reply to a score update or a name update (ZB_FUZZ_NAME_UPDATE): an id is taken only on
// success and only in the server's range, and what the server writes for an id reads back as it.
#include "fuzz_support.h"
#include "protocol/protocol.h"

namespace proto = zabolin::protocol;

namespace {
proto::UpdateReply parse(const std::string& body) {
#ifdef ZB_FUZZ_NAME_UPDATE
    return proto::parseNameUpdate(body);
#else
    return proto::parseScoreUpdate(body);
#endif
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const proto::UpdateReply reply = parse(body);
    ZB_FUZZ_CHECK(reply.success == zbfuzz::startsWith(proto::validUtf8(body) + ",", "success,"));
    if (reply.uid) {
        ZB_FUZZ_CHECK(reply.success && *reply.uid >= 1);
        const proto::UpdateReply again = parse(proto::formatScoreUpdateSuccess(*reply.uid));
        ZB_FUZZ_CHECK(again.success && again.uid == reply.uid);
    }
    return 0;
}
