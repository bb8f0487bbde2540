/*
 * Reads tabs from several browsers in turn through a fresh ChromeCapture for each operation. An
 * enumeration renumbers the windows it finds and stores which browser and raw id each came from;
 * readTabHtml looks up that mapping, so it depends on an earlier enumeration. Both run their work
 * through raceAgainstWallClockBudget, which marks a browser that overran so that later reads fail
 * at once. Mappings, failures, tripped browsers and the summary share one mutex, which is taken
 * only for short copies and updates.
 */
#include "import/capture/chromium_browser_sources_capture.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

#include "core/log/log.h"
#include "core/text/text.h"
#include "import/settings/import_source_preferences.h"
#include "import/watchdog/import_item_watchdog.h"

namespace ls {
namespace {

// Source 1 with browser window id 42 hands out 1,000,000,042, and its window index 2 becomes 1002.
// Source 0 keeps its numbers unchanged.
constexpr std::int64_t kWindowIdStride = 1'000'000'000;
constexpr std::int64_t kWindowIndexStride = 1000;

// number * stride + raw, wrapping instead of overflowing: the scheme assumes small browser ids
// and nothing checks them, but an outsized one must not be undefined behaviour.
std::int64_t handedOut(std::int64_t number, std::int64_t stride, std::int64_t raw) {
  // Unsigned arithmetic wraps by definition, where signed overflow would be undefined.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(number) * static_cast<std::uint64_t>(stride) +
                                   static_cast<std::uint64_t>(raw));
}

std::string summary(const std::vector<ChromiumBrowserSource>& sources) {
  std::string text;
  for (const auto& source : sources) {
    if (!text.empty()) text += " + ";
    text += source.appName;
  }
  return text;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) {
    if (!text.empty()) text += " + ";
    text += name;
  }
  return text;
}

// Whole seconds (truncated) from 1 up, one decimal below.
std::string budgetText(double seconds) {
  // 45 gives "45", 1.9 gives "1" and 0.5 gives "0.5".
  if (seconds >= 1) {
    // Converting a double beyond the 64-bit range is undefined, so huge budgets and infinity get a
    // fixed text before the cast.
    if (!(seconds < 9.0e18)) return "9000000000000000000";
    return std::to_string(static_cast<std::int64_t>(std::trunc(seconds)));
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", seconds);
  return buffer;
}

BrowserSourceFailure sourceFailure(const ChromiumBrowserSource& source, const ChromeCaptureError& error) {
  return {source.appName, source.bundleId, std::string(error.diagnosticCode()), error.description()};
}

// Used for errors that carry no diagnostic code of their own, hence the general one.
BrowserSourceFailure sourceFailure(const ChromiumBrowserSource& source, std::string message) {
  return {source.appName, source.bundleId, "browser_source_failed", std::move(message)};
}

std::string allSourcesFailedMessage(const std::vector<BrowserSourceFailure>& failures) {
  std::string message = "chromium_sources_failed: ";
  for (std::size_t i = 0; i < failures.size(); ++i) {
    if (i > 0) message += "; ";
    message += failures[i].displayMessage();
  }
  return message;
}

ChromiumBrowserSourcesCapture::SourceEnabled orDefault(ChromiumBrowserSourcesCapture::SourceEnabled sourceEnabled) {
  // The default asks the preferences at each call instead of once here, so a changed switch takes
  // effect at the next enumeration.
  if (sourceEnabled) return sourceEnabled;
  return [](const ChromiumBrowserSource& source) {
    return ImportSourcePreferences::isChromiumBrowserSourceEnabled(source, *ImportSourcePreferences::standardDefaults());
  };
}

}  // namespace

