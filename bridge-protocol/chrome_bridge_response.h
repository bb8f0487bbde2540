#pragma once

// The extension's answer to one request, relayed by the host back to the app, with its payloads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge-protocol/bridge_uuid.h"

namespace ls {

struct ChromeBridgeTab {
  std::int64_t tabId;
  std::int64_t index;  // position in its window
  std::string title;
  std::string url;

  friend bool operator==(const ChromeBridgeTab&, const ChromeBridgeTab&) = default;
};

struct ChromeBridgeWindow {
  std::int64_t windowId;
  std::int64_t index;
  std::vector<ChromeBridgeTab> tabs;

  friend bool operator==(const ChromeBridgeWindow&, const ChromeBridgeWindow&) = default;
};

struct ChromeBridgeErrorPayload {
  std::string code;
  std::string message;

  friend bool operator==(const ChromeBridgeErrorPayload&, const ChromeBridgeErrorPayload&) = default;
};

struct ChromeBridgeResponse {
  std::int64_t protocolVersion;
  BridgeUuid requestId;
  std::optional<std::vector<ChromeBridgeWindow>> windows;     // answer to enumerateTabs
  std::optional<std::string> html;                            // answer to captureTab
  std::optional<ChromeBridgeErrorPayload> error;              // the command failed
  std::optional<std::string> extensionInstallType;            // answer to ping
  std::optional<std::string> browserName;                     // with enumerateTabs: the browser that answered

  void appendJson(std::string& out) const;
  std::string toJson() const;
  static ChromeBridgeResponse fromJson(std::string_view text);

  friend bool operator==(const ChromeBridgeResponse&, const ChromeBridgeResponse&) = default;
};

}  // namespace ls
