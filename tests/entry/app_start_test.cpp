// Starts the built app from the bundle folder on the offscreen platform: it stays up, and a second
// start over the same home ends once it has asked the first to bring its window forward.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

extern char** environ;

namespace {

TEST(AppStart, TheAppStartsOffscreenAndStaysUp) {
  auto executable = ls::test::bundleContentsDir() / "MacOS" / "Larkspan";
  ASSERT_TRUE(std::filesystem::exists(executable)) << executable;
  ASSERT_TRUE(std::filesystem::exists(ls::test::bundleContentsDir() / "Helpers" / "LarkspanChromeBridgeHost"));
  ASSERT_TRUE(std::filesystem::exists(ls::test::bundleContentsDir() / "Info.plist"));

  ls::test::TempDir home;
  std::vector<std::string> env = {
      "QT_QPA_PLATFORM=offscreen", "QTWEBENGINE_DISABLE_SANDBOX=1",
      "HOME=" + home.path().string(),
      "XDG_DATA_HOME=" + (home / "data").string(),
      "XDG_CACHE_HOME=" + (home / "cache").string(),
      "XDG_CONFIG_HOME=" + (home / "config").string(),
  };
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path = executable.string();
  char* argv[] = {path.data(), nullptr};

  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()), 0);

  int status = 0;
  bool exitedEarly = false;
  for (int i = 0; i < 30; ++i) {  // three seconds
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      exitedEarly = true;
      break;
    }
  }
  if (!exitedEarly) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, &status, 0);
  }
  EXPECT_FALSE(exitedEarly) << "the app exited on its own with status " << status;
}

// The app started from the bundle in the home's folders, its standard error going to a file.
class AppProcess {
 public:
  AppProcess(const ls::test::TempDir& home, const std::filesystem::path& log) {
    const std::string executable = (ls::test::bundleContentsDir() / "MacOS" / "Larkspan").string();
    std::vector<std::string> env = {
        "QT_QPA_PLATFORM=offscreen", "QTWEBENGINE_DISABLE_SANDBOX=1", "HOME=" + home.path().string(),
        "XDG_DATA_HOME=" + (home / "data").string(), "XDG_CACHE_HOME=" + (home / "cache").string(),
        "XDG_CONFIG_HOME=" + (home / "config").string(),
    };
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = executable;
    char* argv[] = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int spawned = ::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) pid_ = -1;
  }
  ~AppProcess() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  // The exit status once it has ended by itself; nothing while it runs.
  std::optional<int> exitStatus() {
    int status = 0;
    if (!status_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Waits up to a minute (a bound that only keeps a broken app from hanging the test).
bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 600; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return condition();
}

std::string contentsOf(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A second start over the same library brings the running window forward and ends.
TEST(AppStart, ASecondStartBringsTheRunningWindowForwardAndEnds) {
  ls::test::TempDir home;
  AppProcess first(home, home / "first.log");
  ASSERT_TRUE(first.started());
  const auto claimed = [&] {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(home / "data", error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (it->path().filename() == "app-instance.sock") return true;
    }
    return false;
  };
  ASSERT_TRUE(eventually(claimed)) << contentsOf(home / "first.log");

  AppProcess second(home, home / "second.log");
  ASSERT_TRUE(second.started());
  ASSERT_TRUE(eventually([&] { return second.exitStatus().has_value(); })) << contentsOf(home / "second.log");
  EXPECT_EQ(second.exitStatus(), 0) << contentsOf(home / "second.log");
  EXPECT_TRUE(eventually([&] { return contentsOf(home / "first.log").find("a later start asked for the window") !=
                                      std::string::npos; }))
      << contentsOf(home / "first.log");
  EXPECT_FALSE(first.exitStatus().has_value()) << contentsOf(home / "first.log");
}

}  // namespace
