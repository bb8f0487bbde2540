#pragma once

// A request from the app, relayed by the host to the extension.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge-protocol/bridge_uuid.h"

namespace ls {

struct ChromeBridgeRequest {
  enum class Command { enumerateTabs, captureTab, ping };

  std::int64_t protocolVersion;
  BridgeUuid requestId;
  Command command;
  std::optional<std::int64_t> tabId;

  static std::string_view toRaw(Command command);
  // Exact, case-sensitive; nothing for any other text.
  static std::optional<Command> commandFromRaw(std::string_view raw);

  void appendJson(std::string& out) const;
  std::string toJson() const;
  static ChromeBridgeRequest fromJson(std::string_view text);

  friend bool operator==(const ChromeBridgeRequest&, const ChromeBridgeRequest&) = default;
};

}  // namespace ls
