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
#include "channel/distribution_channel.h"
#include "core/defaults/user_defaults.h"
#include "import/capture/unix_socket_chrome_bridge_requester.h"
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

class NoPasteboard final : public ChromeSetupPasteboardWriting {
 public:
  void write(const std::string&) override {}
};

// An extension that answers the ping as installed from the store, or as an unpacked copy.
test::BridgeHost::Extension extension(std::optional<std::string> installType) {
  return [installType](const ChromeBridgeRequest& request) {
    return ChromeBridgeResponse{request.protocolVersion, request.requestId, std::nullopt, std::nullopt, std::nullopt,
                                installType};
  };
}

class ChromeSetupRealHostTest : public ::testing::Test {
 protected:
  test::TempDir home;
  stdfs::path configHome = home / "config";
  stdfs::path dataHome = home / "share";
  ScopedEnvironment environment{{{"XDG_CONFIG_HOME", configHome.string()}, {"XDG_DATA_HOME", dataHome.string()}}};

  static stdfs::path bundledHost() { return test::bundleContentsDir() / "Helpers" / "LarkspanChromeBridgeHost"; }
  static stdfs::path installer() {
    return test::bundleContentsDir() / "Resources" / "ChromeExtension" / std::string(ChromeSetupPaths::installerFileName);
  }

  // Runs the bundle's installer as the repair command does, in the private home.
  void runInstaller(const char* command) {
    QProcess process;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert("HOME", QString::fromStdString(home.path().string()));
    variables.insert("XDG_CONFIG_HOME", QString::fromStdString(configHome.string()));
    variables.insert("XDG_DATA_HOME", QString::fromStdString(dataHome.string()));
    process.setProcessEnvironment(variables);
    process.start("bash", {QString::fromStdString(installer().string()), QString::fromLatin1(command)});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  }

  // The model as settings builds it, with the socket the host listens on and the manifest test
  // against this build's host (the installed app's host is the canonical one).
  ChromeSetupModel model(const stdfs::path& socket) {
    ChromeSetupModel::Dependencies d;
    auto requester = std::make_shared<UnixSocketChromeBridgeRequester>(socket);
    const std::string host = bundledHost().string();
    d.checker = std::make_shared<DefaultChromeSetupStatusChecker>(
        std::make_shared<ChromeExtensionConnectionChecker>(requester), [host] {
          for (const auto& manifest : ChromeSetupPaths::bridgeManifestURLs())
            if (ChromeSetupPaths::isBridgeInstalled(manifest, host)) return true;
          return false;
        });
    d.showsSourceToggle = true;
    d.extensionsOpener = std::make_shared<DefaultChromeExtensionsOpener>([] { return std::string(); });
    d.pasteboardWriter = std::make_shared<NoPasteboard>();
    d.defaults = std::make_shared<UserDefaults>((home / "defaults.json").string());
    d.openURL = [](const std::string&) {};
    return ChromeSetupModel(std::move(d));
  }

  // The status key after one check.
  std::string checked(ChromeSetupModel& setup) {
    setup.refresh();
    test::processEventsUntil([&] { return setup.statusKey() != "checking"; });
    return setup.statusKey().toStdString();
  }

  stdfs::path idleSocket() const {
    return DistributionChannel::forBundledHelper(bundledHost()).applicationSupportDirectory(dataHome) /
           "chrome-bridge-v1.sock";
  }
};

TEST_F(ChromeSetupRealHostTest, NothingInstalledAndNoHostIsNotRegistered) {
  auto setup = model(idleSocket());
  EXPECT_EQ(checked(setup), "bridgeNotInstalled");
  EXPECT_FALSE(setup.toggleEnabled());
  EXPECT_TRUE(setup.showsRepairButton());
}

TEST_F(ChromeSetupRealHostTest, TheInstallerRegistersTheHostAndLeavesTheUnpackedExtension) {
  runInstaller("install");
  for (const auto& manifest : ChromeSetupPaths::bridgeManifestURLs())
    EXPECT_TRUE(ChromeSetupPaths::isBridgeInstalled(manifest, bundledHost().string())) << manifest;
  // The folder the set-up block offers is the one the installer filled.
  EXPECT_TRUE(stdfs::is_regular_file(ChromeSetupPaths::extensionManifestURL()));

  auto setup = model(idleSocket());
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
    ChromeBridgeResponse response{request.protocolVersion, request.requestId, std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt};
    response.error = ChromeBridgeErrorPayload{"bridge_busy", "busy"};
    return response;
  });
  auto setup = model(host.socketPath());
  EXPECT_EQ(checked(setup), "protocolMismatch");
  EXPECT_EQ(setup.status().diagnosticCode().rfind("chrome_extension_bridge_failed: ", 0), 0u);
}

}  // namespace
}  // namespace ls
