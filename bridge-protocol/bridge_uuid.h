#pragma once

// The request identifier of the bridge: a UUID, read in either letter case, written in upper case.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ls {

struct BridgeUuid {
  std::array<std::uint8_t, 16> bytes{};

  // The 36-character form 8-4-4-4-12 of hexadecimal digits with hyphens, either letter case.
  static std::optional<BridgeUuid> parse(std::string_view text);
  // A fresh random (version 4) identifier.
  static BridgeUuid random();

  // The canonical upper-case text.
  std::string toString() const;

  friend bool operator==(const BridgeUuid&, const BridgeUuid&) = default;
};

}  // namespace ls
