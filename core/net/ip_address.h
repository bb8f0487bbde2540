#pragma once

// IP addresses read from text, and which part of the network each one reaches. Whatever judges a
// host (loopback only, or this machine and its local network) reads it through here, so that the
// judgement falls on the address a resolver would use, whatever its spelling: "127.1",
// "2130706433", "0x7f.0.0.1", "[0:0:0:0:0:ffff:7f00:1]" and "[::1]" are all this machine.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ls {

// Where an address leads. Ranges from the IANA special-purpose address registries.
enum class IpAddressScope {
  global,
  unspecified,         // 0.0.0.0/8, "::": connecting to it reaches this machine
  loopback,            // 127.0.0.0/8, ::1
  privateNetwork,      // 10/8, 172.16/12, 192.168/16, fc00::/7 and the old site-local fec0::/10
  linkLocal,           // 169.254/16, fe80::/10
  sharedAddressSpace,  // 100.64/10, carrier-grade NAT
  multicast,           // 224/4, ff00::/8
  reserved,            // 240/4, the limited broadcast address among them
};

class IpAddress {
 public:
  static IpAddress v4(std::uint32_t address);
  static IpAddress v6(const std::array<std::uint8_t, 16>& bytes);

  // IPv4 in every form that inet_aton and URL parsers read: one to four parts, each decimal,
  // octal (a leading "0") or hex ("0x"), the last part filling the bytes left ("127.1",
  // "2130706433", "0300.0250.1.1", "0xC0A80101"); one final dot is allowed.
  static std::optional<IpAddress> parseIpv4(std::string_view text);
  // IPv6 text without brackets: groups of one to four hex digits, at most one "::", an optional
  // dotted IPv4 tail; any letter case. A zone ("%eth0") is not an address.
  static std::optional<IpAddress> parseIpv6(std::string_view text);
  // A URL's host: an IPv6 literal in brackets (or bare), otherwise IPv4 as above. Nothing for a
  // host name.
  static std::optional<IpAddress> fromHost(std::string_view host);

  bool isV4() const { return isV4_; }
  // The IPv4 address inside an IPv6 address that stands for one: IPv4-mapped (::ffff:0:0/96),
  // IPv4-compatible (::/96 but "::" and "::1"), NAT64 (64:ff9b::/96) and 6to4 (2002::/16).
  std::optional<IpAddress> embeddedV4() const;
  // The scope of the address, of the IPv4 address it carries when it carries one.
  IpAddressScope scope() const;
  bool isGlobal() const { return scope() == IpAddressScope::global; }

  // Dotted decimal, or the IPv6 groups in lower-case hex without shortening.
  std::string toString() const;

  friend bool operator==(const IpAddress&, const IpAddress&) = default;

 private:
  IpAddress() = default;

  bool isV4_ = false;
  std::array<std::uint8_t, 16> bytes_{};  // an IPv4 address in the first four
};

}  // namespace ls
