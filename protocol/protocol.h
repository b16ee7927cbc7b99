// The score server's wire format: the requests the game sends, the plain-text replies the server
// answers with, and the small text utilities both need. The game and the server link this one
// definition, so the two ends cannot drift apart. Standard library only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zabolin::protocol {

// ---- Fixed values -------------------------------------------------------------------------------

inline constexpr char kPromoAppId[] = "24";    // "aid=" of the share-link and banner endpoints
inline constexpr char kRankingAppId[] = "36";  // "aid=" of the three ranking endpoints
inline constexpr char kOs[] = "1";             // "osid=" / "os=": the phone platform
inline constexpr char kScoreUnit[] = "点";     // sent as "%E7%82%B9" whatever the language

inline constexpr char kShareLinksPath[] = "getTweetURL.php";
inline constexpr char kBannerAddressPath[] = "getBannerURL.php";
inline constexpr char kScoreUpdatePath[] = "rankingScoreUpdate2.php";
inline constexpr char kRankingListPath[] = "rankingSelect2.php";
inline constexpr char kNameUpdatePath[] = "rankingNameUpdate2.php";
// Our own addition: the replay of a new best, POSTed after its score update, and only to a
// server that offered to take it: one whose reply to that score update carried the header
// kReplaysHeader with the value kReplaysTaken. A server that speaks only the plain protocol never
// sends the header, so it never sees the POST.
inline constexpr char kReplayUploadPath[] = "rankingReplay2.php";
inline constexpr char kReplaysHeader[] = "X-Zabolin-Replays";
inline constexpr char kReplaysTaken[] = "1";
inline constexpr char kPolicyPage[] = "portal/policy/index.html";  // opened in the browser only

inline constexpr char kNoLink[] = "NON";  // a share-links field without a link
inline constexpr char kSuccess[] = "success";
inline constexpr char kError[] = "error";

inline constexpr char kShareSeparator = '|';
inline constexpr char kBannerSeparator = '|';
inline constexpr char kUpdateSeparator = ',';
inline constexpr char kRecordSeparator = '#';  // ranking: header record, then list record
inline constexpr char kRowSeparator = '|';     // ranking list: one row per player
inline constexpr char kFieldSeparator = ',';   // ranking header and row fields

inline constexpr size_t kMaxNameLength = 8;  // characters (grapheme clusters), after trimming

// ---- Text utilities -----------------------------------------------------------------------------

// Percent-encodes every byte except ASCII letters, digits and "-._~", with upper-case hex digits.
// UTF-8 text is encoded byte by byte: "点" gives "%E7%82%B9".
std::string urlEncode(const std::string& text);

// The pieces between separators, in order. An empty piece before the first separator or between
// two of them is an empty field; a separator at the very end adds no trailing empty field; an
// empty text gives no fields at all. "a,,b" → {"a", "", "b"}, "a,b," → {"a", "b"}, "," → {""}.
std::vector<std::string> split(const std::string& text, char separator);

// Without leading and trailing ASCII spaces (0x20) only; tabs, line feeds and full-width spaces
// stay.
std::string trim(const std::string& text);

// Skips leading white space (space, \t, \n, \v, \f, \r), reads an optional sign and the leading
// decimal digits, ignores the rest; no digits give 0. A number beyond the range of int64_t
// saturates at INT64_MAX or INT64_MIN instead of wrapping.
int64_t readInteger(const std::string& field);

// A user id the server handed out: the field read as readInteger reads it (so " 42", "+42",
// "42\n" and "42abc" all give 42), kept only from 1 to 2147483647. Anything else (0, a negative
// number, one out of range, no digits) gives nullopt, so a bad reply never replaces a stored id.
std::optional<int32_t> userId(const std::string& field);

// The bytes with every invalid UTF-8 sequence replaced by U+FFFD: stray continuation bytes,
// impossible lead bytes, overlong forms, surrogates, code points above U+10FFFF and sequences cut
// short. The longest start of a valid sequence counts as one bad sequence. Valid text is returned
// unchanged. The text helpers' rule (zb::utf8::replaceInvalid), under the protocol's name.
std::string validUtf8(const std::string& bytes);

// Why a player name is refused, or nullopt when it is fine. The name is judged after `trim`: it
// must not be empty, must be valid UTF-8 of at most kMaxNameLength characters (each of at most
// zb::utf8::kMaxCodePointsPerCharacter code points), and must hold no
// control character (holdsControl) and none of the reply separators ',', '|' and '#'.
std::optional<std::string> nameProblem(const std::string& name);
// True when `text` holds a control character: below 0x20, 0x7F, or one of the marks that turn
// the direction of the text around them (a name shown raw could reverse its neighbours).
bool holdsControl(std::string_view text);

