#include "core/ai/secure_endpoint.h"

#include <gtest/gtest.h>

namespace ls {
namespace {

// Plain http carries a key only to this machine, judged on the address the text stands for.
TEST(SecretEndpoint, PlainHttpOnlyToThisMachine) {
  for (const char* url : {"https://api.example.com/v1", "http://127.0.0.1:8787", "http://localhost:9/x",
                          "http://[::1]:8787/", "http://127.1:8787", "http://[::ffff:127.0.0.1]:8787"})
    EXPECT_EQ(secretEndpointProblem(url), std::nullopt) << url;
  // "127.0.0.08" is no address to a resolver (08 is not octal): it goes to DNS as a name.
  for (const char* url : {"http://relay.example.com", "http://127.0.0.08:8787", "http://127.0.0.1.example.com/",
                          "http://localhost.example.com/", "http://[::ffff:8.8.8.8]/", "http://0.0.0.0:8787",
                          "ftp://127.0.0.1/"})
    EXPECT_NE(secretEndpointProblem(url), std::nullopt) << url;
}

}  // namespace
}  // namespace ls
