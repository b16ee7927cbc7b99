// UTF-8 text helpers for text entry: lengths and limits count code points (a Japanese character
// or an emoji is one), not bytes. Combined emoji (flags, joined sequences) are several code
// points each. The editing helpers expect valid UTF-8; check input with isValidUtf8 first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zb::utf8 {

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);
// Valid UTF-8 on one line: no control characters (line breaks, tabs, escape, delete).
bool isSingleLineText(std::string_view text);
size_t codePointCount(std::string_view text);
// The first `count` code points.
std::string truncate(std::string_view text, size_t count);
// Everything but the last code point ("" stays "").
std::string dropLast(std::string_view text);
// `text` followed by as much of `input` as fits in `maxCodePoints` (0 = no limit).
std::string appendWithinLimit(std::string_view text, std::string_view input, size_t maxCodePoints);

}  // namespace zb::utf8
