// Which browser a failed import names, from the user's own folders and PATH.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "import/capture/chromium_browser_presence.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;

std::string hostName() {
  // The buffer starts zeroed and its last byte is withheld from the call, so the text stays
  // terminated even if a long name is cut.
  char buffer[256] = {};
  ::gethostname(buffer, sizeof buffer - 1);
  return buffer;
}

class ChromiumBrowserPresenceTest : public ::testing::Test {
 protected:
  // Builds a new probe for each call, with folders and search path inside the temporary directory,
  // so browsers on the test machine do not count.
  ChromiumBrowserPresence detect() const {
    return ChromiumBrowserPresenceProbe{dir / "home", dir / "config", (dir / "bin").string()}.detect();
  }
  // The lock is a symlink whose target is plain text, host name and process id, not a path to a
  // file. The old link is removed first because create_symlink fails on an existing name.
  void lock(const stdfs::path& profile, const std::string& target) {
    stdfs::create_directories(profile);
    stdfs::remove(profile / "SingletonLock");
    stdfs::create_symlink(target, profile / "SingletonLock");
  }
  void install(const char* command) {
    stdfs::create_directories(dir / "bin");
    const stdfs::path program = dir / "bin" / command;
    std::ofstream(program) << "#!/bin/sh\n";
    // A newly written file has no execute bit, so it is set here to make the file a runnable
    // program.
    stdfs::permissions(program, stdfs::perms::owner_all);
  }
  // Names the test process itself, which is certain to be running during the check.
  std::string live() const { return hostName() + "-" + std::to_string(::getpid()); }

  test::TempDir dir;
};

TEST_F(ChromiumBrowserPresenceTest, AnOpenProfileFirstThenTheRegisteredBridgeThenWhatIsInstalled) {
  EXPECT_EQ(detect(), ChromiumBrowserPresence{});
  install("google-chrome-stable");
  EXPECT_EQ(detect(), (ChromiumBrowserPresence{"Google Chrome", false}));
  install("chromium");
  // With both installed and nothing else to go by, Chromium comes first.
  EXPECT_EQ(detect(), (ChromiumBrowserPresence{"Chromium", false}));

  const stdfs::path hosts = dir / "config" / "google-chrome" / "NativeMessagingHosts";
  stdfs::create_directories(hosts);
  std::ofstream(hosts / "com.larkspan.chrome_bridge.json") << "{}";
  // The registered bridge file outweighs the installed Chromium, though no browser runs.
  EXPECT_EQ(detect(), (ChromiumBrowserPresence{"Google Chrome", false}));

  // A lock left by a process that is gone, or by another machine sharing the home, means nothing.
  lock(dir / "home" / "snap" / "chromium" / "common" / "chromium", hostName() + "-999999999");
  EXPECT_EQ(detect(), (ChromiumBrowserPresence{"Google Chrome", false}));
  lock(dir / "home" / "snap" / "chromium" / "common" / "chromium", "elsewhere.example-" + std::to_string(::getpid()));
  EXPECT_EQ(detect(), (ChromiumBrowserPresence{"Google Chrome", false}));
  lock(dir / "home" / "snap" / "chromium" / "common" / "chromium", live());
  EXPECT_EQ(detect(), (ChromiumBrowserPresence{"Chromium", true}));
  lock(dir / "config" / "google-chrome", live());
  EXPECT_EQ(detect(), (ChromiumBrowserPresence{"Chromium", true}));  // the first found of the two
  stdfs::remove(dir / "home" / "snap" / "chromium" / "common" / "chromium" / "SingletonLock");
  EXPECT_EQ(detect(), (ChromiumBrowserPresence{"Google Chrome", true}));
}

TEST(ChromiumBrowserPresenceRulesTest, ALockNamesALiveProcessOfThisHost) {
  EXPECT_FALSE(ChromiumBrowserPresenceRules::isLiveLock("", "h"));
  EXPECT_FALSE(ChromiumBrowserPresenceRules::isLiveLock("h-", "h"));
  EXPECT_FALSE(ChromiumBrowserPresenceRules::isLiveLock("h-12x", "h"));
  EXPECT_FALSE(ChromiumBrowserPresenceRules::isLiveLock("h-0", "h"));
  // The host name contains a hyphen itself, so the process id is what follows the last one:
  // "my-host-123" splits into "my-host" and 123.
  EXPECT_TRUE(ChromiumBrowserPresenceRules::isLiveLock("my-host-" + std::to_string(::getpid()), "my-host"));
}

}  // namespace
}  // namespace ls
