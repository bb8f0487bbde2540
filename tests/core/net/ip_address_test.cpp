/*
 * Runs tables of host spellings through the address parser and the host checks built around it.
 * The first two tests compare the canonical text of each parsed address, with an empty result
 * where the spelling must be rejected. The scope test goes one step further and classifies the
 * parsed address. The last two tests call the loopback and local network predicates on raw host
 * strings, which may also be names, percent-encoded or malformed.
 */
#include "core/net/ip_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/net/local_hosts.h"

namespace ls {
namespace {

using Scope = IpAddressScope;

struct HostCase {
  const char* host;
  std::optional<std::string> address;  // nothing: not an address
};

// The comparison is on exact text, so the IPv6 tables expect all eight groups written out, in
// lower case and without leading zeros. A failed parse becomes nullopt rather than an empty
// string.
std::optional<std::string> addressOf(const char* host) {
  const auto address = IpAddress::fromHost(host);
  return address ? std::optional(address->toString()) : std::nullopt;
}

// The last part fills all the bytes that remain: in 192.11010305 it is 168 * 65536 + 1 * 256 + 1,
// which gives 168.1.1. So 1.2.65536 fails, because two bytes hold at most 65535. A leading 0 means
// octal, which makes 08 invalid, and one trailing dot is accepted but not two.
TEST(IpAddress, ReadsIpv4InEveryNumericSpelling) {
  const HostCase cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"127.0.0.1.", "127.0.0.1"},
      {"127.1", "127.0.0.1"},
      {"127.0.1", "127.0.0.1"},
      {"2130706433", "127.0.0.1"},
      {"0x7f000001", "127.0.0.1"},
      {"0X7F.0.0.1", "127.0.0.1"},
      {"0177.0.0.1", "127.0.0.1"},
      {"0x7f.1", "127.0.0.1"},
      {"000000177.0.0.01", "127.0.0.1"},
      {"0300.0250.1.1", "192.168.1.1"},
      {"0xC0A80101", "192.168.1.1"},
      {"192.11010305", "192.168.1.1"},
      {"0", "0.0.0.0"},
      {"0x", "0.0.0.0"},
      {"4294967295", "255.255.255.255"},
      {"4294967296", std::nullopt},
      {"256.0.0.1", std::nullopt},
      {"127.0.0.08", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"1..2", std::nullopt},
      {"127.0.0.1..", std::nullopt},
      {"1.2.65536", std::nullopt},
      {"+1.2.3.4", std::nullopt},
      {"example.com", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(addressOf(c.host), c.address) << c.host;
}

TEST(IpAddress, ReadsIpv6InEverySpelling) {
  const HostCase cases[] = {
      {"[::1]", "0:0:0:0:0:0:0:1"},
      {"[0:0:0:0:0:0:0:1]", "0:0:0:0:0:0:0:1"},
      {"[0000:0000::0001]", "0:0:0:0:0:0:0:1"},
      {"::1", "0:0:0:0:0:0:0:1"},
      {"[::]", "0:0:0:0:0:0:0:0"},
      {"[0:0:0:0:0:ffff:7f00:1]", "0:0:0:0:0:ffff:7f00:1"},
      {"[::FFFF:127.0.0.1]", "0:0:0:0:0:ffff:7f00:1"},
      {"[::127.0.0.1]", "0:0:0:0:0:0:7f00:1"},
      {"[fe80::1:2]", "fe80:0:0:0:0:0:1:2"},
      {"[1:2:3:4:5:6:7::]", "1:2:3:4:5:6:7:0"},
      {"[::2:3:4:5:6:7:8]", "0:2:3:4:5:6:7:8"},
      {"[1:2:3:4:5:6:1.2.3.4]", "1:2:3:4:5:6:102:304"},
      {"[1:2:3:4:5:6:7:8:9]", std::nullopt},
      {"[1:2:3:4:5:6:7]", std::nullopt},
      {"[1::2::3]", std::nullopt},
      {"[1:2:3:4:5:6:7::8]", std::nullopt},
      {"[00001::]", std::nullopt},
      {"[::g]", std::nullopt},
      {"[:1]", std::nullopt},
      {"[1.2.3.4::]", std::nullopt},
      {"[::1.2.3]", std::nullopt},
      {"[fe80::1%25eth0]", std::nullopt},
      {"[v1.x]", std::nullopt},
      {"[]", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(addressOf(c.host), c.address) << c.host;
}

TEST(IpAddress, ScopeIsJudgedOnTheAddressAnIpv6AddressCarries) {
  struct Case {
    const char* host;
    Scope scope;
  };
  const Case cases[] = {
      {"8.8.8.8", Scope::global},
      {"1.1.1.1", Scope::global},
      {"198.18.0.1", Scope::global},  // proxies hand out such addresses for every name
      {"0.1.2.3", Scope::unspecified},
      {"127.255.0.9", Scope::loopback},
      {"10.1.2.3", Scope::privateNetwork},
      {"172.16.0.1", Scope::privateNetwork},
      {"172.31.255.255", Scope::privateNetwork},
      {"172.32.0.1", Scope::global},
      {"192.168.0.1", Scope::privateNetwork},
      {"169.254.169.254", Scope::linkLocal},
      {"100.64.0.1", Scope::sharedAddressSpace},
      {"100.127.255.255", Scope::sharedAddressSpace},
      {"100.128.0.1", Scope::global},
      {"224.0.0.1", Scope::multicast},
      {"239.255.255.250", Scope::multicast},
      {"240.0.0.1", Scope::reserved},
      {"255.255.255.255", Scope::reserved},
      {"[2606:4700::1111]", Scope::global},
      {"[::]", Scope::unspecified},
      {"[::1]", Scope::loopback},
      {"[::ffff:7f00:1]", Scope::loopback},
      {"[::ffff:8.8.8.8]", Scope::global},
      {"[::ffff:10.0.0.1]", Scope::privateNetwork},
      {"[::7f00:1]", Scope::loopback},
      {"[::a9fe:a9fe]", Scope::linkLocal},
      {"[64:ff9b::192.168.0.1]", Scope::privateNetwork},
      {"[2002:7f00:1::]", Scope::loopback},
      {"[2002:808:808::1]", Scope::global},
      {"[fc00::1]", Scope::privateNetwork},
      {"[fdff::1]", Scope::privateNetwork},
      {"[fec0::1]", Scope::privateNetwork},
      {"[fe80::1]", Scope::linkLocal},
      {"[febf::1]", Scope::linkLocal},
      {"[ff02::1]", Scope::multicast},
  };
  for (const auto& c : cases) {
    const auto address = IpAddress::fromHost(c.host);
    // Must be an ASSERT: the next line dereferences the optional, which would be undefined for a
    // host that did not parse.
    ASSERT_TRUE(address) << c.host;
    EXPECT_EQ(address->scope(), c.scope) << c.host;
  }
}

TEST(LocalHosts, LoopbackHosts) {
  // Percent escapes are decoded before the host is judged: %31%32%37 is 127.
  for (const char* host : {"localhost", "LOCALHOST", "localhost.", "localhost..", "127.0.0.1", "127.1", "2130706433", "0x7f.0.0.1",
                           "127.255.255.254", "[::1]", "::1", "[0:0:0:0:0:0:0:1]", "[::ffff:127.0.0.1]", "%31%32%37.0.0.1"})
    EXPECT_TRUE(isLoopbackHost(host)) << host;
  // The unspecified addresses are not loopback, and a host that cannot be decoded or parsed yields
  // false here. The local network check below answers true for such input.
  for (const char* host : {"", "localhost.example.com", "app.localhost", "127.0.0.1.example.com", "127.0.0.08",
                           "0.0.0.0", "[::]", "[::ffff:8.8.8.8]", "10.0.0.1", "example.com", "%zz", "[::1%25lo]"})
    EXPECT_FALSE(isLoopbackHost(host)) << host;
}

TEST(LocalHosts, LocalNetworkHosts) {
  // Unreadable hosts count as local: broken escapes, the empty string, and names whose last label
  // is numeric, such as foo.123. Single-label names do too.
  for (const char* host :
       {"localhost", "app.localhost", "127.1", "[0:0:0:0:0:ffff:7f00:1]", "192.168.1.1", "0300.0250.1.1", "10.0.0.1",
        "100.64.0.1", "169.254.169.254", "224.0.0.1", "0.0.0.0", "[fd00::1]", "[fe80::1]", "[ff02::1]", "[::]",
        "[fe80::1%25eth0]", "[v1.x]", "1.2.3.4.5", "example.0x7f", "foo.123", "intranet", "printer.local",
        "db.internal", "nas.lan", "router.home.arpa", "NAS.LAN.", "a.local..", "localhost...", "%zz", ""})
    EXPECT_TRUE(isLocalNetworkHost(host)) << host;
  // 134744072 is 0x08080808, that is 8.8.8.8. A numeric or local-looking label matters only at the
  // end of a name, so 123.example.com stays outside.
  for (const char* host : {"example.com", "8.8.8.8", "134744072", "[2606:4700::1111]", "[::ffff:8.8.8.8]",
                           "xn--fsqu00a.xn--0zwm56d", "123.example.com", "local.example.com", "example.com."})
    EXPECT_FALSE(isLocalNetworkHost(host)) << host;
}

}  // namespace
}  // namespace ls
