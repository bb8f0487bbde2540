/*
 * Decides which browser to talk to and hands the work to a ChromeCapture built for that name. An
 * enumeration always chooses afresh and records the choice in activeBrowserAppName_; a later tab
 * read reuses that record and chooses again only when that browser has stopped. The recorded name
 * is the one member that changes after construction, and mutex_ guards it.
 */
#include "import/capture/active_browser_capture.h"

#include <cstdlib>
#include <set>
#include <utility>

#include "import/capture/browser_capture_target.h"

namespace ls {
namespace {

// An unset variable gives nothing, while one set to empty gives an empty text;
// resolveBrowserAppName() treats both as no preference, since a blank name matches no candidate.
std::optional<std::string> preferredFromEnvironment() {
  const char* value = std::getenv(ActiveBrowserCapture::preferredBrowserEnvironmentVariable);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::vector<std::string> withFallbackFirst(const std::string& fallback, const std::vector<std::string>& names) {
  std::vector<std::string> all{fallback};
  all.insert(all.end(), names.begin(), names.end());
  return all;
}

}  // namespace

// The fallback name is copied for the earlier members and moved only into activeBrowserAppName_,
// which is declared last and therefore initialised last. Until the first enumeration the active
// name is thus the fallback.
ActiveBrowserCapture::ActiveBrowserCapture(std::optional<std::string> preferredBrowserAppName,
                                           std::string fallbackBrowserAppName,
                                           const std::vector<std::string>& browserAppNames,
                                           std::shared_ptr<AppleScriptRunner> scriptRunner,
                                           std::shared_ptr<BrowserAvailabilityChecking> availability,
                                           ChromeCapture::Sleep sleep)
    : preferredBrowserAppName_(std::move(preferredBrowserAppName)),
      fallbackBrowserAppName_(fallbackBrowserAppName),
      browserAppNames_(uniqueBrowserNames(withFallbackFirst(fallbackBrowserAppName, browserAppNames))),
      scriptRunner_(std::move(scriptRunner)),
      availability_(std::move(availability)),
      sleep_(std::move(sleep)),
      activeBrowserAppName_(std::move(fallbackBrowserAppName)) {}

// The environment is read once, here; changing the variable later does not affect this object.
ActiveBrowserCapture::ActiveBrowserCapture(std::string fallbackBrowserAppName,
                                           const std::vector<std::string>& browserAppNames,
                                           std::shared_ptr<AppleScriptRunner> scriptRunner,
                                           std::shared_ptr<BrowserAvailabilityChecking> availability)
    : ActiveBrowserCapture(preferredFromEnvironment(), std::move(fallbackBrowserAppName), browserAppNames,
                           std::move(scriptRunner), std::move(availability)) {}

std::vector<std::string> ActiveBrowserCapture::uniqueBrowserNames(const std::vector<std::string>& names) {
  std::vector<std::string> unique;
  std::set<std::string> seen;
  for (const std::string& name : names) {
    const std::string key = BrowserCaptureTarget::normalize(name);
    // The normalised form serves only as the key, and the first spelling is kept: "Arc", " arc ",
    // "Opera" gives "Arc", "Opera".
    if (key.empty() || !seen.insert(key).second) continue;
    unique.push_back(name);
  }
  return unique;
}

std::string ActiveBrowserCapture::activeBrowserAppName() const {
  std::lock_guard guard(mutex_);
  return activeBrowserAppName_;
}

std::string ActiveBrowserCapture::resolveBrowserAppName() {
  // A preferred name that matches the list wins even if that browser is not running. One outside
  // the list is ignored and the search goes on.
  if (preferredBrowserAppName_) {
    if (auto preferred = BrowserCaptureTarget::supportedAppName(*preferredBrowserAppName_, browserAppNames_))
      return *preferred;
  }
  if (const auto front = availability_->frontmostApplicationName()) {
    if (auto matched = BrowserCaptureTarget::supportedAppName(*front, browserAppNames_);
        matched && availability_->isBrowserRunning(*matched))
      return *matched;
  }
  // Asked before the loop so that the fallback beats other running browsers. If nothing runs, its
  // name is still returned, so callers get a name in every case.
  if (availability_->isBrowserRunning(fallbackBrowserAppName_)) return fallbackBrowserAppName_;
  for (const std::string& name : browserAppNames_)
    if (availability_->isBrowserRunning(name)) return name;
  return fallbackBrowserAppName_;
}

ChromeCapture ActiveBrowserCapture::captureFor(std::string browserAppName) const {
  return ChromeCapture(std::move(browserAppName), scriptRunner_, availability_, sleep_);
}

std::vector<ChromeCaptureWindowSnapshot> ActiveBrowserCapture::enumerateAllWindowTabs(std::stop_token stop) {
  std::string chosen = resolveBrowserAppName();
  {
    // The lock covers just the assignment. The capture runs after it is released, so
    // activeBrowserAppName() need not wait for a slow script.
    std::lock_guard guard(mutex_);
    activeBrowserAppName_ = chosen;
  }
  return captureFor(std::move(chosen)).enumerateAllWindowTabs(std::move(stop));
}

std::string ActiveBrowserCapture::readTabHtml(std::int64_t windowId, std::int64_t tabIndex, const std::string& script,
                                              std::stop_token stop) {
  std::string active = activeBrowserAppName();
  if (!availability_->isBrowserRunning(active)) {
    // Resolved before the lock is taken, so the availability queries do not run under mutex_.
    active = resolveBrowserAppName();
    std::lock_guard guard(mutex_);
    activeBrowserAppName_ = active;
  }
  return captureFor(std::move(active)).readTabHtml(windowId, tabIndex, script, std::move(stop));
}

}  // namespace ls
