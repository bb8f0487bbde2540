#pragma once

// Stand-ins for the AppleScript runner and the system's answers about browsers.

#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "import/capture/apple_script_runner.h"
#include "import/capture/browser_availability_checking.h"
#include "import/capture/chrome_capture_error.h"

namespace ls::test {

// Answers each script with the handler's text (or its exception) and records what it ran.
class FakeAppleScriptRunner final : public AppleScriptRunner {
 public:
  using Handler = std::function<std::string(const std::string& script)>;
  // For a script that hangs until it is stopped.
  using StoppableHandler = std::function<std::string(const std::string& script, std::stop_token stop)>;

  explicit FakeAppleScriptRunner(Handler handler = {})
      : handler_(handler ? StoppableHandler([handler](const std::string& script, std::stop_token) {
          return handler(script);
        })
                         : StoppableHandler()) {}
  explicit FakeAppleScriptRunner(StoppableHandler handler) : handler_(std::move(handler)) {}

  // Answers in order, one per script; past the end, the last one again.
  static std::shared_ptr<FakeAppleScriptRunner> answering(std::vector<std::string> answers) {
    auto index = std::make_shared<std::size_t>(0);
    return std::make_shared<FakeAppleScriptRunner>([answers, index](const std::string&) {
      const std::size_t at = std::min(*index, answers.size() - 1);
      ++*index;
      return answers[at];
    });
  }
  static std::shared_ptr<FakeAppleScriptRunner> failing(ChromeCaptureError error) {
    return std::make_shared<FakeAppleScriptRunner>([error](const std::string&) -> std::string { throw error; });
  }

  std::string run(const std::string& script, std::stop_token stop) override {
    {
      std::lock_guard guard(mutex_);
      scripts_.push_back(script);
    }
    return handler_ ? handler_(script, std::move(stop)) : std::string();
  }

  std::vector<std::string> scripts() const {
    std::lock_guard guard(mutex_);
    return scripts_;
  }

 private:
  StoppableHandler handler_;
  mutable std::mutex mutex_;
  std::vector<std::string> scripts_;
};

// Browsers are running by name and by bundle identifier as the test sets them.
class FakeAvailability final : public BrowserAvailabilityChecking {
 public:
  std::set<std::string> runningNames;
  std::set<std::string> runningBundleIds;
  std::map<std::string, std::string> unavailableReasons;  // name -> reason, for browsers not running
  std::optional<std::string> frontmost;

  bool isBrowserRunning(std::string_view appName) override {
    std::lock_guard guard(mutex_);
    return runningNames.contains(std::string(appName));
  }
  bool isBrowserRunningWithBundleIdentifier(std::string_view bundleIdentifier) override {
    std::lock_guard guard(mutex_);
    return runningBundleIds.contains(std::string(bundleIdentifier));
  }
  BrowserAutomationAvailability browserAutomationAvailability(std::string_view appName) override {
    if (isBrowserRunning(appName)) return BrowserAutomationAvailability::running();
    std::lock_guard guard(mutex_);
    if (auto found = unavailableReasons.find(std::string(appName)); found != unavailableReasons.end())
      return BrowserAutomationAvailability::unavailable(found->second);
    return BrowserAutomationAvailability::notRunning();
  }
  std::optional<std::string> frontmostApplicationName() override { return frontmost; }

 private:
  std::mutex mutex_;
};

// A sleeper that returns at once and counts what it was asked to wait.
struct RecordingSleep {
  std::shared_ptr<std::vector<double>> waits = std::make_shared<std::vector<double>>();

  std::function<void(double, std::stop_token)> function() const {
    return [waits = waits](double seconds, std::stop_token) { waits->push_back(seconds); };
  }
};

}  // namespace ls::test
