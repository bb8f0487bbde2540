/*
 * Reads IP address literals from text and sorts addresses by the kind of network they belong to.
 * fromHost picks a parser by the shape of the text, and both parsers build the result through v4
 * or v6 as bytes, most significant first. scope first asks embeddedV4 whether an IPv6 address
 * carries an IPv4 one and, if so, judges that one instead, so both spellings get the same answer.
 * No name is looked up: text that is not a literal gives nullopt.
 */
#include "core/net/ip_address.h"

#include <cstdio>
#include <vector>

namespace ls {
namespace {

constexpr std::uint64_t kMaxV4 = 0xFFFFFFFFull;

int digitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  // Letters are read as hex first and then held against the base, so 'a' in a decimal part and '8'
  // in an octal one both give -1.
  return value >= 0 && value < base ? value : -1;
}

// One part of an IPv4 address: "0x…" hex (nothing after the prefix is 0), "0…" octal, or decimal.
std::optional<std::uint64_t> v4Part(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int base = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    base = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    // A lone "0" stays decimal because of the size check. "010" is 8 here, and "08" is refused.
    base = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : part) {
    const int digit = digitValue(c, base);
    if (digit < 0) return std::nullopt;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    // Checked after each digit, so value is at most 32 bits before the next multiplication and the
    // 64-bit sum cannot wrap, however long the part is.
    if (value > kMaxV4) return std::nullopt;
  }
  return value;
}

// Keeps empty parts: "1..2" gives three and empty text gives one, which lets the callers refuse
// stray separators. The parts are views into text and live no longer than it does.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// The dotted tail of an IPv6 address: four decimal parts of 0 to 255.
std::optional<std::uint32_t> dottedQuad(std::string_view text) {
  const std::vector<std::string_view> parts = split(text, '.');
  if (parts.size() != 4) return std::nullopt;
  std::uint32_t address = 0;
  for (std::string_view part : parts) {
    // Unlike v4Part, a leading zero does not mean octal here: "010" is 10.
    if (part.empty() || part.size() > 3) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : part) {
      const int digit = digitValue(c, 10);
      if (digit < 0) return std::nullopt;
      value = value * 10 + static_cast<std::uint32_t>(digit);
    }
    if (value > 255) return std::nullopt;
    address = (address << 8) | value;
  }
  return address;
}

// The groups on one side of "::" (an empty side has none); the last may be a dotted IPv4 tail,
// which counts as two groups.
bool appendGroups(std::string_view side, bool mayEndInV4, std::vector<std::uint16_t>& groups) {
  if (side.empty()) return true;
  const std::vector<std::string_view> pieces = split(side, ':');
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string_view piece = pieces[i];
    if (mayEndInV4 && i + 1 == pieces.size() && piece.find('.') != std::string_view::npos) {
      const auto v4 = dottedQuad(piece);
      if (!v4) return false;
      groups.push_back(static_cast<std::uint16_t>(*v4 >> 16));
      groups.push_back(static_cast<std::uint16_t>(*v4 & 0xFFFF));
      continue;
    }
    // Four hex digits at most keep value within 16 bits. An empty piece comes from a stray single
    // colon, as in "1:".
    if (piece.empty() || piece.size() > 4) return false;
    std::uint16_t value = 0;
    for (char c : piece) {
      const int digit = digitValue(c, 16);
      if (digit < 0) return false;
      value = static_cast<std::uint16_t>(value * 16 + digit);
    }
    groups.push_back(value);
  }
  return true;
}

// The prefix must not be longer than the 16 bytes, since the index is not checked.
bool startsWith(const std::array<std::uint8_t, 16>& bytes, std::initializer_list<std::uint8_t> prefix) {
  std::size_t i = 0;
  for (std::uint8_t byte : prefix)
    if (bytes[i++] != byte) return false;
  return true;
}

IpAddressScope v4Scope(std::uint32_t address) {
  const std::uint32_t a = address >> 24;
  const std::uint32_t b = (address >> 16) & 0xFF;
  if (a == 0) return IpAddressScope::unspecified;
  if (a == 127) return IpAddressScope::loopback;
  if (a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168)) return IpAddressScope::privateNetwork;
  if (a == 169 && b == 254) return IpAddressScope::linkLocal;
  if (a == 100 && b >= 64 && b <= 127) return IpAddressScope::sharedAddressSpace;
  if (a >= 224 && a <= 239) return IpAddressScope::multicast;
  if (a >= 240) return IpAddressScope::reserved;
  return IpAddressScope::global;
}

}  // namespace

IpAddress IpAddress::v4(std::uint32_t address) {
  IpAddress result;
  result.isV4_ = true;
  for (int i = 0; i < 4; ++i) result.bytes_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(address >> (24 - 8 * i));
  return result;
}

IpAddress IpAddress::v6(const std::array<std::uint8_t, 16>& bytes) {
  IpAddress result;
  result.bytes_ = bytes;
  return result;
}

std::optional<IpAddress> IpAddress::parseIpv4(std::string_view text) {
  // One closing dot, as in a fully qualified host name, is dropped; a second one leaves an empty
  // part, which v4Part refuses.
  if (text.ends_with('.')) text.remove_suffix(1);
  const std::vector<std::string_view> parts = split(text, '.');
  if (parts.size() > 4) return std::nullopt;
  std::uint64_t address = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto value = v4Part(parts[i]);
    if (!value) return std::nullopt;
    if (i + 1 < parts.size()) {
      if (*value > 255) return std::nullopt;
      address |= *value << (8 * (3 - i));
    } else {
      // The last part fills every byte the others left.
      const std::size_t bytesLeft = 4 - i;
      if (bytesLeft < 4 && *value >> (8 * bytesLeft) != 0) return std::nullopt;
      address |= *value;
    }
  }
  return v4(static_cast<std::uint32_t>(address));
}

