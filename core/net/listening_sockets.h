#pragma once

// Who listens on a TCP port of this machine, as Linux's socket tables (/proc/net/tcp and tcp6)
// tell it: before the app hands a secret to a loopback address, it can ask whether the program
// that would receive it runs as the same user.

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/net/ip_address.h"

namespace ls {

// The user ids of the sockets listening on `port` that a connection to `address` would reach:
// those bound to the address itself, to the wildcard address of its family, or (for IPv4) to the
// IPv6 wildcard or the address's IPv4-mapped form. An IPv4-mapped `address` is the IPv4 address
// it carries. Empty when none listens there or the tables cannot be read. `tables` is the folder
// holding "tcp" and "tcp6".
std::vector<unsigned> listeningSocketOwners(const IpAddress& address, int port,
                                            const std::filesystem::path& tables = "/proc/net");

// One table's text, read the same way (for the tests of the format).
std::vector<unsigned> listeningSocketOwners(std::string_view table, const IpAddress& address, int port);

}  // namespace ls
