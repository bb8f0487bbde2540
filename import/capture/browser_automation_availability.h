#pragma once

// Whether a browser may be automated now.

#include <string>
#include <utility>

namespace ls {

class BrowserAutomationAvailability {
 public:
  enum class Kind {
    // Not running, and the system cannot hand it to automation; reason() says why, in Chinese.
    unavailable,
    running,
    // Not running, and nothing more is known.
    notRunning,
  };

  static BrowserAutomationAvailability unavailable(std::string reason) {
    return BrowserAutomationAvailability(Kind::unavailable, std::move(reason));
  }
  static BrowserAutomationAvailability running() { return BrowserAutomationAvailability(Kind::running, {}); }
  static BrowserAutomationAvailability notRunning() { return BrowserAutomationAvailability(Kind::notRunning, {}); }

  Kind kind() const noexcept { return kind_; }
  // The reason of unavailable; empty for the other cases.
  const std::string& reason() const noexcept { return reason_; }

  // Same case and, for unavailable, the same reason.
  bool operator==(const BrowserAutomationAvailability&) const = default;

 private:
  BrowserAutomationAvailability(Kind kind, std::string reason) : kind_(kind), reason_(std::move(reason)) {}

  Kind kind_;
  std::string reason_;
};

}  // namespace ls
