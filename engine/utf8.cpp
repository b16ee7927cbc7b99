#include "engine/utf8.h"

namespace zb::utf8 {
namespace {

constexpr unsigned char kContinuationMask = 0xC0, kContinuation = 0x80;
constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char32_t kSurrogateFirst = 0xD800, kSurrogateLast = 0xDFFF;
constexpr unsigned char kFirstPrintable = 0x20, kDelete = 0x7F;

bool isContinuation(unsigned char c) {
    return (c & kContinuationMask) == kContinuation;
}

// Length of the sequence a lead byte opens, and the smallest code point it may encode.
bool leadByte(unsigned char c, size_t& length, char32_t& value, char32_t& minimum) {
    if (c < 0x80) {
        length = 1, value = c, minimum = 0;
    } else if ((c & 0xE0) == 0xC0) {
        length = 2, value = c & 0x1F, minimum = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3, value = c & 0x0F, minimum = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4, value = c & 0x07, minimum = 0x10000;
    } else {
        return false;
    }
    return true;
}

// Byte offset where the code point after `count` code points starts.
size_t offsetOf(std::string_view text, size_t count) {
    size_t i = 0;
    for (size_t seen = 0; i < text.size(); ++i) {
        if (isContinuation(static_cast<unsigned char>(text[i]))) continue;
        if (seen++ == count) return i;
    }
    return text.size();
}

}  // namespace

bool isValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t length = 0;
        char32_t value = 0, minimum = 0;
        if (!leadByte(static_cast<unsigned char>(text[i]), length, value, minimum)) return false;
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if (!isContinuation(c)) return false;
            value = (value << 6) | (c & 0x3F);
        }
        if (value < minimum || value > kMaxCodePoint) return false;
        if (value >= kSurrogateFirst && value <= kSurrogateLast) return false;
        i += length;
    }
    return true;
}

bool isSingleLineText(std::string_view text) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < kFirstPrintable || c == kDelete) return false;
    }
    return isValidUtf8(text);
}

size_t codePointCount(std::string_view text) {
    size_t n = 0;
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

std::string appendWithinLimit(std::string_view text, std::string_view input, size_t maxCodePoints) {
    std::string out(text);
    if (maxCodePoints == 0) return out.append(input);
    const size_t have = codePointCount(text);
    if (have >= maxCodePoints) return out;
    return out.append(truncate(input, maxCodePoints - have));
}

}  // namespace zb::utf8
