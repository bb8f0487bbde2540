/*
 * Turns the text of the kernel's TCP socket tables into the user ids of the listeners that a
 * connection to an address and port would reach. The overload that takes a folder reads both
 * tables and hands their text to the one that parses rows. There the target first passes through
 * connectedAddress, so that reaches can compare a mapped address as plain IPv4, then endpoint
 * rebuilds the bound address of each listening row. Rows that do not parse are passed over, and no
 * state is kept between calls.
 */
#include "core/net/listening_sockets.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace ls {
namespace {

constexpr std::string_view kListenState = "0A";

std::optional<std::uint32_t> hexWord(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // The whole text must be hex digits: from_chars stops at the first other character, reports
  // empty text as an error, and does the same for a value beyond 32 bits.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "0100007F:1F90": the kernel prints each 32-bit word of the address as this machine holds it in
// memory, so the words are put back the same way; the port is plain hex.
std::optional<std::pair<IpAddress, int>> endpoint(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view address = text.substr(0, colon);
  const auto port = hexWord(text.substr(colon + 1));
  // Eight hex digits are an IPv4 address and 32 an IPv6 one. The length check also keeps the
  // substr calls below inside the text.
  if (!port || *port > 65535 || (address.size() != 8 && address.size() != 32)) return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t word = 0; word * 8 < address.size(); ++word) {
    const auto value = hexWord(address.substr(word * 8, 8));
    if (!value) return std::nullopt;
    std::memcpy(bytes.data() + word * 4, &*value, 4);
  }
  if (address.size() == 8) {
    const std::uint32_t v4 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                             (std::uint32_t{bytes[2]} << 8) | bytes[3];
    return std::pair{IpAddress::v4(v4), static_cast<int>(*port)};
  }
  return std::pair{IpAddress::v6(bytes), static_cast<int>(*port)};
}

bool reaches(const IpAddress& listener, const IpAddress& target) {
  if (listener == target || listener.scope() == IpAddressScope::unspecified) {
    return listener.isV4() == target.isV4() || !listener.isV4();
  }
  // An IPv6 socket bound to an IPv4-mapped address takes that IPv4 address's connections.
  const auto carried = listener.embeddedV4();
  return target.isV4() && !listener.isV4() && carried && *carried == target;
}

// A connection to "::ffff:127.0.0.1" is an IPv4 connection to 127.0.0.1.
IpAddress connectedAddress(const IpAddress& target) {
  const auto carried = target.embeddedV4();
  // embeddedV4 also answers for compatible, NAT64 and 6to4 addresses, which are connected to as
  // IPv6. Rebuilding the mapped form and comparing lets just that one become IPv4.
  if (carried && IpAddress::parseIpv6("::ffff:" + carried->toString()) == target) return *carried;
  return target;
}

}  // namespace

std::vector<unsigned> listeningSocketOwners(std::string_view table, const IpAddress& target, int port) {
  const IpAddress address = connectedAddress(target);
  std::vector<unsigned> owners;
  std::istringstream lines{std::string(table)};
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) continue;
    if (state != kListenState) continue;
    const auto bound = endpoint(local);
    if (!bound || bound->second != port || !reaches(bound->first, address)) continue;
    unsigned owner = 0;
    const auto [end, error] = std::from_chars(uid.data(), uid.data() + uid.size(), owner);
    if (error == std::errc() && end == uid.data() + uid.size()) owners.push_back(owner);
  }
  return owners;
}

std::vector<unsigned> listeningSocketOwners(const IpAddress& address, int port, const std::filesystem::path& tables) {
  std::vector<unsigned> owners;
  // Both tables are needed for an IPv4 target too, since a socket in "tcp6" can take IPv4
  // connections. A user with matching sockets in both appears more than once.
  for (const char* name : {"tcp", "tcp6"}) {
    std::ifstream file(tables / name);
    if (!file) continue;
    std::ostringstream text;
    text << file.rdbuf();
    for (unsigned owner : listeningSocketOwners(text.str(), address, port)) owners.push_back(owner);
  }
  return owners;
}

}  // namespace ls
