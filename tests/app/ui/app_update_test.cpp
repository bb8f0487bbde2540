// The update configuration check, the reminder rule and the update controller over a fake updater.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include "app/ui/app_update_controller.h"
#include "app/ui/app_update_rules.h"
#include "app/ui/app_updater.h"

namespace ls {
namespace {

// Checks the rules and the controller behind in-app updates. The first tests call the static rules
// directly: which feed and key count as configured, when an update may be shown, what each status
// says. The controller tests build an AppUpdateController over a FakeUpdater that counts checks,
// with the shared FakeUpdaterState keeping the delegate and the can-check callback. A test then
// plays the updater's part by calling that delegate, and reads the outcome from the controller's
// status and the counters. make() has to come first, because its factory is what fills in
// state.delegate.
const std::string kKey32 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";  // 32 bytes

TEST(AppUpdateConfiguration, FeedAndKeyTable) {
  // An empty optional stands for a setting that is absent, which is a different input from a
  // malformed text.
  struct Row {
    std::optional<std::string> feed;
    std::optional<std::string> key;
    bool valid;
  };
  // All three keys are 44 characters long, so only the padding tells them apart: eleven groups of
  // four give 33 bytes, less one for each "=". That makes 31 here, 32 for kKey32 and 33 for key33,
  // and a check on the length of the text alone would accept all of them.
  const std::string key31 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg==";
  const std::string key33 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8g";
  // Plain http passes only in the rows for the local machine, and the scheme is compared without
  // regard to case. The key rows keep a good feed, so that a refusal there can come only from the
  // key.
  const Row rows[] = {
      {"https://updates.example.com/appcast.xml", kKey32, true},
      {"HTTPS://updates.example.com/appcast.xml", kKey32, true},
      {"http://localhost:8080/appcast.xml", kKey32, true},
      {"http://127.0.0.1/appcast.xml", kKey32, true},
      {"http://updates.example.com/appcast.xml", kKey32, false},
      {"ftp://updates.example.com/appcast.xml", kKey32, false},
      {"not a url", kKey32, false},
      {std::nullopt, kKey32, false},
      {"https://updates.example.com/appcast.xml", std::nullopt, false},
      {"https://updates.example.com/appcast.xml", key31, false},
      {"https://updates.example.com/appcast.xml", key33, false},
      {"https://updates.example.com/appcast.xml", "AAEC AwQF", false},
      {"https://updates.example.com/appcast.xml", "***", false},
  };
  for (const Row& row : rows) {
    std::optional<std::string_view> feed, key;
    // The views point into the strings held by `rows`, which live until the test ends.
    if (row.feed) feed = *row.feed;
    if (row.key) key = *row.key;
    EXPECT_EQ(AppUpdateConfiguration::isValid(feed, key), row.valid) << row.feed.value_or("(none)") << " "
                                                                       << row.key.value_or("(none)");
  }
}

TEST(AppUpdateConfiguration, InfoDictionaryValuesMustBeTexts) {
  PlistDictionary info{{"SUFeedURL", PlistValue{std::string("https://updates.example.com/a.xml")}},
                       {"SUPublicEDKey", PlistValue{kKey32}}};
  EXPECT_TRUE(AppUpdateConfiguration::isValid(&info));
  // An integer under the right name is refused: the entry must be a text, not merely present.
  info["SUPublicEDKey"] = PlistValue{std::int64_t{32}};
  EXPECT_FALSE(AppUpdateConfiguration::isValid(&info));
  EXPECT_FALSE(AppUpdateConfiguration::isValid(nullptr));
}

TEST(AppUpdateReminderPolicy, UserChecksAlwaysShowScheduledOnesWaitForAnIdleFrontmostApp) {
  using D = AppUpdateReminderDecision;
  // Read with the test's name, the second argument marks a check the user asked for, which wins
  // over the other two. For a scheduled one the first argument (busy) must be false and the third
  // (frontmost) true; the last two rows each break one of these conditions.
  EXPECT_EQ(AppUpdateReminderPolicy::decision(true, true, false), D::showWithUpdater);
  EXPECT_EQ(AppUpdateReminderPolicy::decision(false, false, true), D::showWithUpdater);
  EXPECT_EQ(AppUpdateReminderPolicy::decision(false, false, false), D::deferUntilIdle);
  EXPECT_EQ(AppUpdateReminderPolicy::decision(true, false, true), D::deferUntilIdle);
}

TEST(AppUpdateJourneyStatus, MessagesCarryTheVersion) {
  EXPECT_EQ(AppUpdateJourneyStatus::updateAvailable("2.1").message(), "发现新版本 2.1，可立即下载。");
  EXPECT_EQ(AppUpdateJourneyStatus::downloading("2.1").message(), "正在下载版本 2.1…");
  EXPECT_EQ(AppUpdateJourneyStatus::readyToInstall("2.1").message(), "版本 2.1 已下载完成，等待安装。");
  EXPECT_EQ(AppUpdateJourneyStatus::installing("2.1").message(), "正在安装版本 2.1，完成后将重新启动。");
  EXPECT_EQ(AppUpdateJourneyStatus::failed().message(), "暂时没能检查到更新，不影响继续使用。请稍后再试。");
  // The version takes part in equality, so the comparisons with installing("3.0") and
  // updateAvailable("4.0") further down check the version as well as the step.
  EXPECT_NE(AppUpdateJourneyStatus::downloading("2.1"), AppUpdateJourneyStatus::downloading("2.2"));
}

// Kept apart from FakeUpdater because the factory gives that object away in a unique_ptr. The
// fixture owns this state, so a test can set it before the updater exists and read it after the
// updater is gone.
struct FakeUpdaterState {
  bool failStart = false;
  bool canCheck = true;
  bool automatic = true;
  int backgroundChecks = 0;
  int userChecks = 0;
  std::function<void(bool)> report;
  // Null until the factory has run, and valid only as long as the controller it belongs to.
  AppUpdaterDelegate* delegate = nullptr;
};

class FakeUpdater : public AppUpdater {
 public:
  explicit FakeUpdater(FakeUpdaterState& state) : state_(state) {}
  void startUpdater() override {
    if (state_.failStart) throw AppUpdaterStartError("refused");
  }
  bool canCheckForUpdates() const override { return state_.canCheck; }
  bool automaticallyChecksForUpdates() const override { return state_.automatic; }
  // Reports the current value within the call, then keeps the callback so that a test can send
  // later values itself.
  void observeCanCheckForUpdates(std::function<void(bool)> report) override {
    state_.report = report;
    report(state_.canCheck);
  }
  void checkForUpdatesInBackground() override { ++state_.backgroundChecks; }
  void checkForUpdates() override { ++state_.userChecks; }

