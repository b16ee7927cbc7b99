/*
 * Walks UTF-8 text one sequence at a time to check, repair, count and cut it. Raw bytes go through
 * sequenceAt, which copes with broken input; decodeAt gets code points from utf8proc, and
 * toSingleLine runs the repair before using it. Cuts by code point rest on offsetOf, cuts by
 * grapheme cluster on characterEnds. The functions share no state: they read views and return new
 * values.
 */
#include "engine/utf8.h"

#include <utf8proc.h>

#include <algorithm>

namespace zb::utf8 {
namespace {

constexpr unsigned char kContinuationMask = 0xC0, kContinuation = 0x80;
constexpr unsigned char kFirstPrintable = 0x20, kDelete = 0x7F;
constexpr char32_t kTab = 0x09, kLineFeed = 0x0A, kCarriageReturn = 0x0D;
constexpr char32_t kFirstC1 = 0x80, kLastC1 = 0x9F, kNextLine = 0x85;
constexpr char32_t kLineSeparator = 0x2028, kParagraphSeparator = 0x2029;

bool isContinuation(unsigned char c) {
    return (c & kContinuationMask) == kContinuation;
}

// One step through bytes: how many make the sequence at `i` and whether it is well formed. A
// broken sequence spans the longest start of a valid one (at least its first byte). The narrow
// range allowed for the second byte is what rules out overlong forms, surrogates and values
// past U+10FFFF.
struct Sequence {
    size_t length;
    bool valid;
};

Sequence sequenceAt(std::string_view s, size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) return {1, true};
    size_t trailing = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {1, false};
    }
    for (size_t k = 1; k <= trailing; ++k) {
        // On failure k counts only the bytes that matched, so the offending byte is looked at
        // again as a possible lead: E3 81 41 gives length 2 and the next step starts at 41.
        if (i + k >= s.size()) return {k, false};
        const auto c = static_cast<unsigned char>(s[i + k]);
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return {k, false};
    }
    return {trailing + 1, true};
}

// The code point of the valid sequence at `i`; `length` gets its size in bytes.
char32_t decodeAt(std::string_view s, size_t i, size_t& length) {
    utf8proc_int32_t cp = 0;
    const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                    static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    // A failed decode still steps one byte: callers add `length` to their index, and a zero would
    // loop for ever.
    length = n > 0 ? static_cast<size_t>(n) : 1;
    return n > 0 ? static_cast<char32_t>(cp) : 0xFFFD;
}

bool isLineBreakOrTab(char32_t c) {
    return c == kTab || (c >= kLineFeed && c <= kCarriageReturn) || c == kNextLine ||
           c == kLineSeparator || c == kParagraphSeparator;
}

bool isControl(char32_t c) {
    return c < kFirstPrintable || c == kDelete || (c >= kFirstC1 && c <= kLastC1);
}

// Byte offset where the code point after `count` code points starts.
size_t offsetOf(std::string_view text, size_t count) {
    size_t i = 0;
    for (size_t seen = 0; i < text.size(); ++i) {
        if (isContinuation(static_cast<unsigned char>(text[i]))) continue;
        // For C3 A9 61 and a count of 1, the lead C3 raises `seen` to 1, A9 is skipped, and 61
        // matches at offset 2.
        if (seen++ == count) return i;
    }
    return text.size();
}

}  // namespace

bool isValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const Sequence seq = sequenceAt(text, i);
        if (!seq.valid) return false;
        i += seq.length;
    }
    return true;
}

bool isSingleLineText(std::string_view text) {
    for (char ch : text) {
        // Where char is signed, bytes from 80 up are negative and would pass for control
        // characters without the cast.
        const auto c = static_cast<unsigned char>(ch);
        if (c < kFirstPrintable || c == kDelete) return false;
    }
    return isValidUtf8(text);
}

std::string replaceInvalid(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const Sequence seq = sequenceAt(bytes, i);
        if (seq.valid)
            out.append(bytes.substr(i, seq.length));
        else
            out += kReplacement;
        i += seq.length;
    }
    return out;
}

