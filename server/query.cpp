/*
 * Takes a raw query string apart into decoded key/value pairs and checks numbers found in such
 * text. Query::parse splits first and decodes each half afterwards, so an escaped %26 or %3D stays
 * data and never acts as a separator. One malformed piece refuses the whole query. Lookups scan
 * the fields in order.
 */
#include "server/query.h"

#include <algorithm>

namespace zabolin::server {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c != '%') {
            out += c;
        } else {
            // Both hex digits must lie inside the text: "%4" is refused, while "%41" gives 4 * 16
            // + 1 = 65, 'A'.
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        }
    }
    return out;
}

}  // namespace

std::optional<Query> Query::parse(std::string_view raw) {
    Query query;
    if (raw.empty()) return query;
    size_t start = 0;
    // The <= gives a trailing '&' one more round: "a=1&" reaches start 4 == size, yields an empty
    // piece and is refused.
    while (start <= raw.size()) {
        const size_t end = std::min(raw.find('&', start), raw.size());
        const std::string_view piece = raw.substr(start, end - start);
        const size_t eq = piece.find('=');
        if (piece.empty() || eq == std::string_view::npos) return std::nullopt;
        auto key = decode(piece.substr(0, eq));
        auto value = decode(piece.substr(eq + 1));
        if (!key || !value || key->empty() || query.find(*key)) return std::nullopt;
        query.fields_.emplace_back(std::move(*key), std::move(*value));
        start = end + 1;
    }
    return query;
}

// The pointer leads into fields_, so it must not outlive the query.
const std::string* Query::find(std::string_view key) const {
    for (const auto& [k, v] : fields_)
        if (k == key) return &v;
    return nullptr;
}

// Parsed keys are unique, so equal counts leave no room for an extra key, provided `keys` repeats
// none.
bool Query::hasExactly(std::initializer_list<std::string_view> keys) const {
    if (keys.size() != fields_.size()) return false;
    return std::all_of(keys.begin(), keys.end(), [this](std::string_view k) { return find(k); });
}

std::optional<int64_t> plainNumber(std::string_view text, int64_t max) {
    constexpr size_t kMaxDigits = 18;  // keeps the sum below from overflowing
    // Leading zeros count towards the 18 digits.
    if (text.empty() || text.size() > kMaxDigits) return std::nullopt;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > max) return std::nullopt;
    return value;
}

}  // namespace zabolin::server
