#pragma once

// Whether the browser extension answers through the host: a ping over the bridge, never failing.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "import/capture/chrome_bridge_requesting.h"

namespace ls {

class ChromeBridgeProtocolError;

class ChromeExtensionConnectionStatus {
 public:
  enum class Kind { disconnected, connected, legacyUnpacked };

  static ChromeExtensionConnectionStatus disconnected(std::string diagnosticCode) {
    return ChromeExtensionConnectionStatus(Kind::disconnected, std::move(diagnosticCode));
  }
  static ChromeExtensionConnectionStatus connected() { return ChromeExtensionConnectionStatus(Kind::connected, {}); }
  // Answering, but installed in a way other than from the store (or not saying how).
  static ChromeExtensionConnectionStatus legacyUnpacked() {
    return ChromeExtensionConnectionStatus(Kind::legacyUnpacked, {});
  }

  Kind kind() const { return kind_; }
  // The code of disconnected; empty otherwise.
  const std::string& diagnosticCode() const { return diagnosticCode_; }

  bool operator==(const ChromeExtensionConnectionStatus&) const = default;

 private:
  ChromeExtensionConnectionStatus(Kind kind, std::string code) : kind_(kind), diagnosticCode_(std::move(code)) {}

  Kind kind_;
  std::string diagnosticCode_;
};

class ChromeExtensionConnectionChecking {
 public:
  virtual ~ChromeExtensionConnectionChecking() = default;
  // Blocking; never throws.
  virtual ChromeExtensionConnectionStatus status() = 0;
};

class ChromeExtensionConnectionChecker final : public ChromeExtensionConnectionChecking {
 public:
  static constexpr std::string_view unavailableDiagnosticCode = "chrome_extension_bridge_unavailable";

  explicit ChromeExtensionConnectionChecker(std::shared_ptr<ChromeBridgeRequesting> requester);

  ChromeExtensionConnectionStatus status() override;

  // "normal", "admin", "sideload" and "other" (exactly) are connected; any other type, or none,
  // is legacyUnpacked.
  static ChromeExtensionConnectionStatus connectionStatus(const std::optional<std::string>& extensionInstallType);
  // The detail code of a protocol error ("payload_too_large", ..., "transport_unavailable").
  static std::string_view safeProtocolDiagnosticCode(const ChromeBridgeProtocolError& error);
  // Transport failures are unavailable; the others failed with their detail code.
  static ChromeExtensionConnectionStatus status(const ChromeBridgeProtocolError& error);

 private:
  std::shared_ptr<ChromeBridgeRequesting> requester_;
};

}  // namespace ls