// ---- Requests: path and query, appended to the server's base address ----------------------------

std::string shareLinksRequest();     // getTweetURL.php?aid=24
std::string bannerAddressRequest();  // getBannerURL.php?osid=1&aid=24
std::string scoreUpdateRequest(int32_t uid, int32_t score);
std::string rankingListRequest(int32_t uid);
std::string nameUpdateRequest(int32_t uid, const std::string& name);  // the name is url-encoded
// rankingReplay2.php?aid=36&os=1&uid=N: the address the replay's bytes are POSTed to.
std::string replayUploadRequest(int32_t uid);

// The base address with exactly the path and query after it; a base without a trailing "/" gets
// one (an empty base gives "/" + pathAndQuery).
std::string joinAddress(const std::string& base, const std::string& pathAndQuery);

// ---- Replies
// --------------------------------------------------------------------------------------
//
// Every parser first passes the body through validUtf8, never reads past the end of a short reply
// and reads a missing field as empty.

// The links the share text ends with. "NON", an empty field or a missing one means no link.
struct ShareLinks {
    std::optional<std::string> ios;      // field 0: the other phone platform's store
    std::optional<std::string> android;  // field 1: this platform's store
};

// "error" and the empty body give no links; "link" alone gives only the first.
ShareLinks parseShareLinks(const std::string& body);

// What the game appends to its share text: "\nios:" + link 0, then "\nAndroid:" + link 1, each
// only when present.
std::string shareLinkText(const ShareLinks& links);

struct BannerAddress {
    std::string picture;  // field 0: the address of the banner picture, fetched as is
    std::string link;     // field 1: the address opened when the banner is touched
};

// Only when both fields are non-empty: "error", the empty body and a reply without "|" give
// nullopt.
std::optional<BannerAddress> parseBannerAddress(const std::string& body);

// The reply to a score or name update: "success" in field 0, then the player's user id.
struct UpdateReply {
    bool success = false;
    std::optional<int32_t> uid;  // set only on success with a field 1 that userId accepts
};
using ScoreUpdateReply = UpdateReply;
using NameUpdateReply = UpdateReply;

// "success,123" → success, uid 123. "success" alone, or with an id userId refuses → success
// without an id. "error", "ng,5", the empty body → no success.
ScoreUpdateReply parseScoreUpdate(const std::string& body);
NameUpdateReply parseNameUpdate(const std::string& body);

// The player's own line at the top of the ranking. All texts as sent; `name` is empty while the
// player has no name.
struct RankingHeader {
    std::string count;  // number of ranked players, decimal; "0" means the ranking is empty
    std::string name;
    std::string rank;
    std::string score;
    std::string unit;
};

struct RankingRow {
    std::string rank;
    std::string name;
    std::string score;
    std::string unit;
};

struct RankingReply {
    bool error = false;        // the body "error": no data could be obtained
    bool empty = false;        // the empty body: nothing to draw
    bool shortHeader = false;  // record 0 held fewer than five fields (not a ranking, most likely)
    RankingHeader header;
    int64_t count = 0;             // header.count read with readInteger
    std::vector<RankingRow> rows;  // top row first
};

// How much of a list the reader keeps: the ranking screen draws a bounded list of whole rows.
struct RankingReading {
    size_t maxRows = SIZE_MAX;   // rows kept at most; the rest of the list is not read
    bool dropShortRows = false;  // a row with fewer than four fields is left out, not kept
};

// Record 0 (before the first "#") is the header, record 1 the list; further records are ignored.
// A header or row with too few fields has the missing ones empty; a reply without "#" has a
// header and no rows; an empty piece between two "|" is a row of empty fields. With `error` or
// `empty` set, the header and rows stay empty. Fields are counted as separators plus one, so a
// last field left empty ("1,Tama,9,") still counts.
RankingReply parseRanking(const std::string& body, const RankingReading& reading = {});

// ---- Reply builders for the server: the exact inverse of the parsers ---------------------------

// Absent or empty links are written as "NON"; a "|" inside a link is dropped.
std::string formatShareLinks(const ShareLinks& links);
// "picture|link"; a "|" inside either is dropped.
std::string formatBannerAddress(const BannerAddress& banner);
std::string formatScoreUpdateSuccess(int32_t uid);  // "success,<uid>"
std::string formatNameUpdateSuccess(int32_t uid);   // "success,<uid>"
std::string formatError();                          // "error"
// "header#row|row|...". Every ',', '|' and '#' inside a field is dropped, so one odd stored text
// cannot shift the fields of the others; parseRanking gives back the same header and rows.
std::string formatRanking(const RankingHeader& header, const std::vector<RankingRow>& rows);

}  // namespace zabolin::protocol
