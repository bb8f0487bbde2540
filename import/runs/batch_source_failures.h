#pragma once

// The failures of whole sources within one batch: each listed once, each written as an import
// diagnostic once, and the browser sources that stopped answering, whose tabs are then skipped
// instead of read.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/importing/import_attempt.h"
#include "core/time/timestamp.h"
#include "import/capture/browser_source_failure.h"
#include "import/capture/chrome_capture_snapshots.h"
#include "import/capture/chromium_browser_source.h"

namespace ls {

class BatchSourceFailures {
 public:
  struct Environment {
    bool persistsArtifacts = true;
    // Stores one attempt; its errors are dropped.
    std::function<void(const ImportAttempt&)> recordAttempt;
    std::function<Timestamp()> now;
    // The capture source's own failures of its last enumeration; may be empty.
    std::function<std::vector<BrowserSourceFailure>()> currentBrowserSourceFailures;
    // The browser source of a window id, when the capture source can tell.
    std::function<std::optional<ChromiumBrowserSource>(std::int64_t windowId)> browserSource;
  };

  explicit BatchSourceFailures(Environment environment);

  // Lists the failure unless an equal one is listed, and writes its diagnostic once per batch.
  void record(const BrowserSourceFailure& failure);
  void record(const std::vector<BrowserSourceFailure>& failures);
  // Records the capture source's latest failures, then every failure once, in order.
  std::vector<BrowserSourceFailure> refreshed();
  const std::vector<BrowserSourceFailure>& failures() const { return failures_; }

  // Sources that timed out or whose bridge is unreachable: their later tabs are not read.
  void markUnresponsive(const BrowserSourceFailure& failure);
  // Empties the set and marks every failure listed so far (at the start of the capture phase).
  void resetUnresponsiveFromFailures();
  bool isTabFromUnresponsiveSource(const ChromeCaptureTabSnapshot& tab) const;

 private:
  Environment environment_;
  std::vector<BrowserSourceFailure> failures_;
  std::set<std::string> recordedKeys_;
  std::set<std::string> unresponsive_;
};

}  // namespace ls
