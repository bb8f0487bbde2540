// The bridge set-up rules: the store listing check, the manifest test, the status mapping, the
// extensions-page action.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/importsetup/chrome_extensions_open_action.h"
#include "app/importsetup/chrome_setup_paths.h"
#include "app/importsetup/chrome_setup_status.h"
#include "app/ui/main_bundle_info.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;

// Thirty-two letters, a to p twice over. The cases below get their wrong lengths from it:
// substr(1) leaves 31 letters and an added "a" makes 33.
const std::string kId = "abcdefghijklmnopabcdefghijklmnop";

// Only the first two rows are kept: the id directly after /detail/, or after one name segment. The
// others depart from them in one respect, such as a missing value, an id of the wrong length or
// with a letter outside a to p, another scheme, a port, a user, a query, a fragment, or an id in
// the address that is not the configured one.
TEST(ChromeWebStoreListingTest, KeepsOnlyTheHttpsListingOfTheConfiguredItem) {
  const std::string base = "https://chromewebstore.google.com/detail/";
  struct Case {
    std::optional<std::string> id;
    std::optional<std::string> url;
    bool kept;
  } cases[] = {
      {kId, base + kId, true},
      {kId, base + "tindrel-bridge/" + kId, true},
      {std::nullopt, base + kId, false},
      {kId, std::nullopt, false},
      {kId.substr(1), base + kId.substr(1), false},
      {kId + "a", base + kId + "a", false},
      {"Abcdefghijklmnopabcdefghijklmnop", base + "Abcdefghijklmnopabcdefghijklmnop", false},
      {"1bcdefghijklmnopabcdefghijklmnop", base + "1bcdefghijklmnopabcdefghijklmnop", false},
      {"qbcdefghijklmnopabcdefghijklmnop", base + "qbcdefghijklmnopabcdefghijklmnop", false},
      {kId, "http://chromewebstore.google.com/detail/" + kId, false},
      {kId, "https://chromewebstore.google.com:443/detail/" + kId, false},
      {kId, "https://me@chromewebstore.google.com/detail/" + kId, false},
      {kId, base + kId + "?hl=zh-CN", false},
      {kId, base + kId + "#top", false},
      {kId, "https://evil.example/detail/" + kId, false},
      {kId, "https://ChromeWebStore.google.com/detail/" + kId, false},
      {kId, base + "pbcdefghijklmnopabcdefghijklmnop", false},
      {kId, base + "a/b/" + kId, false},
      {kId, "https://chromewebstore.google.com/item/" + kId, false},
  };
  for (const auto& c : cases) {
    // A kept address must come back exactly as it was configured, so a check that normalised it
    // would fail here too.
    auto url = ChromeWebStoreConfiguration::listingURL(c.id, c.url);
    EXPECT_EQ(url.has_value(), c.kept) << c.id.value_or("-") << " " << c.url.value_or("-");
    if (url) {
      EXPECT_EQ(url->string(), *c.url);
    }
  }
  // The overload that reads the bundle's info dictionary needs both keys: the id alone gives no
  // listing, and adding the address gives one.
  PlistDictionary info;
  info[std::string(ChromeWebStoreConfiguration::itemIdInfoKey)] = PlistValue{kId};
  EXPECT_FALSE(ChromeWebStoreConfiguration::listingURL(&info));
  info[std::string(ChromeWebStoreConfiguration::urlInfoKey)] = PlistValue{base + kId};
  EXPECT_TRUE(ChromeWebStoreConfiguration::listingURL(&info));
}

