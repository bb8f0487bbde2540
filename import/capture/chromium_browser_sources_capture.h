#pragma once

// The AppleScript tab source over several Chromium-family browsers, read one after the other.
// Window ids are made unique across browsers (source number n hands out n * 1,000,000,000 + the
// browser's id, and window indexes n * 1000 + the browser's), and each one maps back to its
// browser for later reads. Each browser gets a wall-clock budget per operation: one that runs past
// it is recorded as a failed source and skipped until the next enumeration, while the others go
// on. The enumeration fails only when every browser that was tried failed.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "core/time/clock.h"
#include "import/capture/apple_script_runner.h"
#include "import/capture/browser_availability_checking.h"
#include "import/capture/browser_source_failure.h"
#include "import/capture/browser_source_failure_reporting.h"
#include "import/capture/browser_source_resolving.h"
#include "import/capture/chrome_capture.h"
#include "import/capture/chrome_capture_error.h"
#include "import/capture/chrome_capturing.h"
#include "import/capture/chromium_browser_source.h"
#include "import/watchdog/worker_threads.h"

namespace ls {

class ChromiumBrowserSourcesCapture final : public ChromeCapturing,
                                            public BrowserSourceResolving,
                                            public BrowserSourceFailureReporting {
 public:
  using SourceEnabled = std::function<bool(const ChromiumBrowserSource&)>;

  static constexpr double defaultSourceWallClockBudget = 45;

  // An empty sourceEnabled asks the user's browser-source switch (ImportSourcePreferences with the
  // standard user defaults). A budget below 0 (or NaN) is stored as 0, which switches it off. The
  // sleeper times the budget and the re-reads of the ChromeCaptures made here.
  ChromiumBrowserSourcesCapture(std::vector<ChromiumBrowserSource> sources,
                                std::shared_ptr<AppleScriptRunner> scriptRunner,
                                std::shared_ptr<BrowserAvailabilityChecking> availability, SourceEnabled sourceEnabled,
                                double sourceWallClockBudget,
                                std::shared_ptr<const Clock> now = SystemClock::shared(),
                                ChromeCapture::Sleep sleep = ChromeCapture::defaultSleep());

  std::vector<ChromeCaptureWindowSnapshot> enumerateAllWindowTabs(std::stop_token stop = {}) override;
  // windowId is one handed out by the last enumeration.
  std::string readTabHtml(std::int64_t windowId, std::int64_t tabIndex, const std::string& script,
                          std::stop_token stop = {}) override;
  // The names of the browsers read, joined by " + ".
  std::string resolvedBrowserAppName() const override;
  std::optional<ChromiumBrowserSource> browserSource(std::int64_t windowId) const override;
  std::vector<BrowserSourceFailure> lastSourceFailures() const override;

  const std::vector<ChromiumBrowserSource>& sources() const { return sources_; }
  double sourceWallClockBudget() const { return sourceWallClockBudget_; }

  // Whether a read error is a failure of the whole browser rather than of this one tab.
  static bool shouldTreatReadErrorAsSourceFailure(const ChromeCaptureError& error);

 private:
  struct WindowSourceMapping {
    ChromiumBrowserSource source;
    std::int64_t rawWindowId;
  };

  template <class R>
  R raceAgainstWallClockBudget(const ChromiumBrowserSource& source, std::function<R(std::stop_token)> operation,
                               std::stop_token stop);
  BrowserSourceFailure wallClockExceededFailure(const ChromiumBrowserSource& source) const;
  void appendSourceFailure(const BrowserSourceFailure& failure);
  ChromeCapture captureFor(const ChromiumBrowserSource& source) const;

  const std::vector<ChromiumBrowserSource> sources_;
  const std::shared_ptr<AppleScriptRunner> scriptRunner_;
  const std::shared_ptr<BrowserAvailabilityChecking> availability_;
  const SourceEnabled sourceEnabled_;
  const double sourceWallClockBudget_;
  const std::shared_ptr<const Clock> now_;
  const ChromeCapture::Sleep sleep_;

  // Guards the state below; never held while a browser is read.
  mutable std::mutex mutex_;
  std::map<std::int64_t, WindowSourceMapping> windowSourceMappings_;
  std::string activeBrowserSummary_;
  std::vector<BrowserSourceFailure> sourceFailures_;
  std::set<std::string> wallClockTrippedBundleIds_;

  // The budget's watchdogs: a read given up on is stopped and joined when the capture goes.
  WorkerThreads threads_;
};

}  // namespace ls
