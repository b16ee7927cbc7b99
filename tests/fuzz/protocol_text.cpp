// The wire format's text utilities against independent references: the UTF-8 cleaner against a
// plain decoder, readInteger against strtoll, and urlEncode against the server's own decoder.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <limits>
#include <optional>

#include "fuzz_support.h"
#include "protocol/protocol.h"
#include "server/query.h"

namespace proto = zabolin::protocol;

namespace {

// True when `s` is well-formed UTF-8, read code point by code point.
bool wellFormed(const std::string& s) {
    // Both tables are indexed by n, the number of continuation bytes: the payload bits of the lead
    // byte, and the least code point that needs that length.
    static const unsigned char kLeadBits[] = {0x7F, 0x1F, 0x0F, 0x07};
    static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        size_t n = 0;  // continuation bytes
        if (b >= 0x80) {
            if ((b & 0xE0) == 0xC0) n = 1;
            else if ((b & 0xF0) == 0xE0) n = 2;
            else if ((b & 0xF8) == 0xF0) n = 3;
            else return false;
        }
        // i + n is the index of the sequence's last byte, so a sequence cut short by the end is
        // refused before the loop reads past it: E2 82 alone gives 0 + 2 >= 2.
        if (i + n >= s.size()) return false;
        uint32_t cp = b & kLeadBits[n];
        for (size_t k = 1; k <= n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = cp << 6 | (c & 0x3F);
        }
        // Refuses overlong forms, values beyond Unicode and surrogates. C0 AF decodes to 0x2F,
        // below the 0x80 that two bytes require.
        if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

// Reads up to the first NUL or non-digit, gives 0 when no number leads the field, and saturates at
// the int64_t limits on overflow.
int64_t strtollReference(const std::string& field) {
    errno = 0;
    return std::strtoll(field.c_str(), nullptr, 10);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zbfuzz::Input in(data, size);
    // Any byte value may be the separator, NUL included; an empty input also gives NUL.
    const char separator = static_cast<char>(in.byte());
    const std::string text = in.rest();

    const std::string clean = proto::validUtf8(text);
    ZB_FUZZ_CHECK(wellFormed(clean));
    ZB_FUZZ_CHECK(proto::validUtf8(clean) == clean);
    ZB_FUZZ_CHECK((clean == text) == wellFormed(text));

    const std::vector<std::string> fields = proto::split(text, separator);
    std::string joined;
    for (size_t i = 0; i < fields.size(); ++i) {
        ZB_FUZZ_CHECK(fields[i].find(separator) == std::string::npos);
        joined += (i ? std::string(1, separator) : "") + fields[i];
    }
    // split leaves out the empty field after a final separator, so one trailing separator is lost
    // on joining: "a,b," comes back as "a,b", and "a,," as "a,".
    const bool endsWithSeparator = !text.empty() && text.back() == separator;
    ZB_FUZZ_CHECK(joined == (endsWithSeparator ? text.substr(0, text.size() - 1) : text));

    const std::string trimmed = proto::trim(text);
    ZB_FUZZ_CHECK(text.find(trimmed) != std::string::npos);
    ZB_FUZZ_CHECK(trimmed.empty() || (trimmed.front() != ' ' && trimmed.back() != ' '));
    ZB_FUZZ_CHECK(proto::trim(trimmed) == trimmed);

    ZB_FUZZ_CHECK(proto::readInteger(text) == strtollReference(text));

    // An id is the field's integer, and only in the server's range.
    const int64_t n = proto::readInteger(text);
    // Tested before the cast below, which would otherwise narrow a value such as 2147483648.
    const bool inRange = n >= 1 && n <= std::numeric_limits<int32_t>::max();
    ZB_FUZZ_CHECK(proto::userId(text) ==
                  (inRange ? std::optional<int32_t>(static_cast<int32_t>(n)) : std::nullopt));

    // What the game encodes, the server decodes back to the same bytes.
    const std::string encoded = proto::urlEncode(text);
    for (char c : encoded) {
        // '%' is let through as the start of an escape; a bare '&' or '=' could be taken for query
        // syntax.
        const bool unreserved = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                                (c >= 'a' && c <= 'z') || c == '-' || c == '.' || c == '_' ||
                                c == '~' || c == '%';
        ZB_FUZZ_CHECK(unreserved);
    }
    const auto query = zabolin::server::Query::parse("k=" + encoded);
    ZB_FUZZ_CHECK(query && query->find("k") && *query->find("k") == text);

    if (!proto::nameProblem(text)) {
        const std::string name = proto::trim(text);
        ZB_FUZZ_CHECK(!name.empty() && wellFormed(name));
        ZB_FUZZ_CHECK(name.find_first_of(",|#") == std::string::npos);
        // Cuts off the path and the one character after it, leaving the bare query.
        const auto request = zabolin::server::Query::parse(
            proto::nameUpdateRequest(1, text).substr(std::string(proto::kNameUpdatePath).size() + 1));
        // The request carries the name untrimmed, so the comparison is with text: " Bob " keeps
        // its spaces here although name is "Bob".
        ZB_FUZZ_CHECK(request && *request->find("name") == text);
    }
    return 0;
}
