// Who a request comes from, for the rate limit and the per-address connection cap. Normally the
// peer of the TCP connection; behind a reverse proxy the operator trusts (--trust-proxy), the
// address that proxy reports in X-Forwarded-For or Forwarded (RFC 7239). Every proxy appends the
// peer it saw, so the right-most entry that is not itself one of our proxies is the one nobody
// but a trusted proxy wrote; entries left of it may be the client's own inventions. From an
// untrusted peer both headers are ignored.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zabolin::server {

// An IPv4 or IPv6 address; IPv4 is kept as its IPv4-mapped IPv6 form so one comparison serves both.
struct IpAddress {
    std::array<unsigned char, 16> bytes{};
    bool v4 = false;
    bool operator==(const IpAddress&) const = default;
};
std::optional<IpAddress> parseIp(std::string_view text);
std::string ipText(const IpAddress& a);
bool isLoopback(const IpAddress& a);

struct Cidr {
    IpAddress base;
    int prefix = 0;  // bits of `base` that count, on the 128-bit scale
    bool contains(const IpAddress& a) const;
};
// "10.0.0.0/8", "::1/128", "192.0.2.7" (one address); nothing for anything else.
std::optional<Cidr> parseCidr(std::string_view text);
// A comma-separated list; nothing when any entry does not parse (or the list is empty).
std::optional<std::vector<Cidr>> parseCidrList(std::string_view text);

class TrustedProxies {
  public:
    TrustedProxies() = default;
    explicit TrustedProxies(std::vector<Cidr> ranges) : ranges_(std::move(ranges)) {}
    bool empty() const { return ranges_.empty(); }
    bool trusts(std::string_view address) const;
    bool trusts(const IpAddress& address) const;

    // The client's address: `peer` itself unless it is trusted and the headers name someone.
    // `forwarded` and `forwardedFor` are every Forwarded and X-Forwarded-For line, joined by
    // commas in arrival order; Forwarded is read when it is there.
    std::string clientOf(const std::string& peer, std::string_view forwarded,
                         std::string_view forwardedFor) const;

  private:
    std::vector<Cidr> ranges_;
};

}  // namespace zabolin::server