// The summary starts with the names of all sources, so resolvedBrowserAppName has an answer before
// the first enumeration. It reads sources_, which must therefore stay declared before it. The
// comparison with 0 is false for NaN, which is how NaN also ends up as 0.
ChromiumBrowserSourcesCapture::ChromiumBrowserSourcesCapture(std::vector<ChromiumBrowserSource> sources,
                                                             std::shared_ptr<AppleScriptRunner> scriptRunner,
                                                             std::shared_ptr<BrowserAvailabilityChecking> availability,
                                                             SourceEnabled sourceEnabled, double sourceWallClockBudget,
                                                             std::shared_ptr<const Clock> now, ChromeCapture::Sleep sleep)
    : sources_(std::move(sources)),
      scriptRunner_(std::move(scriptRunner)),
      availability_(std::move(availability)),
      sourceEnabled_(orDefault(std::move(sourceEnabled))),
      sourceWallClockBudget_(sourceWallClockBudget >= 0 ? sourceWallClockBudget : 0),
      now_(now ? std::move(now) : SystemClock::shared()),
      sleep_(std::move(sleep)),
      activeBrowserSummary_(summary(sources_)) {}

// Returns a new object each time, so an operation that was given up on shares no ChromeCapture
// with the next one.
ChromeCapture ChromiumBrowserSourcesCapture::captureFor(const ChromiumBrowserSource& source) const {
  return ChromeCapture(source.appName, scriptRunner_, availability_, sleep_);
}

BrowserSourceFailure ChromiumBrowserSourcesCapture::wallClockExceededFailure(const ChromiumBrowserSource& source) const {
  return {source.appName, source.bundleId, std::string(ChromeCaptureError::sourceWallClockExceededDiagnosticCode),
          "「" + source.appName + "」连续 " + budgetText(sourceWallClockBudget_) +
              " 秒无进展（单次枚举/捕获未返回），已跳过该来源，其余来源继续导入"};
}

// Equal failures are stored once: when several reads of one browser fail with the same text, the
// list shows a single entry.
void ChromiumBrowserSourcesCapture::appendSourceFailure(const BrowserSourceFailure& failure) {
  std::lock_guard guard(mutex_);
  for (const auto& recorded : sourceFailures_)
    if (recorded == failure) return;
  sourceFailures_.push_back(failure);
}

// Runs the operation against the budget and returns its result, or throws
// BrowserSourceOperationFailure when the time is up. Errors thrown by the operation itself are
// left to the caller to sort.
template <class R>
R ChromiumBrowserSourcesCapture::raceAgainstWallClockBudget(const ChromiumBrowserSource& source,
                                                            std::function<R(std::stop_token)> operation,
                                                            std::stop_token stop) {
  // A budget of 0 runs the operation directly on the calling thread, with no time limit and no
  // tripped check.
  if (sourceWallClockBudget_ == 0) return operation(std::move(stop));
  {
    std::lock_guard guard(mutex_);
    // A browser that overran is refused without another wait, so its remaining tabs do not each
    // cost a full budget. The failure was recorded when it tripped and is not appended again.
    if (wallClockTrippedBundleIds_.contains(source.bundleId))
      throw BrowserSourceOperationFailure(wallClockExceededFailure(source));
  }
  // The operation owns what it uses, so a read given up on may finish (or fail) later on its own.
  std::optional<R> outcome = ImportItemWatchdog::race(
      threads_, sourceWallClockBudget_, sleep_, [] { return std::optional<R>(); }, {},
      [operation = std::move(operation)](std::stop_token token) { return std::optional<R>(operation(token)); },
      std::move(stop));
  // The operation's result is always wrapped in a filled optional, so even an empty window list or
  // empty page text counts as success. Only the other callback yields nothing, which stands for
  // the budget running out.
  if (outcome) return std::move(*outcome);

  BrowserSourceFailure failure = wallClockExceededFailure(source);
  {
    std::lock_guard guard(mutex_);
    // Keyed by bundle id, so the mark covers every window of that browser.
    wallClockTrippedBundleIds_.insert(source.bundleId);
  }
  appendSourceFailure(failure);
  logger("BrowserCapture").notice(source.appName + " ran past its wall-clock budget; skipped until the next enumeration");
  throw BrowserSourceOperationFailure(std::move(failure));
}

