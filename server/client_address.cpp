/*
 * Turns address text into one 16-byte form, matches it against ranges and finds a request's client
 * in the proxy headers. Ranges, header entries and the peer all go through parseIp(), so an IPv4
 * address and its ::ffff: form compare equal. clientOf() first asks whether the peer is trusted;
 * only then does it split one of the headers into nodes and walk them from the right. The helpers
 * return views into the text they are given, which has to outlive them.
 */
#include "server/client_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "server/query.h"

namespace zabolin::server {
namespace {

constexpr size_t kMaxAddressText = 64;  // the longest IPv6 text with a zone is well below this

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Gives at least one part, and keeps empty ones: "" yields one empty part, "a,,b" three. That is
// why parseCidrList() turns down an empty list.
std::vector<std::string_view> splitCommas(std::string_view s) {
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t comma = s.find(',');
        parts.push_back(trimmed(s.substr(0, comma)));
        if (comma == std::string_view::npos) return parts;
        s.remove_prefix(comma + 1);
    }
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    // tolower is defined only for unsigned char values and EOF, so a plain char that may be
    // negative is converted first.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A node as proxies write it: "192.0.2.1", "192.0.2.1:80", "[2001:db8::1]", "[2001:db8::1]:80",
// or a bare IPv6 address.
std::optional<IpAddress> nodeAddress(std::string_view node) {
    // Forwarded puts quotes around values with brackets or colons, as in "[2001:db8::1]:80".
    if (node.size() >= 2 && node.front() == '"' && node.back() == '"')
        node = node.substr(1, node.size() - 2);
    if (!node.empty() && node.front() == '[') {
        const size_t close = node.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view rest = node.substr(close + 1);
        // After the bracket there may be nothing or a colon and a port. The port is checked, then
        // dropped.
        if (!rest.empty() && (rest.front() != ':' || !plainNumber(rest.substr(1), 65535)))
            return std::nullopt;
        return parseIp(node.substr(1, close - 1));
    }
    // The whole text is tried first; otherwise the last group of a bare IPv6 address such as
    // 2001:db8::80 would pass for a port.
    if (auto whole = parseIp(node)) return whole;
    const size_t colon = node.rfind(':');
    if (colon == std::string_view::npos || node.find(':') != colon) return std::nullopt;
    if (!plainNumber(node.substr(colon + 1), 65535)) return std::nullopt;
    const auto v4 = parseIp(node.substr(0, colon));
    return v4 && v4->v4 ? v4 : std::nullopt;
}

// The for= of each element of a Forwarded header, in order; an element without one counts as
// an unknown node.
std::vector<std::string_view> forwardedNodes(std::string_view header) {
    std::vector<std::string_view> nodes;
    for (const std::string_view element : splitCommas(header)) {
        std::string_view node;
        std::string_view rest = element;
        while (!rest.empty()) {
            const size_t semi = rest.find(';');
            const std::string_view pair = trimmed(rest.substr(0, semi));
            const size_t eq = pair.find('=');
            if (eq != std::string_view::npos && equalsNoCase(trimmed(pair.substr(0, eq)), "for"))
                node = trimmed(pair.substr(eq + 1));
            if (semi == std::string_view::npos) break;
            rest.remove_prefix(semi + 1);
        }
        nodes.push_back(node);
    }
    return nodes;
}

}  // namespace

std::optional<IpAddress> parseIp(std::string_view text) {
    if (text.empty() || text.size() > kMaxAddressText) return std::nullopt;
    // inet_pton needs a terminated string, which a view does not promise.
    const std::string s(text);
    IpAddress a;
    in_addr v4{};
    if (::inet_pton(AF_INET, s.c_str(), &v4) == 1) {
        a.v4 = true;
        a.bytes[10] = a.bytes[11] = 0xff;
        std::copy_n(reinterpret_cast<const unsigned char*>(&v4), 4, a.bytes.begin() + 12);
        return a;
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, s.c_str(), &v6) != 1) return std::nullopt;
    std::copy_n(reinterpret_cast<const unsigned char*>(&v6), 16, a.bytes.begin());
    // An IPv4 peer on a dual-stack socket arrives as ::ffff:a.b.c.d: the same client.
    static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    // The flag takes part in operator==, so the mapped form must set it as the dotted form does.
    a.v4 = std::equal(std::begin(kMapped), std::end(kMapped), a.bytes.begin());
    return a;
}

