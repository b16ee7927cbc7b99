/*
 * Builds the request paths sent to a score server, turns its plain-text replies into structs, and
 * writes the same replies from structs for the server's end. A reply body passes through
 * validUtf8, is cut by split, and is read through fieldAt, which makes short replies harmless;
 * numbers then go through readInteger or userId. In the other direction, free text is
 * percent-encoded in requests, and link or ranking texts lose their separator characters before
 * being joined. No state is kept between calls, so the functions can be called in any order.
 */
#include "protocol/protocol.h"

#include <algorithm>
#include <limits>

#include "engine/utf8.h"

namespace zabolin::protocol {
namespace {

constexpr int32_t kMaxUserId = std::numeric_limits<int32_t>::max();

// Compared by range rather than with std::isdigit, which depends on the locale and is undefined
// for a negative char, as the bytes of UTF-8 text are where char is signed.
bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The field at `index`, or the empty text when the reply is too short to have it.
const std::string& fieldAt(const std::vector<std::string>& fields, size_t index) {
    // Static because a reference is returned: a local empty string would be gone by the time the
    // caller reads it. A found field is a reference into `fields`, so that vector must outlive the
    // result.
    static const std::string kMissing;
    return index < fields.size() ? fields[index] : kMissing;
}

constexpr size_t kHeaderFields = 5;  // count, name, rank, score, unit
constexpr size_t kRowFields = 4;     // rank, name, score, unit

// Separators plus one: unlike split, a last field left empty counts.
size_t fieldCount(const std::string& piece) {
    return static_cast<size_t>(std::count(piece.begin(), piece.end(), kFieldSeparator)) + 1;
}

// Works byte by byte, yet cannot damage UTF-8 text as long as `dropped` is ASCII: the bytes of a
// multi-byte character are all 0x80 or above.
std::string withoutAny(const std::string& text, const std::string& dropped) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text) {
        if (dropped.find(c) == std::string::npos) kept += c;
    }
    return kept;
}

// One ranking header or row, with the separators of all three levels dropped from its texts.
std::string joinFields(const std::vector<std::string>& fields) {
    const std::string separators{kFieldSeparator, kRowSeparator, kRecordSeparator};
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += kFieldSeparator;
        line += withoutAny(fields[i], separators);
    }
    return line;
}

// Common start of the ranking requests; uid 42 on the list path gives
// "rankingSelect2.php?aid=36&os=1&uid=42". Further parameters are appended with a leading "&".
std::string rankingRequestStart(const char* path, int32_t uid) {
    return std::string(path) + "?aid=" + kRankingAppId + "&os=" + kOs +
           "&uid=" + std::to_string(uid);
}

std::optional<std::string> linkIn(const std::vector<std::string>& fields, size_t index) {
    const std::string& field = fieldAt(fields, index);
    if (field.empty() || field == kNoLink) return std::nullopt;
    return field;
}

std::string linkField(const std::optional<std::string>& link) {
    // The separator is dropped before the test for emptiness, so a link made only of "|" also ends
    // up as "NON" and not as an empty field.
    std::string text = link ? withoutAny(*link, {kShareSeparator}) : std::string();
    return text.empty() ? std::string(kNoLink) : text;
}

// Shared by the score and the name update. Success and id are judged separately: "success,0" is a
// success whose uid stays unset, so callers must test uid before using it.
UpdateReply parseUpdate(const std::string& body) {
    const std::vector<std::string> fields = split(validUtf8(body), kUpdateSeparator);
    UpdateReply reply;
    reply.success = fieldAt(fields, 0) == kSuccess;
    if (reply.success && fields.size() >= 2) reply.uid = userId(fields[1]);
    return reply;
}

}  // namespace