std::vector<ChromeCaptureWindowSnapshot> ChromiumBrowserSourcesCapture::enumerateAllWindowTabs(std::stop_token stop) {
  const Timestamp started = now_->now();
  std::vector<std::pair<std::int64_t, ChromiumBrowserSource>> enabled;
  // The number is the position in sources_, not among the enabled ones, so switching off an
  // earlier browser does not shift the ids of a later one.
  for (std::size_t n = 0; n < sources_.size(); ++n)
    if (sourceEnabled_(sources_[n])) enabled.emplace_back(static_cast<std::int64_t>(n), sources_[n]);
  {
    std::lock_guard guard(mutex_);
    // Each enumeration gives browsers that overran before a new chance.
    wallClockTrippedBundleIds_.clear();
  }

  std::map<std::int64_t, WindowSourceMapping> mappings;
  std::vector<ChromeCaptureWindowSnapshot> windows;
  std::vector<BrowserSourceFailure> failures;
  std::vector<std::string> namesWithWindows;
  std::size_t tried = 0;

  for (const auto& [number, source] : enabled) {
    // A browser that is not running is left out before it is counted, so it is neither tried nor
    // failed.
    if (!availability_->isBrowserRunningWithBundleIdentifier(source.bundleId)) continue;
    ++tried;
    try {
      // The lambda owns its ChromeCapture, because an abandoned enumeration may still be running
      // when the loop has moved on. The stop token is copied, since the browsers after this one
      // need it too.
      std::vector<ChromeCaptureWindowSnapshot> found = raceAgainstWallClockBudget<std::vector<ChromeCaptureWindowSnapshot>>(
          source,
          [capture = captureFor(source)](std::stop_token token) mutable {
            return capture.enumerateAllWindowTabs(std::move(token));
          },
          stop);
      // A browser without windows stays counted as tried. That is a success, and it keeps the
      // enumeration from failing as a whole.
      if (found.empty()) continue;
      namesWithWindows.push_back(source.appName);
      for (ChromeCaptureWindowSnapshot& window : found) {
        // The browser's own id is saved before it is overwritten, because later reads must address
        // the window by it.
        const std::int64_t rawWindowId = window.windowId;
        window.windowId = handedOut(number, kWindowIdStride, rawWindowId);
        window.index = handedOut(number, kWindowIndexStride, window.index);
        // The tabs repeat their window's id and index, so they have to follow the new numbers or
        // they would no longer match their window.
        for (ChromeCaptureTabSnapshot& tab : window.tabs) {
          tab.windowId = window.windowId;
          tab.windowIndex = window.index;
        }
        mappings.insert_or_assign(window.windowId, WindowSourceMapping{source, rawWindowId});
        windows.push_back(std::move(window));
      }
    } catch (const ChromeCaptureError& error) {
      if (error.kind() == ChromeCaptureError::Kind::browserNotRunning) {
        --tried;  // the name check found no such browser running: absent, not failed
        continue;
      }
      failures.push_back(sourceFailure(source, error));
    } catch (const BrowserSourceOperationFailure& failure) {
      // An overrun was already appended by the race. It is collected here as well because the
      // local list replaces sourceFailures_ after the loop.
      failures.push_back(failure.failure());
    } catch (const std::exception& error) {
      failures.push_back(sourceFailure(source, error.what()));
    } catch (...) {
      failures.push_back(sourceFailure(source, "unknown error"));
    }
  }

  {
    // Mappings and failures are replaced together and before the possible throw below, so
    // lastSourceFailures also describes an enumeration that failed completely. Window ids from the
    // previous enumeration stop resolving here unless they were handed out again.
    std::lock_guard guard(mutex_);
    windowSourceMappings_ = std::move(mappings);
    sourceFailures_ = failures;
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now_->now() - started).count();
  logger("BrowserCapture")
      .debug("enumerated " + std::to_string(tried) + " browser(s) in " + std::to_string(elapsed) + " ms, " +
             std::to_string(failures.size()) + " failed");
  // With two browsers tried, two failures throw, while one failure beside an empty browser returns
  // an empty list. When nothing was tried, the result is empty and not an error.
  if (tried > 0 && failures.size() == tried)
    throw ChromeCaptureError::automationFailed(allSourcesFailedMessage(failures));

  std::vector<ChromiumBrowserSource> enabledSources;
  for (const auto& entry : enabled) enabledSources.push_back(entry.second);
  std::lock_guard guard(mutex_);
  // Names only the browsers that had windows; if none had, it falls back to all enabled ones. A
  // complete failure throws earlier and leaves the previous summary in place.
  activeBrowserSummary_ = namesWithWindows.empty() ? summary(enabledSources) : joined(namesWithWindows);
  return windows;
}

