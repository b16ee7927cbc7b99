// The banner-address reply: a banner is taken only with both addresses, as clean text without
// the separator, and the server's formatter writes it back unchanged.
#include "fuzz_support.h"
#include "protocol/protocol.h"

namespace proto = zabolin::protocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const auto banner = proto::parseBannerAddress(body);
    if (!banner) return 0;
    for (const std::string* address : {&banner->picture, &banner->link}) {
        ZB_FUZZ_CHECK(!address->empty());
        ZB_FUZZ_CHECK(address->find(proto::kBannerSeparator) == std::string::npos);
        ZB_FUZZ_CHECK(proto::validUtf8(*address) == *address);
    }
    const auto again = proto::parseBannerAddress(proto::formatBannerAddress(*banner));
    ZB_FUZZ_CHECK(again && again->picture == banner->picture && again->link == banner->link);
    return 0;
}