std::optional<IpAddress> IpAddress::parseIpv6(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::vector<std::uint16_t> head;
  std::vector<std::uint16_t> tail;
  const std::size_t gap = text.find("::");
  if (gap == std::string_view::npos) {
    if (!appendGroups(text, true, head) || head.size() != 8) return std::nullopt;
  } else {
    const std::string_view before = text.substr(0, gap);
    const std::string_view after = text.substr(gap + 2);
    if (after.find("::") != std::string_view::npos) return std::nullopt;
    // The side before the gap may not end in a dotted part, because that form is allowed only at
    // the very end of an address.
    if (!appendGroups(before, false, head) || !appendGroups(after, true, tail)) return std::nullopt;
    // At most seven written groups, so "::" stands for at least one zero group.
    if (head.size() + tail.size() > 7) return std::nullopt;
  }
  std::array<std::uint8_t, 16> bytes{};
  const auto put = [&](std::size_t group, std::uint16_t value) {
    bytes[2 * group] = static_cast<std::uint8_t>(value >> 8);
    bytes[2 * group + 1] = static_cast<std::uint8_t>(value & 0xFF);
  };
  for (std::size_t i = 0; i < head.size(); ++i) put(i, head[i]);
  // The tail is aligned to the end and the gap stays zero from the initialisation: in
  // "2001:db8::1" the head fills groups 0 and 1, and the single tail group goes to 8 - 1 + 0 = 7.
  for (std::size_t i = 0; i < tail.size(); ++i) put(8 - tail.size() + i, tail[i]);
  return v6(bytes);
}

std::optional<IpAddress> IpAddress::fromHost(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return parseIpv6(host.substr(1, host.size() - 2));
  if (host.find(':') != std::string_view::npos) return parseIpv6(host);
  return parseIpv4(host);
}

std::optional<IpAddress> IpAddress::embeddedV4() const {
  if (isV4_) return std::nullopt;
  const auto v4At = [&](std::size_t offset) {
    return v4(static_cast<std::uint32_t>(bytes_[offset]) << 24 | static_cast<std::uint32_t>(bytes_[offset + 1]) << 16 |
              static_cast<std::uint32_t>(bytes_[offset + 2]) << 8 | static_cast<std::uint32_t>(bytes_[offset + 3]));
  };
  // IPv4-mapped addresses, ::ffff:a.b.c.d.
  if (startsWith(bytes_, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF})) return v4At(12);
  // The NAT64 prefix 64:ff9b::/96, with the IPv4 address in the last four bytes.
  if (startsWith(bytes_, {0, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0})) return v4At(12);
  // 6to4 holds the IPv4 address right after its 16-bit prefix: 2002:7f00:1:: carries 127.0.0.1.
  if (startsWith(bytes_, {0x20, 0x02})) return v4At(2);
  if (startsWith(bytes_, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})) {
    // "::" and "::1" are addresses of their own.
    const bool unspecifiedOrLoopback = bytes_[12] == 0 && bytes_[13] == 0 && bytes_[14] == 0 && bytes_[15] <= 1;
    if (!unspecifiedOrLoopback) return v4At(12);
  }
  return std::nullopt;
}

IpAddressScope IpAddress::scope() const {
  if (isV4_) {
    return v4Scope(static_cast<std::uint32_t>(bytes_[0]) << 24 | static_cast<std::uint32_t>(bytes_[1]) << 16 |
                   static_cast<std::uint32_t>(bytes_[2]) << 8 | static_cast<std::uint32_t>(bytes_[3]));
  }
  if (const auto carried = embeddedV4()) return carried->scope();
  if (startsWith(bytes_, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})) {
    // embeddedV4 has already taken the addresses with a larger last byte, so only 0 and 1 get
    // here.
    return bytes_[15] == 1 ? IpAddressScope::loopback : IpAddressScope::unspecified;
  }
  if (bytes_[0] == 0xFF) return IpAddressScope::multicast;
  // The mask ignores the lowest bit, so fc and fd both match (fc00::/7, unique local addresses).
  if ((bytes_[0] & 0xFE) == 0xFC) return IpAddressScope::privateNetwork;
  if (bytes_[0] == 0xFE && (bytes_[1] & 0xC0) == 0x80) return IpAddressScope::linkLocal;
  // fec0::/10, the former site-local range, counts as private; the line above covers fe80 to febf.
  if (bytes_[0] == 0xFE && (bytes_[1] & 0xC0) == 0xC0) return IpAddressScope::privateNetwork;
  return IpAddressScope::global;
}

std::string IpAddress::toString() const {
  char buffer[48];
  if (isV4_) {
    std::snprintf(buffer, sizeof buffer, "%u.%u.%u.%u", bytes_[0], bytes_[1], bytes_[2], bytes_[3]);
    return buffer;
  }
  std::string text;
  for (std::size_t i = 0; i < 16; i += 2) {
    // Groups are written without padding and zero runs are not shortened: "::1" comes out as
    // 0:0:0:0:0:0:0:1. Compare addresses by value, not by matching this text against the input.
    std::snprintf(buffer, sizeof buffer, "%s%x", i == 0 ? "" : ":", bytes_[i] << 8 | bytes_[i + 1]);
    text += buffer;
  }
  return text;
}

}  // namespace ls