bool ChromiumBrowserSourcesCapture::shouldTreatReadErrorAsSourceFailure(const ChromeCaptureError& error) {
  switch (error.kind()) {
    case ChromeCaptureError::Kind::automationFailed: {
      // Lowercasing makes the match independent of case, and both the straight and the curly
      // apostrophe are looked for. "Can't get tab 3" thus concerns one tab, while any automation
      // message without these phrases counts against the whole browser.
      const std::string message = text::toLower(error.message());
      return !(message.find("invalid index") != std::string::npos ||
               message.find("can't get tab") != std::string::npos ||
               message.find("can\u2019t get tab") != std::string::npos);
    }
    case ChromeCaptureError::Kind::noMatchingTab:
      return false;
    case ChromeCaptureError::Kind::browserAutomationUnavailable:
    case ChromeCaptureError::Kind::browserNotRunning:
    case ChromeCaptureError::Kind::appleScriptWatchdogTimeout:
      return true;
  }
  return true;
}

std::string ChromiumBrowserSourcesCapture::readTabHtml(std::int64_t windowId, std::int64_t tabIndex,
                                                       const std::string& script, std::stop_token stop) {
  // The mapping is copied out so that the lock is released before the read, which may take as long
  // as the budget. An enumeration in the meantime can replace the map without touching this copy.
  std::optional<WindowSourceMapping> mapping;
  {
    std::lock_guard guard(mutex_);
    if (auto found = windowSourceMappings_.find(windowId); found != windowSourceMappings_.end())
      mapping = found->second;
  }
  if (!mapping) throw ChromeCaptureError::automationFailed("browser_source_mapping_missing");

  const ChromiumBrowserSource& source = mapping->source;
  BrowserSourceFailure failure;
  try {
    return raceAgainstWallClockBudget<std::string>(
        source,
        [capture = captureFor(source), rawWindowId = mapping->rawWindowId, tabIndex,
         script](std::stop_token token) mutable { return capture.readTabHtml(rawWindowId, tabIndex, script, std::move(token)); },
        std::move(stop));
  } catch (const BrowserSourceOperationFailure&) {
    // Already in its final form and recorded when the browser overran, so it passes through
    // untouched.
    throw;
  } catch (const ChromeCaptureError& error) {
    // An error of a single tab keeps its type and is not recorded as a source failure.
    if (!shouldTreatReadErrorAsSourceFailure(error)) throw;
    failure = sourceFailure(source, error);
  } catch (const std::exception& error) {
    failure = sourceFailure(source, error.what());
  } catch (...) {
    failure = sourceFailure(source, "unknown error");
  }
  appendSourceFailure(failure);
  // Callers get the same failure that lastSourceFailures lists, so they can tell a failed browser
  // from a failed tab.
  throw BrowserSourceOperationFailure(std::move(failure));
}

std::string ChromiumBrowserSourcesCapture::resolvedBrowserAppName() const {
  std::lock_guard guard(mutex_);
  return activeBrowserSummary_;
}

std::optional<ChromiumBrowserSource> ChromiumBrowserSourcesCapture::browserSource(std::int64_t windowId) const {
  std::lock_guard guard(mutex_);
  const auto found = windowSourceMappings_.find(windowId);
  // An id the last stored enumeration did not hand out gives nothing here, whereas readTabHtml
  // throws for it.
  if (found == windowSourceMappings_.end()) return std::nullopt;
  return found->second.source;
}

// Returns a copy, so the caller's list stays as it is when later reads append failures.
std::vector<BrowserSourceFailure> ChromiumBrowserSourcesCapture::lastSourceFailures() const {
  std::lock_guard guard(mutex_);
  return sourceFailures_;
}

}  // namespace ls
