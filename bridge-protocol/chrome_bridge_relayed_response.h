#pragma once

// A response as the host passes it on. It is read and checked exactly as ChromeBridgeResponse is
// (the same members, types and limits; unknown members dropped) and written again the same way,
// except that the page text keeps the escapes it arrived with: a captured page of many
// megabytes is then not unescaped and escaped again on its way through. The JSON the app gets
// decodes to the very response the extension sent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge-protocol/bridge_uuid.h"
#include "bridge-protocol/chrome_bridge_response.h"

namespace ls {

struct ChromeBridgeRelayedResponse {
  std::int64_t protocolVersion;
  BridgeUuid requestId;
  std::optional<std::vector<ChromeBridgeWindow>> windows;
  std::optional<std::string> escapedHtml;  // the text between the quotes, escapes as they came
  std::optional<ChromeBridgeErrorPayload> error;
  std::optional<std::string> extensionInstallType;
  std::optional<std::string> browserName;

  void appendJson(std::string& out) const;
  std::string toJson() const;
  static ChromeBridgeRelayedResponse fromJson(std::string_view text);

  // The response it stands for, page text decoded.
  ChromeBridgeResponse decoded() const;

  friend bool operator==(const ChromeBridgeRelayedResponse&, const ChromeBridgeRelayedResponse&) = default;
};

}  // namespace ls
