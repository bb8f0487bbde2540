#pragma once

// Hosts of this machine and of its local network, as URLs name them. Addresses are judged by
// their value through IpAddress, names by the few that only this machine or a local resolver
// answers. Hosts are taken as URLs carry them: any letter case, final dots, percent escapes,
// IPv6 literals in brackets.

#include <string_view>

namespace ls {

// "localhost", or a loopback address in any spelling ("127.1", "[::1]", "[::ffff:7f00:1]").
bool isLoopbackHost(std::string_view host);

// A host on this machine or its local network: any address outside the global scope (loopback,
// private, link-local, shared, multicast, unspecified, reserved), a numeric host that is no
// address (resolvers read such text in ways of their own), a bracketed host that is no IPv6
// address, "localhost" and the names under it, single-label names, and names under "local",
// "internal", "lan" and "home.arpa". A host whose escapes do not decode counts as local too.
bool isLocalNetworkHost(std::string_view host);

}  // namespace ls
