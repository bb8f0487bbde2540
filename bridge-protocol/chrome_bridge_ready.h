#pragma once

// The extension's first message to the host; the host goes on only when ready is true.

#include <cstdint>
#include <string>
#include <string_view>

namespace ls {

struct ChromeBridgeReady {
  std::int64_t protocolVersion;
  bool ready;

  void appendJson(std::string& out) const;
  std::string toJson() const;
  static ChromeBridgeReady fromJson(std::string_view text);

  friend bool operator==(const ChromeBridgeReady&, const ChromeBridgeReady&) = default;
};

}  // namespace ls
