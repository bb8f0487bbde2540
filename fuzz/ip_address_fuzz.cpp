// Any bytes as a URL host, read as an address and judged as loopback and local network, checking
// what the judges build on: an address written back reads back the same, and a host judged this
// machine, or an address outside the global internet, is always judged local.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/net/ip_address.h"
#include "core/net/local_hosts.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view host(reinterpret_cast<const char*>(data), size);
  const bool local = ls::isLocalNetworkHost(host);
  if (ls::isLoopbackHost(host)) require(local);
  if (const auto address = ls::IpAddress::fromHost(host)) {
    const std::string text = address->isV4() ? address->toString() : "[" + address->toString() + "]";
    require(ls::IpAddress::fromHost(text) == address);
    if (!address->isGlobal()) require(local);
  }
  return 0;
}
