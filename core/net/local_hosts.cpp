#include "core/net/local_hosts.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/net/ip_address.h"
#include "core/net/url.h"
#include "core/text/text.h"

namespace ls {
namespace {

// The host lower-cased, escapes decoded and its final dots dropped (a resolver may read
// "localhost.." as "localhost"); nothing when it does not decode.
std::optional<std::string> plainHost(std::string_view host) {
  std::optional<std::string> decoded = percentDecode(host);
  if (!decoded) return std::nullopt;
  std::string plain = text::asciiLower(*decoded);
  while (plain.ends_with('.')) plain.pop_back();
  return plain;
}

bool isUnder(std::string_view host, std::string_view domain) {
  return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                            host[host.size() - domain.size() - 1] == '.');
}

// What URL parsers read as IPv4 or refuse: a last label of digits, or of "0x" and hex digits.
bool endsInNumber(std::string_view host) {
  const std::size_t dot = host.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  const auto isHex = [&](char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); };
  if (last.starts_with("0x")) return std::ranges::all_of(last.substr(2), isHex);
  return !last.empty() && std::ranges::all_of(last, isDigit);
}

}  // namespace

bool isLoopbackHost(std::string_view host) {
  const auto plain = plainHost(host);
  if (!plain) return false;
  if (*plain == "localhost") return true;
  const auto address = IpAddress::fromHost(*plain);
  return address && address->scope() == IpAddressScope::loopback;
}

bool isLocalNetworkHost(std::string_view host) {
  const auto plain = plainHost(host);
  if (!plain || plain->empty()) return true;
  if (const auto address = IpAddress::fromHost(*plain)) return !address->isGlobal();
  if (plain->front() == '[' || plain->find(':') != std::string::npos || endsInNumber(*plain)) return true;
  if (plain->find('.') == std::string::npos) return true;
  static constexpr std::string_view kLocalDomains[] = {"localhost", "local", "internal", "lan", "home.arpa"};
  return std::ranges::any_of(kLocalDomains, [&](std::string_view domain) { return isUnder(*plain, domain); });
}

}  // namespace ls
