#pragma once

// Programs the end-to-end tests start: the installer script run to its end, and a browser kept
// running in a process group of its own until the test stops it.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ls::test {

// The test's environment with these variables replaced (an empty value removes one).
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& changes);

struct FinishedProcess {
  int exitStatus = -1;  // 1000 + signal number when a signal ended it
  std::string output;   // standard output
  std::string errors;   // standard error
};

// Runs the program to its end; kills it and throws when it runs past the deadline.
FinishedProcess runToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                         std::chrono::milliseconds deadline = std::chrono::seconds(30));

// A program in a process group of its own, its standard output and error going to a file. The
// leader is asked to end (SIGTERM) on destruction, and the group killed if it does not in time.
class BackgroundProcess {
 public:
  BackgroundProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                    const std::filesystem::path& logFile);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Whether it still runs (an ended child is reaped here).
  bool running();
  // How it ended (as FinishedProcess::exitStatus); nothing while it runs.
  std::optional<int> exitStatus() const { return status_; }
  // SIGTERM to the leader, then SIGKILL to the group once the grace period is over; returns once
  // the leader has ended.
  void stop(std::chrono::milliseconds grace = std::chrono::seconds(10));

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The last lines of a file, for a failure message.
std::string tailOf(const std::filesystem::path& file, std::size_t lines = 40);

}  // namespace ls::test