// The repair command runs the installer of the bundle the app runs from, wherever it lies and
// whatever its folder is called: pasted into a shell, the path is one word and nothing in it runs.
TEST(ChromeSetupPathsTest, RepairCommandRunsTheRunningBundlesInstaller) {
  const stdfs::path folder = stdfs::temp_directory_path() / ("ls-repair-" + std::to_string(::getpid()));
  for (const std::string name : {"Tindrel.app", "栖铃 开发版.app", "栖铃 $(touch ran) `touch ran` it's!.app",
                                 "a\"b\\c$HOME.app"}) {
    // Clears what the name before left behind; an old "ran" file would otherwise fail the check at
    // the end of this round.
    stdfs::remove_all(folder);
    const stdfs::path bundle = folder / name;
    const stdfs::path installer = bundle / "Contents/Resources/ChromeExtension/Chrome 桥接安装.command";
    stdfs::create_directories(installer.parent_path());
    std::ofstream(installer) << "printf '%s|%s' \"${BASH_SOURCE[0]}\" \"$1\" > \"$(dirname \"$0\")/../ran-with\"\n";
    // The path functions below take no arguments and find the bundle through this setting, so it
    // must come before them.
    useMainBundle(bundle);
    EXPECT_EQ(ChromeSetupPaths::canonicalBridgeHostPath(), (bundle / "Contents/Helpers/LarkspanChromeBridgeHost").string());
    EXPECT_EQ(ChromeSetupPaths::bundledBridgeInstallerURL(), installer);

    QProcess shell;
    // The names with "touch ran" would create the file relative to the working directory, so the
    // shell starts in the folder where the last check looks for it.
    shell.setWorkingDirectory(QString::fromStdString(folder.string()));
    shell.start("bash", {"-c", QString::fromStdString(ChromeSetupPaths::repairInstallCommand())});
    ASSERT_TRUE(shell.waitForFinished(60000));
    EXPECT_EQ(shell.exitCode(), 0) << name << shell.readAllStandardError().toStdString();
    std::ifstream ranWith(installer.parent_path().parent_path() / "ran-with");
    std::string line((std::istreambuf_iterator<char>(ranWith)), std::istreambuf_iterator<char>());
    // The whole text is compared. A path split at a space, an expanded $HOME or a lost quote would
    // run another file or none, and a missing "ran-with" reads as an empty string, which fails as
    // well.
    EXPECT_EQ(line, installer.string() + "|install") << ChromeSetupPaths::repairInstallCommand();
    EXPECT_FALSE(stdfs::exists(folder / "ran")) << ChromeSetupPaths::repairInstallCommand();
  }
  stdfs::remove_all(folder);
  // The order is part of the check: Google Chrome first, then Chromium. Going up two levels from
  // the manifest skips the folder that holds it and reaches the one named after the browser.
  auto manifests = ChromeSetupPaths::bridgeManifestURLs();
  ASSERT_EQ(manifests.size(), 2u);
  EXPECT_EQ(manifests[0].parent_path().parent_path().filename(), "google-chrome");
  EXPECT_EQ(manifests[1].parent_path().parent_path().filename(), "chromium");
  EXPECT_EQ(manifests[0].filename(), "com.larkspan.chrome_bridge.json");
}

// Gives each test its own folder with an executable host file in it, so that a manifest can be
// judged against a real path and real permission bits.
class ManifestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = stdfs::temp_directory_path() / ("ls-manifest-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    stdfs::create_directories(folder);
    host = (folder / "LarkspanChromeBridgeHost").string();
    std::ofstream(host) << "#!/bin/sh\n";
    ::chmod(host.c_str(), 0755);
  }
  void TearDown() override { stdfs::remove_all(folder); }
  // Each call replaces the same manifest file. The stream is a temporary that closes at the end of
  // its statement, so the text is on disk before the path is returned.
  stdfs::path write(const std::string& text) {
    auto path = folder / "com.larkspan.chrome_bridge.json";
    std::ofstream(path) << text;
    return path;
  }
  stdfs::path folder;
  std::string host;
};

TEST_F(ManifestTest, RegisteredOnlyWhenThePathIsTheExecutableCanonicalHost) {
  EXPECT_FALSE(ChromeSetupPaths::isBridgeInstalled(folder / "missing.json", host));
  // The host path is pasted into the JSON without escaping, so the folder's path must hold no
  // quote or backslash.
  const std::string good = R"({"name":"com.larkspan.chrome_bridge","path":")" + host + R"("})";
  EXPECT_TRUE(ChromeSetupPaths::isBridgeInstalled(write(good), host));
  // The manifest is the one just accepted; only the expected host differs. Naming an executable
  // file is not enough, it must be the host asked for.
  EXPECT_FALSE(ChromeSetupPaths::isBridgeInstalled(write(good), "/opt/Tindrel.app/Contents/Helpers/LarkspanChromeBridgeHost"));
  // In turn: an array instead of an object, a path that is a number, an empty path, broken JSON
  // and no path at all. Each has to give false and not an exception.
  for (const char* bad : {"[]", R"({"path":42})", R"({"path":""})", "{not json", R"({"name":"x"})"}) {
    EXPECT_FALSE(ChromeSetupPaths::isBridgeInstalled(write(bad), host)) << bad;
  }
  ::chmod(host.c_str(), 0644);
  // The manifest still names the right file, but mode 0644 has taken away its execute permission,
  // and that alone makes it count as not registered.
  EXPECT_FALSE(ChromeSetupPaths::isBridgeInstalled(write(good), host));
}

class FakeConnection final : public ChromeExtensionConnectionChecking {
 public:
  explicit FakeConnection(ChromeExtensionConnectionStatus status) : status_(std::move(status)) {}
  ChromeExtensionConnectionStatus status() override { return status_; }

