#pragma once

// Which keyring the keyring tests' binary runs against (LS_KEYRING_TEST, set by ctest): "session"
// (a private, unlocked keyring), "runtime-bus", "changes" or "unavailable"; empty outside them.

#include <cstdlib>
#include <string>

namespace ls::test {

inline std::string keyringTestMode() {
  const char* value = std::getenv("LS_KEYRING_TEST");
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace ls::test