std::string ipText(const IpAddress& a) {
    char text[INET6_ADDRSTRLEN] = {};
    if (a.v4)
        ::inet_ntop(AF_INET, a.bytes.data() + 12, text, sizeof text);
    else
        ::inet_ntop(AF_INET6, a.bytes.data(), text, sizeof text);
    return text;
}

bool isLoopback(const IpAddress& a) {
    if (a.v4) return a.bytes[12] == 127;
    static const IpAddress kV6Loopback = *parseIp("::1");
    return a == kV6Loopback;
}

bool Cidr::contains(const IpAddress& a) const {
    const int whole = prefix / 8, bits = prefix % 8;
    if (!std::equal(base.bytes.begin(), base.bytes.begin() + whole, a.bytes.begin())) return false;
    // Needed for a full prefix of 128 as well: `whole` is then 16, one past the last byte.
    if (bits == 0) return true;
    const auto mask = static_cast<unsigned char>(0xff << (8 - bits));
    return (base.bytes[size_t(whole)] & mask) == (a.bytes[size_t(whole)] & mask);
}

std::optional<Cidr> parseCidr(std::string_view text) {
    const size_t slash = text.find('/');
    const auto base = parseIp(text.substr(0, slash));
    if (!base) return std::nullopt;
    const int width = base->v4 ? 32 : 128;
    int prefix = width;
    if (slash != std::string_view::npos) {
        // The limit depends on the family, so /33 is refused after an IPv4 address and accepted
        // after an IPv6 one.
        const auto n = plainNumber(text.substr(slash + 1), width);
        if (!n) return std::nullopt;
        prefix = static_cast<int>(*n);
    }
    Cidr c{*base, prefix + (base->v4 ? 96 : 0)};
    // Bits past the prefix are dropped, so "10.1.2.3/8" means 10.0.0.0/8.
    for (int bit = c.prefix; bit < 128; ++bit)
        c.base.bytes[size_t(bit / 8)] &= static_cast<unsigned char>(~(0x80 >> (bit % 8)));
    return c;
}

std::optional<std::vector<Cidr>> parseCidrList(std::string_view text) {
    std::vector<Cidr> out;
    for (const std::string_view part : splitCommas(text)) {
        auto c = parseCidr(part);
        // One bad entry rejects the whole list, so a typing error cannot quietly leave a range
        // out.
        if (!c) return std::nullopt;
        out.push_back(*c);
    }
    return out;
}

bool TrustedProxies::trusts(const IpAddress& address) const {
    return std::any_of(ranges_.begin(), ranges_.end(),
                       [&](const Cidr& c) { return c.contains(address); });
}

bool TrustedProxies::trusts(std::string_view address) const {
    const auto a = parseIp(address);
    // Text that is no address is not trusted.
    return a && trusts(*a);
}

std::string TrustedProxies::clientOf(const std::string& peer, std::string_view forwarded,
                                     std::string_view forwardedFor) const {
    if (!trusts(peer)) return peer;
    std::vector<std::string_view> nodes;
    // The two headers are never mixed: X-Forwarded-For counts only when Forwarded is blank.
    if (!trimmed(forwarded).empty())
        nodes = forwardedNodes(forwarded);
    else if (!trimmed(forwardedFor).empty())
        nodes = splitCommas(forwardedFor);
    // From the right: our own proxies are skipped; the first other node is the client. One that
    // is no address ("unknown", an obfuscated name, garbage) ends the walk: the peer it is.
    std::optional<IpAddress> client;
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        const auto a = nodeAddress(*it);
        if (!a) break;
        client = a;
        if (!trusts(*a)) break;
    }
    // If all nodes are trusted, the left-most one is returned. After an unreadable node it is the
    // last trusted one passed, or the peer if there was none.
    return client ? ipText(*client) : peer;
}

}  // namespace zabolin::server
