// Starts the built app from the bundle folder on the offscreen platform and checks that it stays up.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

}  // namespace
