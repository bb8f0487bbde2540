#pragma once

// A user's world in a temporary folder, shared by the browser, the native-messaging host it
// starts and the app's requester: home, configuration and data folders, the installer script of
// this build's bundle run in it, and Debian's chromium started on it with a fresh profile.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/child_process.h"
#include "tests/support/temp_dir.h"

namespace ls::test {

// Waits the browser is given for each step: long enough for a busy machine, and reached only
// when something is broken.
inline constexpr std::chrono::seconds kBrowserDeadline{25};

class BridgeEnvironment {
 public:
  BridgeEnvironment();

  const std::filesystem::path& root() const { return dir_.path(); }
  std::filesystem::path home() const { return dir_ / "home"; }
  std::filesystem::path configHome() const { return dir_ / "config"; }
  std::filesystem::path dataHome() const { return dir_ / "data"; }
  // The test's environment with HOME and the XDG folders pointing here.
  std::vector<std::string> environment() const;

  // The extension folder and installer script of this build's bundle.
  static std::filesystem::path bundledExtension();
  static std::filesystem::path installer();
  // Runs the installer with one argument (or none) in this environment.
  FinishedProcess runInstaller(const std::vector<std::string>& arguments) const;
  FinishedProcess runInstaller(const std::string& command) const { return runInstaller(std::vector{command}); }

  // Where the installer writes, and where the host of this build listens.
  std::filesystem::path manifestIn(const std::string& browserFolder) const;
  std::filesystem::path extensionCopy() const;
  std::filesystem::path socketPath() const;

 private:
  TempDir dir_;
};

// The chromium binary this machine can run, or why there is none.
struct ChromiumLookup {
  std::optional<std::filesystem::path> binary;
  std::string whyNot;
};
ChromiumLookup findChromium();

// Headless chromium on a fresh profile in the environment's configuration folder (where the
// installer put the host's manifest), with the installer's copy of the extension loaded and the
// given pages open.
class Browser {
 public:
  Browser(const BridgeEnvironment& environment, const std::filesystem::path& chromium,
          const std::vector<std::string>& urls);
  bool running() { return process_->running(); }
  // The browser's own log, for failure messages.
  std::string logTail() const { return tailOf(log_, 60); }

 private:
  std::filesystem::path log_;
  std::unique_ptr<BackgroundProcess> process_;
};

// Polls until the condition holds or the deadline passes; true when it held.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds deadline = kBrowserDeadline);

// The process at the other end of a connection to the socket (the host), or nothing.
std::optional<pid_t> socketPeer(const std::filesystem::path& socketPath);
// Whether the process runs the given executable (so a recycled process id is never mistaken for it).
bool runsExecutable(pid_t pid, const std::filesystem::path& executable);

}  // namespace ls::test
