// Start-up: the stored appearance, the relaunch of a moved bundle, what the window shows for each
// migration outcome, and the renderer chosen where OpenGL could only be drawn in software.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <fstream>
#include <stdexcept>

#include "app/shell/app_delegate.h"
#include "app/shell/larkspan_main.h"
#include "app/shell/shell_services.h"
#include "app/ui/app_notifications.h"
#include "app/ui/app_update_controller.h"
#include "app/ui/design_tokens.h"
#include "app/ui/scene_graph_choice.h"
#include "core/defaults/user_defaults.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

// Runs the delegate's launch step with two fakes in place of the system. The fake launcher records
// each bundle path in `launched` and returns the error it was given, and the fake quit only
// counts, so a relaunch neither starts a process nor ends the test run. The defaults live in a
// temporary folder. Tests that also build a LarkspanMain hand it this same delegate, which is how
// the result of a launch reaches the window's texts.
class ShellStartupTest : public ::testing::Test {
 protected:
  // `launchError` is what the fake launcher answers: nullopt for a bundle that started, a text for
  // one that did not. It has no effect unless the outcome makes the delegate call the launcher.
  void launch(const LegacyAppBundleMigrationOutcome& outcome, std::optional<std::string> launchError) {
    delegate.applicationDidFinishLaunching(
        defaults, tokens, outcome,
        [this, launchError](const std::filesystem::path& bundle) {
          launched.push_back(bundle);
          return launchError;
        },
        [this] { ++quits; });
    // Work the launch may have left on the event loop has to run before a test reads `launched`
    // and `quits`.
    QCoreApplication::processEvents();
  }

  ls::test::TempDir dir;
  // Built from `dir`, so it must stay declared below it: members are initialised in the order they
  // are declared.
  UserDefaults defaults{dir / "defaults.json"};
  DesignTokens tokens{nullptr};
  AppDelegate delegate;
  std::vector<std::filesystem::path> launched;
  int quits = 0;
};

TEST_F(ShellStartupTest, TheStoredAppearanceIsAppliedAtLaunch) {
  tokens.setSystemIsDark(false);
  // The stored value is the Chinese label of the choice, not the name of the enumerator.
  defaults.set("appAppearance", Json("深色"));
  launch(LegacyAppBundleMigrationOutcome::notNeeded(), std::nullopt);
  EXPECT_EQ(tokens.appearance(), AppAppearance::dark);
  EXPECT_TRUE(tokens.isDark());
  // The tokens are still dark from the launch above, so the first pass shows that a launch also
  // takes a dark appearance back. The English word and the empty text match no label and end at
  // the system appearance too.
  for (const char* other : {"跟随系统", "Dark", ""}) {
    defaults.set("appAppearance", Json(other));
    launch(LegacyAppBundleMigrationOutcome::notNeeded(), std::nullopt);
    EXPECT_EQ(tokens.appearance(), AppAppearance::system) << other;
  }
  EXPECT_TRUE(launched.empty());
  EXPECT_EQ(quits, 0);
}

TEST_F(ShellStartupTest, AMovedBundleIsRelaunchedAndTheAppQuits) {
  launch(LegacyAppBundleMigrationOutcome::migrated("/Applications/Tindrel.app"), std::nullopt);
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0], std::filesystem::path("/Applications/Tindrel.app"));
  EXPECT_EQ(quits, 1);
  EXPECT_FALSE(delegate.migrationRelaunchFailed());
}

TEST_F(ShellStartupTest, AFailedRelaunchSwitchesTheScreenAndKeepsTheAppRunning) {
  int built = 0;
  LarkspanMain::Environment environment;
  environment.migration = LegacyAppBundleMigrationOutcome::migrated("/Applications/Tindrel.app");
  environment.channelDisplayName = "栖铃";
  // Counts before it throws, so a call would show in `built` even if the exception were caught on
  // the way.
  environment.makeServices = [&built]() -> std::unique_ptr<ShellServices> {
    ++built;
    throw std::runtime_error("not expected");
  };
  // Has to exist before launch() runs: the failed relaunch is reported through the delegate it
  // shares with the fixture.
  LarkspanMain main(std::move(environment), delegate);
  EXPECT_EQ(built, 0) << "a moved bundle never touches the database";
  EXPECT_EQ(main.updateController(), nullptr);
  EXPECT_TRUE(main.launchShowsProgress());
  EXPECT_EQ(main.launchHeadline(), QStringLiteral("正在完成栖铃更新…"));

  QSignalSpy changed(&main, &LarkspanMain::launchContentChanged);
  // The bundle has been moved but could not be started. Quitting now would leave the user with no
  // window at all, so the app stays and the headline goes from finishing the update to the rename
  // being done, in one change signal.
  launch(LegacyAppBundleMigrationOutcome::migrated("/Applications/Tindrel.app"), "no such application");
  EXPECT_TRUE(delegate.migrationRelaunchFailed());
  EXPECT_EQ(quits, 0);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(main.launchHeadline(), QStringLiteral("栖铃已完成改名"));
  EXPECT_FALSE(main.launchShowsProgress());
}

