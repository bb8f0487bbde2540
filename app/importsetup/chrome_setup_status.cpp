/*
 * Combines a live ping of the extension with the manifest test into the one status the set-up view
 * shows. A ping that is answered decides alone; the manifest matters only when the bridge was
 * unavailable, where it tells a missing registration from an extension that does not connect.
 */
#include "app/importsetup/chrome_setup_status.h"

#include "app/importsetup/chrome_setup_paths.h"
#include "core/channel/distribution_channel.h"
#include "import/capture/unix_socket_chrome_bridge_requester.h"

namespace ls {

DefaultChromeSetupStatusChecker::DefaultChromeSetupStatusChecker(
    std::shared_ptr<ChromeExtensionConnectionChecking> connectionChecker, std::function<bool()> bridgeInstalled)
    : connectionChecker_(std::move(connectionChecker)), bridgeInstalled_(std::move(bridgeInstalled)) {
  // Only the manifest test has a fallback. The connection checker is used without a null test, so
  // the caller must supply one.
  if (!bridgeInstalled_) bridgeInstalled_ = [] { return ChromeSetupPaths::isBridgeInstalledForAnyBrowser(); };
}

ChromeSetupStatus DefaultChromeSetupStatusChecker::status() {
  const ChromeExtensionConnectionStatus connection = connectionChecker_->status();
  // Read whatever the ping said, so a failure and a success cost the same file reads.
  const bool installed = bridgeInstalled_();
  switch (connection.kind()) {
    case ChromeExtensionConnectionStatus::Kind::connected:
      return ChromeSetupStatus::connected();
    case ChromeExtensionConnectionStatus::Kind::legacyUnpacked:
      return ChromeSetupStatus::legacyUnpacked();
    case ChromeExtensionConnectionStatus::Kind::disconnected:
      break;
  }
  // For the unavailable code, a registered host gives extensionNotConnected and an unregistered
  // one bridgeNotInstalled.
  if (connection.diagnosticCode() == ChromeExtensionConnectionChecker::unavailableDiagnosticCode) {
    return installed ? ChromeSetupStatus::extensionNotConnected() : ChromeSetupStatus::bridgeNotInstalled();
  }
  // A disconnected ping with a different code is reported as a version mismatch, whatever the
  // manifest test said, and the code travels along in the status.
  return ChromeSetupStatus::protocolMismatch(connection.diagnosticCode());
}

std::shared_ptr<ChromeSetupStatusChecking> DefaultChromeSetupStatusChecker::standard() {
  // Each call builds a new requester and checker; the shared pointers keep the chain alive as long
  // as the returned object.
  auto requester = std::make_shared<UnixSocketChromeBridgeRequester>(
      DistributionChannel::current().chromeBridgeSocketURL(), UnixSocketChromeBridgeRequester::defaultTimeout);
  return std::make_shared<DefaultChromeSetupStatusChecker>(std::make_shared<ChromeExtensionConnectionChecker>(requester));
}

}  // namespace ls
