// Who listens on a port of this machine, read from the system's socket tables.
#include "core/net/listening_sockets.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/loopback_server.h"

namespace ls {
namespace {

// As Linux prints them (x86: each 32-bit word of the address in the machine's own byte order).
constexpr const char* kTcp =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:2253 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1001        0 1 1 0 100 0 0 10 0\n"
    "   1: 00000000:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1002        0 2 1 0 100 0 0 10 0\n"
    "   2: 0100007F:2253 0100007F:C350 01 00000000:00000000 00:00000000 00000000  1003        0 3 1 0 100 0 0 10 0\n"
    "   3: 0101A8C0:0050 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1004        0 4 1 0 100 0 0 10 0\n";
constexpr const char* kTcp6 =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
    "tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000001000000:0BB8 00000000000000000000000000000000:0000 0A 00000000:00000000 "
    "00:00000000 00000000  1005        0 5 1 0 100 0 0 10 0\n"
    "   1: 00000000000000000000000000000000:1F40 00000000000000000000000000000000:0000 0A 00000000:00000000 "
    "00:00000000 00000000  1006        0 6 1 0 100 0 0 10 0\n"
    "   2: 0000000000000000FFFF00000100007F:1F41 00000000000000000000000000000000:0000 0A 00000000:00000000 "
    "00:00000000 00000000  1007        0 7 1 0 100 0 0 10 0\n";

TEST(ListeningSockets, TheListenersAConnectionWouldReach) {
  if (htonl(1) == 1) GTEST_SKIP() << "the tables above are written as a little-endian machine prints them";
  const IpAddress loopback = *IpAddress::parseIpv4("127.0.0.1");
  const IpAddress loopback6 = *IpAddress::parseIpv6("::1");
  const IpAddress mapped = *IpAddress::parseIpv6("::ffff:127.0.0.1");
  const IpAddress nat64 = *IpAddress::parseIpv6("64:ff9b::7f00:1");
  struct Case {
    const char* table;
    IpAddress address;
    int port;
    std::vector<unsigned> owners;
  };
  const Case cases[] = {
      {kTcp, loopback, 8787, {1001}},                       // bound to the address (the connected one is no listener)
      {kTcp, loopback, 8080, {1002}},                       // the wildcard address
      {kTcp, loopback, 80, {}},                             // another address's listener
      {kTcp, loopback, 9999, {}},                           // nobody
      {kTcp6, loopback6, 3000, {1005}},                     // ::1
      {kTcp6, loopback, 8000, {1006}},                      // the IPv6 wildcard takes IPv4 too
      {kTcp6, loopback, 8001, {1007}},                      // IPv4-mapped
      {kTcp6, loopback6, 8001, {}},
      {kTcp, mapped, 8787, {1001}},                         // an IPv4-mapped target is an IPv4 connection
      {kTcp, mapped, 8080, {1002}},
      {kTcp6, mapped, 8000, {1006}},
      {kTcp6, mapped, 8001, {1007}},
      {kTcp, nat64, 8787, {}},                              // NAT64 goes out over IPv6
      {"garbage\nmore garbage 0A\n", loopback, 8787, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    EXPECT_EQ(listeningSocketOwners(c.table, c.address, c.port), c.owners);
  }
}

TEST(ListeningSockets, ThisMachinesOwnTablesNameThisUserForItsServer) {
  test::LoopbackServer server;
  server.start();
  EXPECT_EQ(listeningSocketOwners(*IpAddress::parseIpv4("127.0.0.1"), server.port()),
            std::vector<unsigned>{static_cast<unsigned>(::getuid())});
  EXPECT_TRUE(listeningSocketOwners(*IpAddress::parseIpv4("127.0.0.1"), server.port(), "/nonexistent").empty());
}

}  // namespace
}  // namespace ls