TEST_F(ShellStartupTest, ABlockedMigrationBuildsNeitherServicesNorAnUpdateController) {
  int built = 0;
  LarkspanMain::Environment environment;
  environment.migration = LegacyAppBundleMigrationOutcome::blocked(LegacyAppBundleMigrationFailure::destinationExists());
  // The text names the folder that holds the bundle, not the bundle: /home/u/apps/Tindrel.app
  // gives /home/u/apps.
  environment.canonicalBundle = "/home/u/apps/Tindrel.app";
  environment.makeServices = [&built]() -> std::unique_ptr<ShellServices> {
    ++built;
    return nullptr;
  };
  // Shares its counter with the services factory, so a single zero covers both.
  environment.makeUpdateController = [&built] {
    ++built;
    return std::make_unique<AppUpdateController>(nullptr, AppUpdaterFactory{}, [] { return true; });
  };
  LarkspanMain main(std::move(environment), delegate);
  EXPECT_EQ(built, 0);
  EXPECT_FALSE(main.normalLaunch());
  EXPECT_EQ(main.launchHeadline(), QStringLiteral("需要手动完成安装"));
  EXPECT_TRUE(main.launchText().contains(QStringLiteral("「/home/u/apps」"))) << main.launchText().toStdString();
  launch(LegacyAppBundleMigrationOutcome::blocked(LegacyAppBundleMigrationFailure::destinationExists()), std::nullopt);
  EXPECT_TRUE(launched.empty());
  EXPECT_EQ(quits, 0);
}

TEST_F(ShellStartupTest, TheMenusPostTheirNotificationsThroughTheCentre) {
  // Declared before `main`, which is given its address, so that it is destroyed after it.
  AppNotificationCenter centre{nullptr};
  LarkspanMain::Environment environment;
  environment.notifications = &centre;
  LarkspanMain main(std::move(environment), delegate);
  QSignalSpy posted(&centre, &AppNotificationCenter::posted);
  main.postNotification(QStringLiteral("ls.beta.feedback"));
  ASSERT_EQ(posted.count(), 1);
  EXPECT_EQ(posted.at(0).at(0).toString(), QStringLiteral("ls.beta.feedback"));
}

// A machine with a GPU has a DRM render node; a virtual machine, a container or a remote display
// without one has at most a card node, or no folder at all, and Mesa may be told to draw in software.
TEST(SceneGraphChoice, OpenGlIsDrawnInSoftwareWithoutARenderNodeOrWhenMesaIsToldSo) {
  struct Case {
    std::vector<const char*> nodes;  // in the folder; none: no folder
    const char* alwaysSoftware;      // LIBGL_ALWAYS_SOFTWARE, or null for unset
    bool software;
  };
  // Any render node will do, renderD129 without a card node included, and the value 0 counts as
  // not being told. The third row has a render node and is still software, because the variable
  // wins over the folder.
  const std::vector<Case> cases{
      {{"card0", "renderD128"}, nullptr, false},
      {{"renderD129"}, "0", false},
      {{"card0", "renderD128"}, "1", true},
      {{"card0"}, nullptr, true},
      {{}, nullptr, true},
  };
  // The variable belongs to the whole process, so it is put back after the loop. qgetenv gives a
  // null array for an unset variable and an empty one for a variable set to nothing, and isNull()
  // below keeps the two apart.
  const QByteArray saved = qgetenv("LIBGL_ALWAYS_SOFTWARE");
  for (const Case& row : cases) {
    ls::test::TempDir dir;
    const auto dri = dir / "dri";
    if (!row.nodes.empty()) std::filesystem::create_directories(dri);
    // The temporary stream creates an empty ordinary file and closes it at the end of the
    // statement, so the rows differ by file names and not by real devices.
    for (const char* node : row.nodes) std::ofstream(dri / node) << "";
    if (row.alwaysSoftware) {
      qputenv("LIBGL_ALWAYS_SOFTWARE", row.alwaysSoftware);
    } else {
      // Without this the 1 of the third row would still be set for the fourth, which would then
      // pass whatever its nodes are.
      qunsetenv("LIBGL_ALWAYS_SOFTWARE");
    }
    EXPECT_EQ(openGlDrawsInSoftware(dri), row.software)
        << row.nodes.size() << " nodes, LIBGL_ALWAYS_SOFTWARE=" << (row.alwaysSoftware ? row.alwaysSoftware : "unset");
  }
  if (saved.isNull()) {
    qunsetenv("LIBGL_ALWAYS_SOFTWARE");
  } else {
    qputenv("LIBGL_ALWAYS_SOFTWARE", saved);
  }
}

}  // namespace
}  // namespace ls
