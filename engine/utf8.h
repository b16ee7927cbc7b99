// UTF-8 text helpers for text entry. Limits count characters as a reader sees them (grapheme
// clusters): a Japanese character, a letter with its combining marks, a flag or a joined emoji
// sequence is one. A cut or a deletion never splits one, let alone a UTF-8 sequence. Text from
// outside (keyboard, clipboard, code) goes through toSingleLine first; the other helpers expect
// valid UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zb::utf8 {

inline constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD, stands in for broken bytes

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);
// Valid UTF-8 on one line: no control characters (line breaks, tabs, escape, delete).
bool isSingleLineText(std::string_view text);
// Whether the text holds a mark that turns the direction of the text around it (U+061C, U+200E,
// U+200F, U+202A-U+202E, U+2066-U+2069): shown raw, it reorders what comes after it.
bool holdsDirectionMark(std::string_view text);
// The bytes with every broken sequence replaced by U+FFFD; the longest start of a valid
// sequence counts as one. Valid text comes back unchanged.
std::string replaceInvalid(std::string_view bytes);
// Any bytes made fit for a one-line box: broken sequences become U+FFFD, each run of line
// breaks and tabs becomes one space (none at either end: a copied line's own line break is not
// part of the name), and every other control character is dropped.
std::string toSingleLine(std::string_view bytes);

size_t codePointCount(std::string_view text);
// The first `count` code points.
std::string truncate(std::string_view text, size_t count);
// Everything but the last code point ("" stays "").
std::string dropLast(std::string_view text);

// The most code points one character may hold: a letter with thirty marks, far beyond any real
// emoji sequence. A longer pile of marks would count as one character yet fill the line and the
// request.
inline constexpr size_t kMaxCodePointsPerCharacter = 31;

// Byte offsets where each character (grapheme cluster) ends, in order; the last is text.size().
std::vector<size_t> characterEnds(std::string_view text);
size_t characterCount(std::string_view text);
// Everything but the last character, marks and all ("" stays "").
std::string dropLastCharacter(std::string_view text);
// Whether `input` begins with a mark, a joiner or the like that would become part of the last
// character of `text` rather than start one of its own.
bool continuesLastCharacter(std::string_view text, std::string_view input);
// The longest start of `text` of at most `maxCharacters` whole characters (0 = no limit).
std::string fitWithin(std::string_view text, size_t maxCharacters);
// `text` followed by as many whole characters of `input` as fit in `maxCharacters` (0 = no
// limit). A mark or a joiner that continues the last character of `text` adds no character, so
// a combination typed piece by piece (e, then its accent) grows in place. Input stops before
// the first character that would hold more than kMaxCodePointsPerCharacter code points.
std::string appendWithinLimit(std::string_view text, std::string_view input, size_t maxCharacters);

}  // namespace zb::utf8
