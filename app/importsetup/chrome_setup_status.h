#pragma once

// The state of the browser bridge as the set-up view shows it, from a live ping of the extension
// and the manifest test. Checking blocks (socket and file reads): call it off the interface thread.

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "import/capture/chrome_extension_connection_checker.h"

namespace ls {

class ChromeSetupStatus {
 public:
  enum class Kind { checking, bridgeNotInstalled, extensionNotConnected, legacyUnpacked, connected, protocolMismatch };

  static ChromeSetupStatus checking() { return {Kind::checking}; }
  static ChromeSetupStatus bridgeNotInstalled() { return {Kind::bridgeNotInstalled}; }
  static ChromeSetupStatus extensionNotConnected() { return {Kind::extensionNotConnected}; }
  static ChromeSetupStatus legacyUnpacked() { return {Kind::legacyUnpacked}; }
  static ChromeSetupStatus connected() { return {Kind::connected}; }
  static ChromeSetupStatus protocolMismatch(std::string diagnosticCode) {
    return {Kind::protocolMismatch, std::move(diagnosticCode)};
  }

  Kind kind() const { return kind_; }
  // The connection checker's code of protocolMismatch; empty otherwise. Never shown.
  const std::string& diagnosticCode() const { return diagnosticCode_; }
  // The extension answers, so the source switch means something.
  bool isReachable() const { return kind_ == Kind::legacyUnpacked || kind_ == Kind::connected; }

  bool operator==(const ChromeSetupStatus&) const = default;

 private:
  ChromeSetupStatus(Kind kind, std::string code = {}) : kind_(kind), diagnosticCode_(std::move(code)) {}

  Kind kind_;
  std::string diagnosticCode_;
};

class ChromeSetupStatusChecking {
 public:
  virtual ~ChromeSetupStatusChecking() = default;
  // Blocking; never throws.
  virtual ChromeSetupStatus status() = 0;
};

class DefaultChromeSetupStatusChecker final : public ChromeSetupStatusChecking {
 public:
  // Without a manifest test, the canonical host's registration with Chrome or Chromium.
  explicit DefaultChromeSetupStatusChecker(std::shared_ptr<ChromeExtensionConnectionChecking> connectionChecker,
                                           std::function<bool()> bridgeInstalled = {});

  ChromeSetupStatus status() override;

  // The checker the set-up view uses by default: a ping over the channel's bridge socket with a
  // 12-second limit, and the manifest test.
  static std::shared_ptr<ChromeSetupStatusChecking> standard();

 private:
  std::shared_ptr<ChromeExtensionConnectionChecking> connectionChecker_;
  std::function<bool()> bridgeInstalled_;
};

}  // namespace ls