std::string toSingleLine(std::string_view bytes) {
    const std::string valid = replaceInvalid(bytes);
    std::string out;
    out.reserve(valid.size());
    bool gap = false;  // a run of line breaks or tabs waits to become one space
    for (size_t i = 0, n = 0; i < valid.size(); i += n) {
        const char32_t c = decodeAt(valid, i, n);
        // Tested before isControl, which matches tab and line feed too and would drop them without
        // leaving a space.
        if (isLineBreakOrTab(c)) {
            // A break before any kept text sets no gap, and a gap at the end is not written
            // because no later character flushes it: tab, A, line feed, tab, B, line feed becomes
            // "A B".
            gap = !out.empty();
            continue;
        }
        if (isControl(c)) continue;
        if (gap) out += ' ';
        gap = false;
        out.append(valid, i, n);
    }
    return out;
}

bool holdsDirectionMark(std::string_view text) {
    for (size_t i = 0, n = 0; i < text.size(); i += n) {
        const char32_t c = decodeAt(text, i, n);
        if (c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
            (c >= 0x2066 && c <= 0x2069))
            return true;
    }
    return false;
}

size_t codePointCount(std::string_view text) {
    size_t n = 0;
    // Valid text has one non-continuation byte per code point, so no decoding is needed.
    for (char c : text) n += isContinuation(static_cast<unsigned char>(c)) ? 0 : 1;
    return n;
}

std::string truncate(std::string_view text, size_t count) {
    return std::string(text.substr(0, offsetOf(text, count)));
}

std::string dropLast(std::string_view text) {
    const size_t n = codePointCount(text);
    return n == 0 ? std::string() : truncate(text, n - 1);
}

std::vector<size_t> characterEnds(std::string_view text) {
    std::vector<size_t> ends;
    // Carried from call to call because some breaks depend on more than the two neighbours: four
    // regional indicators in a row form two flags.
    utf8proc_int32_t state = 0;
    char32_t previous = 0;
    for (size_t i = 0, n = 0; i < text.size(); i += n) {
        const char32_t c = decodeAt(text, i, n);
        if (i > 0 && utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(previous),
                                                      static_cast<utf8proc_int32_t>(c), &state))
            ends.push_back(i);
        previous = c;
    }
    // The loop records an end only when another character follows, so the last one is added here.
    // For 65 CC 81 61 (e, U+0301, a) the result is 3, 4.
    if (!text.empty()) ends.push_back(text.size());
    return ends;
}

size_t characterCount(std::string_view text) {
    return characterEnds(text).size();
}

std::string dropLastCharacter(std::string_view text) {
    const std::vector<size_t> ends = characterEnds(text);
    // The last but one end is where the last character starts; with fewer than two ends nothing
    // remains.
    return std::string(text.substr(0, ends.size() < 2 ? 0 : ends[ends.size() - 2]));
}

bool continuesLastCharacter(std::string_view text, std::string_view input) {
    if (text.empty() || input.empty()) return false;
    const std::vector<size_t> ends = characterEnds(std::string(text).append(input));
    // When the seam is not an end, the two sides have merged: e (1 byte) plus U+0301 (2 bytes) has
    // the single end 3, so 1 is not found.
    return !std::binary_search(ends.begin(), ends.end(), text.size());
}

std::string fitWithin(std::string_view text, size_t maxCharacters) {
    return appendWithinLimit("", text, maxCharacters);
}

std::string appendWithinLimit(std::string_view text, std::string_view input, size_t maxCharacters) {
    std::string joined = std::string(text).append(input);
    // The joined text's characters, so that a mark typed after a letter stays with it; the cut
    // falls at one of their ends, never before the end of `text`.
    size_t keep = text.size(), start = 0, count = 0;
    for (size_t end : characterEnds(joined)) {
        const std::string_view character = std::string_view(joined).substr(start, end - start);
        start = end;
        // Characters wholly inside `text` are counted but kept even above the limit. One that
        // spans the seam ends later and is counted once below, so e plus U+0301 fits a limit of 1.
        if (end <= keep) {
            ++count;
            continue;
        }
        // Stopping rather than skipping keeps the result an unbroken start of the joined text.
        if (codePointCount(character) > kMaxCodePointsPerCharacter) break;
        if (maxCharacters > 0 && ++count > maxCharacters) break;
        keep = end;
    }
    joined.resize(keep);
    return joined;
}

}  // namespace zb::utf8
