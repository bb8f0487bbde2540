/*
 * Sends one ping through the bridge and turns whatever comes back, or the failure to get anything,
 * into a connection status. A thrown protocol error goes through the error overload of status, an
 * answer through a chain of checks that ends in connectionStatus. Every disconnected status
 * carries either the plain unavailable code or the general failure prefix with a detail code.
 * Nothing is kept between calls except the requester.
 */
#include "import/capture/chrome_extension_connection_checker.h"

#include <type_traits>
#include <variant>

#include "bridge-protocol/chrome_bridge_protocol.h"
#include "bridge-protocol/chrome_bridge_protocol_error.h"
#include "import/capture/chrome_extension_capture.h"

namespace ls {
namespace {

// For example, "invalid_json" becomes "chrome_extension_bridge_failed: invalid_json".
std::string failed(std::string_view detail) {
  return std::string(ChromeExtensionCapture::diagnosticCode) + ": " + std::string(detail);
}

}  // namespace

ChromeExtensionConnectionChecker::ChromeExtensionConnectionChecker(std::shared_ptr<ChromeBridgeRequesting> requester)
    : requester_(std::move(requester)) {}

ChromeExtensionConnectionStatus ChromeExtensionConnectionChecker::connectionStatus(
    const std::optional<std::string>& extensionInstallType) {
  if (!extensionInstallType) return ChromeExtensionConnectionStatus::legacyUnpacked();
  const std::string& type = *extensionInstallType;
  // The comparison is exact and case-sensitive: "admin" is connected, while "Admin" or
  // "development" falls through to legacyUnpacked.
  if (type == "normal" || type == "admin" || type == "sideload" || type == "other")
    return ChromeExtensionConnectionStatus::connected();
  return ChromeExtensionConnectionStatus::legacyUnpacked();
}

std::string_view ChromeExtensionConnectionChecker::safeProtocolDiagnosticCode(const ChromeBridgeProtocolError& error) {
  using E = ChromeBridgeProtocolError;
  // The visitor is instantiated once per error alternative, and the constexpr tests pick that
  // alternative's code at compile time. An alternative with no test of its own gets the last
  // return, so a newly added one reads as "transport_unavailable" until it is listed.
  return std::visit(
      [](const auto& value) -> std::string_view {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, E::PayloadTooLarge>) return "payload_too_large";
        if constexpr (std::is_same_v<T, E::InvalidFrameLength>) return "invalid_frame_length";
        if constexpr (std::is_same_v<T, E::InvalidJSON>) return "invalid_json";
        if constexpr (std::is_same_v<T, E::UnsupportedVersion>) return "unsupported_protocol_version";
        if constexpr (std::is_same_v<T, E::RequestIdMismatch>) return "request_id_mismatch";
        return "transport_unavailable";
      },
      error.value());
}

ChromeExtensionConnectionStatus ChromeExtensionConnectionChecker::status(const ChromeBridgeProtocolError& error) {
  // These two mean that no complete exchange took place, so they get the bare unavailable code
  // without the failure prefix.
  if (error.is<ChromeBridgeProtocolError::IoFailed>() || error.is<ChromeBridgeProtocolError::EndOfStream>())
    return ChromeExtensionConnectionStatus::disconnected(std::string(unavailableDiagnosticCode));
  return ChromeExtensionConnectionStatus::disconnected(failed(safeProtocolDiagnosticCode(error)));
}

ChromeExtensionConnectionStatus ChromeExtensionConnectionChecker::status() {
  const ChromeBridgeRequest request{ChromeBridgeProtocol::currentVersion, BridgeUuid::random(),
                                    ChromeBridgeRequest::Command::ping, std::nullopt};
  std::optional<ChromeBridgeResponse> answer;
  try {
    answer = requester_->send(request);
  } catch (const ChromeBridgeProtocolError& error) {
    return status(error);
  } catch (...) {
    // Anything that is not a protocol error also counts as unavailable, which keeps the promise
    // that status never throws.
    return ChromeExtensionConnectionStatus::disconnected(std::string(unavailableDiagnosticCode));
  }
  const ChromeBridgeResponse& response = *answer;
  // The order of the checks decides which code is reported: an answer with a foreign version and
  // an error of its own is reported as the version mismatch.
  if (response.protocolVersion != ChromeBridgeProtocol::currentVersion)
    return ChromeExtensionConnectionStatus::disconnected(failed("unsupported_protocol_version"));
  if (response.requestId != request.requestId)
    return ChromeExtensionConnectionStatus::disconnected(failed("request_id_mismatch"));
  // The extension's code is outside text, so it is reduced to the permitted characters before it
  // enters the diagnostic.
  if (response.error)
    return ChromeExtensionConnectionStatus::disconnected(failed(ChromeExtensionCapture::safeDiagnosticCode(response.error->code)));
  return connectionStatus(response.extensionInstallType);
}

}  // namespace ls
