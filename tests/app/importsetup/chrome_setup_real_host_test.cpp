// The set-up block's status against the bundle's real installer script and native-messaging host,
// with the browser extension played by the test on the host's standard streams, in a private home.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "app/importsetup/chrome_setup_model.h"
#include "app/importsetup/chrome_setup_paths.h"
#include "app/ui/main_bundle_info.h"
#include "core/channel/distribution_channel.h"
#include "core/defaults/user_defaults.h"
#include "import/capture/unix_socket_chrome_bridge_requester.h"
#include "tests/app/support/qml_view_fixture.h"
#include "tests/app/support/run_task.h"
#include "tests/import/capture/bridge_host_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;
using Command = ChromeBridgeRequest::Command;

// Points this process's XDG folders into the private home for the test's length.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::map<std::string, std::string>& values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      ::setenv(name.c_str(), value.c_str(), 1);
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// The clipboard, read back by the test.
class Pasteboard final : public ChromeSetupPasteboardWriting {
 public:
  void write(const std::string& text) override { contents = text; }
  std::string contents;
};

// An extension that answers the ping as installed from the store, or as an unpacked copy.
test::BridgeHost::Extension extension(std::optional<std::string> installType) {
  return [installType](const ChromeBridgeRequest& request) {
    return ChromeBridgeResponse{request.protocolVersion, request.requestId, std::nullopt, std::nullopt, std::nullopt,
                                installType, std::nullopt};
  };
}

class ChromeSetupRealHostTest : public ::testing::Test {
 protected:
  // The app runs from this build's bundle.
  void SetUp() override { useMainBundle(test::bundleContentsDir().parent_path()); }

  test::TempDir home;
  stdfs::path configHome = home / "config";
  stdfs::path dataHome = home / "share";
  ScopedEnvironment environment{{{"XDG_CONFIG_HOME", configHome.string()}, {"XDG_DATA_HOME", dataHome.string()}}};

  static stdfs::path bundledHost() { return test::bundleContentsDir() / "Helpers" / "LarkspanChromeBridgeHost"; }
  static stdfs::path installer() {
    return test::bundleContentsDir() / "Resources" / "ChromeExtension" / std::string(ChromeSetupPaths::installerFileName);
  }

  // Runs a command line in a shell in the private home, as a user pastes it into a terminal.
  void runInTerminal(const std::string& commandLine) {
    QProcess process;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert("HOME", QString::fromStdString(home.path().string()));
    variables.insert("XDG_CONFIG_HOME", QString::fromStdString(configHome.string()));
    variables.insert("XDG_DATA_HOME", QString::fromStdString(dataHome.string()));
    process.setProcessEnvironment(variables);
    process.setWorkingDirectory(QString::fromStdString(home.path().string()));
    process.start("bash", {"-c", QString::fromStdString(commandLine)});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << commandLine << "\n" << process.readAllStandardError().toStdString();
  }
  void runInstaller(const char* command) { runInTerminal("bash \"" + installer().string() + "\" " + command); }

  // The model as settings builds it; only the socket may be another one, the browser is not
  // there and the clipboard is the test's.
  ChromeSetupModel model(const std::optional<stdfs::path>& socket = std::nullopt) {
    ChromeSetupModel::Dependencies d = ChromeSetupModel::standardDependencies(true);
    if (socket) {
      d.checker = std::make_shared<DefaultChromeSetupStatusChecker>(std::make_shared<ChromeExtensionConnectionChecker>(
          std::make_shared<UnixSocketChromeBridgeRequester>(*socket)));
    }
    d.extensionsOpener = std::make_shared<DefaultChromeExtensionsOpener>([] { return DefaultChromeExtensionsOpener::Located{}; });
    d.pasteboardWriter = pasteboard;
    d.defaults = std::make_shared<UserDefaults>((home / "defaults.json").string());
    d.openURL = [](const std::string&) {};
    return ChromeSetupModel(std::move(d));
  }
  std::shared_ptr<Pasteboard> pasteboard = std::make_shared<Pasteboard>();

  // The status key after one check.
  std::string checked(ChromeSetupModel& setup) {
    setup.refresh();
    test::processEventsUntil([&] { return setup.statusKey() != "checking"; });
    return setup.statusKey().toStdString();
  }
};

TEST_F(ChromeSetupRealHostTest, NothingInstalledAndNoHostIsNotRegistered) {
  auto setup = model();
  EXPECT_EQ(checked(setup), "bridgeNotInstalled");
  EXPECT_FALSE(setup.toggleEnabled());
  EXPECT_TRUE(setup.showsRepairButton());
}