 private:
  ChromeExtensionConnectionStatus status_;
};

// The manifest decides the result only for the unavailable code: present gives
// extensionNotConnected, absent gives bridgeNotInstalled. Any other disconnect here becomes
// protocolMismatch with its code carried along, whichever way the manifest reads.
TEST(ChromeSetupStatusTest, ReachableExtensionWinsAndOnlyUnavailableConsultsTheManifest) {
  using S = ChromeExtensionConnectionStatus;
  const std::string unavailable(ChromeExtensionConnectionChecker::unavailableDiagnosticCode);
  const std::string failed = "chrome_extension_bridge_failed: request_id_mismatch";
  struct Case {
    S connection;
    bool manifest;
    ChromeSetupStatus expected;
  } cases[] = {
      {S::connected(), false, ChromeSetupStatus::connected()},
      {S::legacyUnpacked(), false, ChromeSetupStatus::legacyUnpacked()},
      {S::disconnected(unavailable), true, ChromeSetupStatus::extensionNotConnected()},
      {S::disconnected(unavailable), false, ChromeSetupStatus::bridgeNotInstalled()},
      {S::disconnected(failed), true, ChromeSetupStatus::protocolMismatch(failed)},
      {S::disconnected(failed), false, ChromeSetupStatus::protocolMismatch(failed)},
  };
  for (const auto& c : cases) {
    int manifestReads = 0;
    DefaultChromeSetupStatusChecker checker(std::make_shared<FakeConnection>(c.connection), [&] {
      ++manifestReads;
      return c.manifest;
    });
    EXPECT_EQ(checker.status(), c.expected) << c.connection.diagnosticCode();
    // The manifest is read exactly once for every row, even where its answer does not change the
    // result.
    EXPECT_EQ(manifestReads, 1);
  }
  // Equality includes the diagnostic code. Without that the protocolMismatch rows above would pass
  // with any code.
  EXPECT_NE(ChromeSetupStatus::protocolMismatch("a"), ChromeSetupStatus::protocolMismatch("b"));
}

class ClipboardRecord final : public ChromeSetupPasteboardWriting {
 public:
  void write(const std::string& text) override { writes.push_back(text); }
  std::vector<std::string> writes;
};

// Starting the browser says what happened, not that a page opened: whether the page shows is the
// browser's business, so the address is on the clipboard whenever a browser was started or tried.
TEST(ChromeExtensionsOpenActionTest, EachAttemptSaysWhatHappenedAndLeavesTheAddressWhereAPageMayNotShow) {
  int launches = 0;
  // Builds an opener from a function that finds the browser and one that starts it. "starts" is
  // copied because the launcher is used after this call has returned, while "launches" belongs to
  // the test and may be held by reference.
  auto opener = [&](std::string program, std::string name, bool starts) {
    return DefaultChromeExtensionsOpener(
        [program, name] { return DefaultChromeExtensionsOpener::Located{program, name}; },
        [&, starts](const std::string&, const std::string& address) {
          ++launches;
          EXPECT_EQ(address, "chrome://extensions/");
          return starts;
        });
  };
  ClipboardRecord pasteboard;
  // An empty program means no browser was found. The launcher would have reported success, yet it
  // must not be called, and the clipboard stays untouched.
  auto notInstalled = opener("", "", true);
  EXPECT_EQ(ChromeExtensionsOpenAction::perform(notInstalled, pasteboard),
            "没有找到 Chromium 或 Google Chrome，请先安装后重试。");
  EXPECT_EQ(launches, 0);
  EXPECT_TRUE(pasteboard.writes.empty());
  auto starts = opener("/usr/bin/chromium", "Chromium", true);
  EXPECT_EQ(ChromeExtensionsOpenAction::perform(starts, pasteboard),
            "已启动 Chromium 并让它打开扩展页。若没有出现扩展页，地址 chrome://extensions/ 已复制，粘贴到 Chromium "
            "的地址栏即可。");
  EXPECT_EQ(pasteboard.writes, std::vector<std::string>{"chrome://extensions/"});
  auto fails = opener("/usr/bin/google-chrome", "Google Chrome", false);
  EXPECT_EQ(ChromeExtensionsOpenAction::perform(fails, pasteboard),
            "无法启动 Google Chrome。扩展页地址 chrome://extensions/ 已复制，请打开 Google Chrome 后粘贴到地址栏。");
  // The record is not cleared between attempts: one write from the successful start and one from
  // the failed one.
  EXPECT_EQ(pasteboard.writes.size(), 2u);
  EXPECT_EQ(launches, 2);
}

}  // namespace
}  // namespace ls
