// The share-links reply as the title reads it: whatever the body, the links kept are clean text
// without the separator, and the server's formatter writes them back to the same links.
#include <algorithm>

#include "fuzz_support.h"
#include "protocol/protocol.h"

namespace proto = zabolin::protocol;

namespace {
void checkLink(const std::optional<std::string>& link) {
    if (!link) return;
    ZB_FUZZ_CHECK(!link->empty() && *link != proto::kNoLink);
    ZB_FUZZ_CHECK(link->find(proto::kShareSeparator) == std::string::npos);
    ZB_FUZZ_CHECK(proto::validUtf8(*link) == *link);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const proto::ShareLinks links = proto::parseShareLinks(body);
    checkLink(links.ios);
    checkLink(links.android);
    const proto::ShareLinks again = proto::parseShareLinks(proto::formatShareLinks(links));
    ZB_FUZZ_CHECK(again.ios == links.ios && again.android == links.android);
    // The share text gains exactly one line per link.
    const std::string text = proto::shareLinkText(links);
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    const size_t inLinks = (links.ios ? std::count(links.ios->begin(), links.ios->end(), '\n') : 0) +
                           (links.android ? std::count(links.android->begin(), links.android->end(), '\n') : 0);
    ZB_FUZZ_CHECK(lines == inLinks + (links.ios ? 1 : 0) + (links.android ? 1 : 0));
    return 0;
}