std::string urlEncode(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (char c : text) {
        if (isAsciiDigit(c) || isAsciiLetter(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += c;
            continue;
        }
        // Without the cast a byte such as 0xE7 could be negative and index before kHex. Here it
        // gives digits 14 and 7, written as "%E7".
        const auto byte = static_cast<unsigned char>(c);
        encoded += '%';
        encoded += kHex[byte >> 4];
        encoded += kHex[byte & 0x0F];
    }
    return encoded;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> fields;
    size_t start = 0;
    // A separator at the very end moves start to text.size(), which ends the loop without adding
    // an empty field. fieldCount exists for callers that must still count that field.
    while (start < text.size()) {
        const size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            fields.push_back(text.substr(start));
            break;
        }
        fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

std::string trim(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

int64_t readInteger(const std::string& field) {
    size_t i = 0;
    while (i < field.size() && isWhiteSpace(field[i])) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        negative = field[i] == '-';
        ++i;
    }
    // The magnitude is gathered unsigned so that INT64_MIN itself is reachable.
    const uint64_t limit = negative ? uint64_t{1} << 63 : std::numeric_limits<int64_t>::max();
    uint64_t magnitude = 0;
    for (; i < field.size() && isAsciiDigit(field[i]); ++i) {
        const auto digit = static_cast<uint64_t>(field[i] - '0');
        // Tests before multiplying, so the magnitude never passes the limit. With
        // 922337203685477580 gathered and a positive sign, a next digit 7 is accepted and gives
        // INT64_MAX, while 8 saturates. With a minus sign the limit is one higher, so 8 is
        // accepted too.
        if (magnitude > (limit - digit) / 10) {
            return negative ? std::numeric_limits<int64_t>::min()
                            : std::numeric_limits<int64_t>::max();
        }
        magnitude = magnitude * 10 + digit;
    }
    if (!negative) return static_cast<int64_t>(magnitude);
    // A magnitude of 2^63 does not fit int64_t and cannot be negated there, so INT64_MIN is
    // returned directly.
    return magnitude == limit ? std::numeric_limits<int64_t>::min()
                              : -static_cast<int64_t>(magnitude);
}

std::optional<int32_t> userId(const std::string& field) {
    const int64_t value = readInteger(field);  // saturates, so no huge number wraps into range
    if (value < 1 || value > kMaxUserId) return std::nullopt;
    return static_cast<int32_t>(value);
}

std::string validUtf8(const std::string& bytes) {
    return zb::utf8::replaceInvalid(bytes);
}

bool holdsControl(std::string_view text) {
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would compare as below 0x20, and every name
        // with a non-ASCII character would be refused.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return zb::utf8::holdsDirectionMark(text);
}

std::optional<std::string> nameProblem(const std::string& name) {
    const std::string trimmed = trim(name);
    if (trimmed.empty()) return "the name is empty";
    if (!zb::utf8::isValidUtf8(trimmed)) return "the name is not valid UTF-8 text";
    if (holdsControl(trimmed)) return "the name holds a control character";
    for (char c : trimmed)
        if (c == ',' || c == '|' || c == '#') return "the name holds ',', '|' or '#'";
    // Characters as the name box counts them: a flag or an emoji with its skin tone is one.
    const std::vector<size_t> ends = zb::utf8::characterEnds(trimmed);
    if (ends.size() > kMaxNameLength) {
        return "the name is longer than " + std::to_string(kMaxNameLength) + " characters";
    }
    // Each entry of `ends` is the byte offset just past one character: "a点" gives 1 and 4. The
    // code points are counted per character because one character can carry any number of
    // combining marks, so kMaxNameLength alone would not bound the size of a name.
    size_t start = 0;
    for (size_t end : ends) {
        if (zb::utf8::codePointCount(std::string_view(trimmed).substr(start, end - start)) >
            zb::utf8::kMaxCodePointsPerCharacter) {
            return "the name holds a character of too many marks";
        }
        start = end;
    }
    return std::nullopt;
}

std::string shareLinksRequest() {
    return std::string(kShareLinksPath) + "?aid=" + kPromoAppId;
}

std::string bannerAddressRequest() {
    return std::string(kBannerAddressPath) + "?osid=" + kOs + "&aid=" + kPromoAppId;
}

std::string scoreUpdateRequest(int32_t uid, int32_t score) {
    return rankingRequestStart(kScoreUpdatePath, uid) + "&score=" + std::to_string(score) +
           "&unit=" + urlEncode(kScoreUnit);
}

std::string rankingListRequest(int32_t uid) {
    return rankingRequestStart(kRankingListPath, uid);
}

// The name is sent as given, spaces included, and is not checked here. nameProblem judges the
// trimmed name, so a caller relying on its answer should pass trim(name).
std::string nameUpdateRequest(int32_t uid, const std::string& name) {
    return rankingRequestStart(kNameUpdatePath, uid) + "&name=" + urlEncode(name) +
           "&unit=" + urlEncode(kScoreUnit);
}

std::string replayUploadRequest(int32_t uid) {
    return rankingRequestStart(kReplayUploadPath, uid);
}

// Only the end of the base is looked at, so pathAndQuery must come without a leading "/", as the
// request builders here return it.
std::string joinAddress(const std::string& base, const std::string& pathAndQuery) {
    if (!base.empty() && base.back() == '/') return base + pathAndQuery;
    return base + "/" + pathAndQuery;
}

ShareLinks parseShareLinks(const std::string& body) {
    const std::string text = validUtf8(body);
    // "error" has no separator and would otherwise be taken for the first link.
    if (text.empty() || text == kError) return {};
    const std::vector<std::string> fields = split(text, kShareSeparator);
    return {linkIn(fields, 0), linkIn(fields, 1)};
}

std::string shareLinkText(const ShareLinks& links) {
    std::string text;
    if (links.ios) text += "\nios:" + *links.ios;
    if (links.android) text += "\nAndroid:" + *links.android;
    return text;
}

std::optional<BannerAddress> parseBannerAddress(const std::string& body) {
    const std::string text = validUtf8(body);
    if (text.empty() || text == kError) return std::nullopt;
    const std::vector<std::string> fields = split(text, kBannerSeparator);
    BannerAddress banner{fieldAt(fields, 0), fieldAt(fields, 1)};
    if (banner.picture.empty() || banner.link.empty()) return std::nullopt;
    return banner;
}

ScoreUpdateReply parseScoreUpdate(const std::string& body) {
    return parseUpdate(body);
}

NameUpdateReply parseNameUpdate(const std::string& body) {
    return parseUpdate(body);
}

RankingReply parseRanking(const std::string& body, const RankingReading& reading) {
    const std::string text = validUtf8(body);
    RankingReply reply;
    if (text == kError) {
        reply.error = true;
        return reply;
    }
    if (text.empty()) {
        reply.empty = true;
        return reply;
    }
    const std::vector<std::string> records = split(text, kRecordSeparator);
    const std::string& headRecord = fieldAt(records, 0);
    const std::vector<std::string> head = split(headRecord, kFieldSeparator);
    // Counted on the raw record, not on `head`: split loses an empty last field, so a header with
    // an empty unit, such as "0,,,,", would look one field short.
    reply.shortHeader = fieldCount(headRecord) < kHeaderFields;
    reply.header = {fieldAt(head, 0), fieldAt(head, 1), fieldAt(head, 2), fieldAt(head, 3),
                    fieldAt(head, 4)};
    reply.count = readInteger(reply.header.count);
    for (const std::string& row : split(fieldAt(records, 1), kRowSeparator)) {
        // Counts kept rows only, so short rows that are dropped do not use up maxRows.
        if (reply.rows.size() >= reading.maxRows) break;
        if (reading.dropShortRows && fieldCount(row) < kRowFields) continue;
        const std::vector<std::string> f = split(row, kFieldSeparator);
        reply.rows.push_back({fieldAt(f, 0), fieldAt(f, 1), fieldAt(f, 2), fieldAt(f, 3)});
    }
    return reply;
}

std::string formatShareLinks(const ShareLinks& links) {
    return linkField(links.ios) + kShareSeparator + linkField(links.android);
}

std::string formatBannerAddress(const BannerAddress& banner) {
    const std::string dropped{kBannerSeparator};
    return withoutAny(banner.picture, dropped) + kBannerSeparator +
           withoutAny(banner.link, dropped);
}

std::string formatScoreUpdateSuccess(int32_t uid) {
    // The std::string must come first: adding a char to the bare array would move a pointer
    // instead of joining text.
    return std::string(kSuccess) + kUpdateSeparator + std::to_string(uid);
}

std::string formatNameUpdateSuccess(int32_t uid) {
    return formatScoreUpdateSuccess(uid);
}

std::string formatError() {
    return kError;
}

std::string formatRanking(const RankingHeader& header, const std::vector<RankingRow>& rows) {
    std::string body =
        joinFields({header.count, header.name, header.rank, header.score, header.unit});
    // Written even when there are no rows. "0,,,,#" then reads back as a full header with an empty
    // list, since split gives no second record and fieldAt supplies an empty one.
    body += kRecordSeparator;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) body += kRowSeparator;
        body += joinFields({rows[i].rank, rows[i].name, rows[i].score, rows[i].unit});
    }
    return body;
}

}  // namespace zabolin::protocol
