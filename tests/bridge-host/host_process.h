#pragma once

// The built host run as a real process: the test plays the extension on its standard streams and
// the app on its socket. Every wait has a generous deadline, so a broken host fails the test
// instead of hanging it.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "bridge-protocol/chrome_bridge_request.h"
#include "bridge-protocol/chrome_bridge_response.h"
#include "tests/bridge-protocol/descriptors.h"

namespace ls::test {

inline constexpr std::chrono::seconds kDeadline{10};

std::filesystem::path hostExecutable();
// The channel folder the host uses under the given data home.
std::filesystem::path hostFolder(const std::filesystem::path& dataHome);

// Copies the host with its bundle's information list (so it keeps the build's channel) under the
// folder, every part readable and runnable by anyone: another user may be unable to enter the build
// folder, as when the checkout lies in root's private home. Returns the copy's executable.
std::filesystem::path copyHostInto(const std::filesystem::path& folder);
// Whether that user may run the file, every folder above it included.
bool userCanRun(uid_t user, const std::filesystem::path& executable);

class HostProcess {
 public:
  struct Options {
    std::filesystem::path dataHome;
    std::optional<uid_t> runAs;          // another user (the test must be root)
    std::filesystem::path executable{};  // the build's host when empty
  };

  explicit HostProcess(const Options& options);
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  pid_t pid() const { return pid_; }
  std::filesystem::path socketPath() const;

  // The extension's side.
  void sendReady(bool ready = true, std::int64_t version = 1);
  void writeToStdin(const std::string& bytes);
  void closeStdin() { stdin_.close(); }
  ChromeBridgeRequest readRequest();
  void sendResponse(const ChromeBridgeResponse& response);
  // Whether the host wrote anything to the extension, without waiting.
  bool hasOutput() const { return hasPendingBytes(stdout_.get()); }

  // Standard error: the next line (without its line feed), or everything left once it has exited.
  std::string readErrorLine();
  std::string remainingErrors();

  void signal(int number);
  // The exit status; fails (and kills the host) when it does not end in time or ends by a signal.
  int waitForExit();

 private:
  std::filesystem::path dataHome_;
  pid_t pid_ = -1;
  std::optional<int> status_;
  Descriptor stdin_, stdout_, stderr_;
  std::string errorBuffer_;
};

// Connects as the app, trying again until the host listens.
Descriptor connectTo(const std::filesystem::path& socketPath);
// Reads exactly n bytes, or fewer when the peer closes first; throws when the deadline passes.
std::string readWithin(int fd, std::size_t n);

}  // namespace ls::test
