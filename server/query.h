// The query string of one request to the score server, read strictly: every key at most once,
// every escape well formed, so a handler can refuse anything the game would never send. The
// handlers own the meaning of the keys; this only takes the text apart.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zabolin::server {

// Longer query strings are refused before they are looked at; the longest the game sends (a
// name update with an eight-character name) is well under 200 bytes.
inline constexpr size_t kMaxQueryBytes = 2048;

class Query {
  public:
    // Splits at '&' and '=' and percent-decodes keys and values ('+' reads as a space). Nothing
    // when a piece is empty or has no '=', an escape is not '%' with two hex digits, or a key
    // comes twice. An empty text is a query without keys.
    static std::optional<Query> parse(std::string_view raw);

    // The decoded value under `key`, or null when the query lacks it.
    const std::string* find(std::string_view key) const;
    // True when the query holds these keys and no others.
    bool hasExactly(std::initializer_list<std::string_view> keys) const;
    size_t size() const { return fields_.size(); }

  private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

// A plain decimal number as the protocol sends it: digits only (no sign, space or other text),
// at most `max`. Nothing otherwise.
std::optional<int64_t> plainNumber(std::string_view text, int64_t max);

}  // namespace zabolin::server