 private:
  FakeUpdaterState& state_;
};

class UpdateControllerTest : public ::testing::Test {
 protected:
  // `info` goes in by address and `active` is read through the lambda, so a test edits `info`
  // before this call but can flip `active` afterwards. Both lambdas hold the fixture, so the
  // controller must not outlive it; the tests keep it in a local.
  std::unique_ptr<AppUpdateController> make() {
    return std::make_unique<AppUpdateController>(&info, [this](AppUpdaterDelegate& delegate) {
      state.delegate = &delegate;
      return std::make_unique<FakeUpdater>(state);
    }, [this] { return active; });
  }
  PlistDictionary info{{"SUFeedURL", PlistValue{std::string("https://updates.example.com/a.xml")}},
                       {"SUPublicEDKey", PlistValue{kKey32}}};
  FakeUpdaterState state;
  bool active = true;
};

TEST_F(UpdateControllerTest, StartsCheckingAtOnceWithAutomaticChecks) {
  auto controller = make();
  EXPECT_TRUE(controller->isAvailable());
  EXPECT_TRUE(controller->canCheckForUpdates());
  EXPECT_EQ(controller->journeyStatus(), AppUpdateJourneyStatus::checking());
  EXPECT_EQ(state.backgroundChecks, 1);
}

TEST_F(UpdateControllerTest, WithoutConfigurationOrWithAFailedStartItStaysUnavailable) {
  info.erase("SUFeedURL");
  auto unconfigured = make();
  EXPECT_FALSE(unconfigured->isAvailable());
  EXPECT_EQ(unconfigured->journeyStatus(), AppUpdateJourneyStatus::unavailable());
  // A request to an unavailable controller must stop there and not reach the updater.
  unconfigured->checkForUpdates();
  EXPECT_EQ(state.userChecks, 0);

  info["SUFeedURL"] = PlistValue{std::string("https://updates.example.com/a.xml")};
  // The configuration is complete again, so what makes this one unavailable is the exception from
  // startUpdater(). The controller catches it: make() returns normally and no updater is kept.
  state.failStart = true;
  auto failed = make();
  EXPECT_FALSE(failed->isAvailable());
  EXPECT_FALSE(failed->hasUpdater());
  EXPECT_EQ(failed->statusMessage(), QString::fromUtf8("这个版本不能在应用内更新，请通过系统的软件包管理器更新。"));
}

TEST_F(UpdateControllerTest, TheLinuxUpdaterSaysUpdatesAreUnavailable) {
  // Uses the factory of the Linux updater in place of the fake. `info` is valid, so the answer
  // comes from the updater and not from a missing setting.
  AppUpdateController controller(&info, LinuxAppUpdater::factory(), [] { return true; });
  EXPECT_FALSE(controller.isAvailable());
  EXPECT_FALSE(controller.canCheckForUpdates());
  EXPECT_EQ(controller.journeyStatus(), AppUpdateJourneyStatus::unavailable());
}

TEST_F(UpdateControllerTest, UserCheckGoesThroughTheStandardInterface) {
  // With automatic checks off the controller rests at ready, where otherwise it would already be
  // checking.
  state.automatic = false;
  auto controller = make();
  EXPECT_EQ(controller->journeyStatus(), AppUpdateJourneyStatus::ready());
  controller->checkForUpdates();
  EXPECT_EQ(state.userChecks, 1);
  // The fake still answers that a check is possible, so this false is the controller's own while
  // its check runs.
  EXPECT_FALSE(controller->canCheckForUpdates());
  EXPECT_EQ(controller->journeyStatus(), AppUpdateJourneyStatus::checking());
}

TEST_F(UpdateControllerTest, ScheduledUpdateWaitsWhileReadingAndComesBackAfterwards) {
  auto controller = make();
  controller->setReading(true);
  // False declines to have the updater show the update now; the next call, with false as its first
  // argument, makes the controller remember it as pending.
  EXPECT_FALSE(state.delegate->standardUserDriverShouldHandleShowingScheduledUpdate({"2.0"}, false));
  state.delegate->standardUserDriverWillHandleShowingUpdate(false, {"2.0"});
  EXPECT_TRUE(controller->pendingScheduledUpdate());
  // Construction has already caused one background check, so the test compares with the count at
  // this point.
  const int before = state.backgroundChecks;
  controller->setReading(false);
  EXPECT_FALSE(controller->pendingScheduledUpdate());
  EXPECT_EQ(state.backgroundChecks, before + 1);
}

TEST_F(UpdateControllerTest, AnInactiveAppDefersUntilItBecomesActive) {
  auto controller = make();
  active = false;
  EXPECT_FALSE(state.delegate->standardUserDriverShouldHandleShowingScheduledUpdate({"2.0"}, false));
  state.delegate->standardUserDriverWillHandleShowingUpdate(false, {"2.0"});
  const int before = state.backgroundChecks;
  controller->applicationDidBecomeActive();
  // Being told of the activation is not enough: the controller asks the `active` callback again,
  // and it still says no.
  EXPECT_EQ(state.backgroundChecks, before);
  active = true;
  controller->applicationDidBecomeActive();
  EXPECT_EQ(state.backgroundChecks, before + 1);
}

TEST_F(UpdateControllerTest, JourneyFollowsTheCallbacks) {
  auto controller = make();
  AppUpdaterDelegate& d = *state.delegate;
  // Attached after construction, so the change to checking made there is not counted.
  QSignalSpy changed(controller.get(), &AppUpdateController::journeyStatusChanged);
  d.willDownloadUpdate({"3.0"});
  d.willDownloadUpdate({"3.0"});
  EXPECT_EQ(changed.count(), 1);  // the same status twice notifies once
  d.didDownloadUpdate({"3.0"});
  // This callback carries no version; the "3.0" expected next is remembered from the download
  // callbacks.
  d.updaterWillRelaunchApplication();
  EXPECT_EQ(controller->journeyStatus(), AppUpdateJourneyStatus::installing("3.0"));

  // The same "no update" result comes through two callbacks, and the second must not turn up to
  // date into a failure.
  d.updaterDidNotFindUpdate({AppUpdaterError::frameworkDomain, AppUpdaterError::noUpdateFound, ""});
  d.didAbortWithError({AppUpdaterError::frameworkDomain, AppUpdaterError::noUpdateFound, ""});
  EXPECT_EQ(controller->journeyStatus(), AppUpdateJourneyStatus::upToDate());
  // The user's own cancellation leaves the status as it was.
  d.didAbortWithError({AppUpdaterError::frameworkDomain, AppUpdaterError::installationCanceledByUser, ""});
  EXPECT_EQ(controller->journeyStatus(), AppUpdateJourneyStatus::upToDate());
  // The same code under another domain is a real failure, so the code counts only together with
  // its domain.
  d.didAbortWithError({"other.domain", AppUpdaterError::noUpdateFound, ""});
  EXPECT_EQ(controller->journeyStatus(), AppUpdateJourneyStatus::failed());
}

TEST_F(UpdateControllerTest, AFinishedCycleWithAnErrorFailsOnlyAWaitingCheck) {
  auto controller = make();
  ASSERT_EQ(controller->journeyStatus(), AppUpdateJourneyStatus::checking());
  state.delegate->didFinishUpdateCycle(AppUpdateCheckKind::updatesInBackground, AppUpdaterError{"x", 1, ""});
  EXPECT_EQ(controller->journeyStatus(), AppUpdateJourneyStatus::failed());
  // A found update ends the waiting, so the error that closes the next cycle must not hide it: the
  // status stays at 4.0.
  state.delegate->didFindValidUpdate({"4.0"});
  state.delegate->didFinishUpdateCycle(AppUpdateCheckKind::updates, AppUpdaterError{"x", 1, ""});
  EXPECT_EQ(controller->journeyStatus(), AppUpdateJourneyStatus::updateAvailable("4.0"));
}

TEST_F(UpdateControllerTest, CanCheckReportsArriveAsTasksAndAreDroppedOnceTheControllerIsGone) {
  auto controller = make();
  state.canCheck = false;
  state.report(false);
  EXPECT_TRUE(controller->canCheckForUpdates());  // not yet: the report is queued
  QCoreApplication::processEvents();
  EXPECT_FALSE(controller->canCheckForUpdates());
  auto report = state.report;
  controller.reset();
  // Calls the callback after its controller is destroyed, so it must not rely on the controller
  // still being there.
  report(true);
  QCoreApplication::processEvents();  // nothing to reach, nothing crashes
}

}  // namespace
}  // namespace ls