// A new user: nothing registered, "修复连接", the copied command pasted into a terminal, a
// recheck, then "复制扩展目录" for loading the extension unpacked.
TEST_F(ChromeSetupRealHostTest, TheCopiedRepairCommandRegistersTheHostAndLeavesTheExtensionFolder) {
  auto setup = model();
  EXPECT_EQ(checked(setup), "bridgeNotInstalled");
  setup.copyExtensionDirectory();
  EXPECT_TRUE(setup.actionMessage().startsWith(QStringLiteral("找不到开发者模式兜底目录")));

  setup.copyRepairCommand();
  runInTerminal(pasteboard->contents);
  EXPECT_EQ(checked(setup), "extensionNotConnected");
  setup.copyExtensionDirectory();
  EXPECT_TRUE(setup.actionMessage().startsWith(QStringLiteral("已复制开发者模式兜底目录"))) << setup.actionMessage().toStdString();
  EXPECT_TRUE(stdfs::is_regular_file(stdfs::path(pasteboard->contents) / "manifest.json")) << pasteboard->contents;
  const QString steps = setup.linuxSteps().join("\n");
  EXPECT_TRUE(steps.contains("Chromium") && steps.contains("Google Chrome")) << steps.toStdString();

  // The extension loaded from that folder answers as an unpacked install, the only install there
  // is without a store listing: the block the user follows says it is connected.
  test::BridgeHost host(dataHome, extension("development"));
  auto connected = model(host.socketPath());
  test::QmlViewFixture view(QStringLiteral("ImportSetup"));
  ASSERT_TRUE(view.load("ChromeSetupView", {{"setup", QVariant::fromValue<QObject*>(&connected)}}, {480, 360}));
  ASSERT_TRUE(test::waitUntil([&] { return connected.statusKey() == "legacyUnpacked"; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(view.text("chromeStatusLabel"), "已连接");
  EXPECT_FALSE(view.text("chromeStatusExplanation").contains("旧"));
  EXPECT_TRUE(view.find("chromeSourceToggle")->property("enabled").toBool());
}

TEST_F(ChromeSetupRealHostTest, TheInstallerRegistersTheHostAndLeavesTheUnpackedExtension) {
  runInstaller("install");
  for (const auto& manifest : ChromeSetupPaths::bridgeManifestURLs())
    EXPECT_TRUE(ChromeSetupPaths::isBridgeInstalled(manifest, bundledHost().string())) << manifest;
  // The folder the set-up block offers is the one the installer filled.
  EXPECT_TRUE(stdfs::is_regular_file(ChromeSetupPaths::extensionManifestURL()));

  auto setup = model();
  EXPECT_EQ(checked(setup), "extensionNotConnected");
  EXPECT_FALSE(setup.sourceEnabled());

  runInstaller("uninstall");
  EXPECT_EQ(checked(setup), "bridgeNotInstalled");
}

TEST_F(ChromeSetupRealHostTest, TheExtensionAnsweringThroughTheHostIsConnected) {
  runInstaller("install");
  test::BridgeHost host(dataHome, extension("normal"));
  auto setup = model(host.socketPath());
  EXPECT_EQ(checked(setup), "connected");
  EXPECT_TRUE(setup.toggleEnabled());
  EXPECT_TRUE(setup.sourceEnabled());  // absent means on
  EXPECT_FALSE(setup.showsRepairButton());
  ASSERT_EQ(host.received().size(), 1u);
  EXPECT_EQ(host.received()[0].command, Command::ping);
}

TEST_F(ChromeSetupRealHostTest, AnAnsweringExtensionWinsOverAMissingManifest) {
  struct Case {
    std::optional<std::string> installType;
    const char* status;
  } cases[] = {{"normal", "connected"}, {std::nullopt, "legacyUnpacked"}, {"development", "legacyUnpacked"}};
  int run = 0;
  for (const auto& c : cases) {
    // A killed host leaves its socket file behind; each host gets a folder of its own.
    test::BridgeHost host(dataHome / std::to_string(++run), extension(c.installType));
    auto setup = model(host.socketPath());
    EXPECT_EQ(checked(setup), c.status) << c.installType.value_or("(none)");
  }
}

TEST_F(ChromeSetupRealHostTest, AnExtensionAnsweringWithAnErrorIsAProtocolProblem) {
  runInstaller("install");
  test::BridgeHost host(dataHome, [](const ChromeBridgeRequest& request) {
    ChromeBridgeResponse response{};
    response.protocolVersion = request.protocolVersion;
    response.requestId = request.requestId;
    response.error = ChromeBridgeErrorPayload{"bridge_busy", "busy"};
    return response;
  });
  auto setup = model(host.socketPath());
  EXPECT_EQ(checked(setup), "protocolMismatch");
  EXPECT_EQ(setup.status().diagnosticCode().rfind("chrome_extension_bridge_failed: ", 0), 0u);
}

}  // namespace
}  // namespace ls
