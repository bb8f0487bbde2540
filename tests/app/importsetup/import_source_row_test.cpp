// The capture-source rows over a fake permission check, and the row's view offscreen.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <deque>

#include <QCoreApplication>
#include <QSignalSpy>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "app/importsetup/import_source_row_model.h"
#include "core/defaults/user_defaults.h"
#include "tests/app/support/qml_view_fixture.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;
using Status = ImportSourcePermissionStatus;

// Answers each check, in order, with the next answer let through, and counts them.
class GatedChecker final : public ImportSourcePermissionChecking {
 public:
  // Blocks the caller until the test lets an answer through, which keeps a check pending for as
  // long as a case needs. The call is counted before the wait, so unfinished checks are included.
  Status status(ImportSourcePermissionKind) override {
    std::unique_lock lock(mutex_);
    ++calls;
    changed_.notify_all();
    // Waits on the queue and not on the signal alone, so an answer passed before the check began
    // is still found.
    changed_.wait(lock, [this] { return !answers_.empty(); });
    const Status answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  // Answers queue up, so a test may pass several in advance; each check takes one.
  void pass(Status next) {
    std::lock_guard lock(mutex_);
    answers_.push_back(next);
    changed_.notify_all();
  }
  int callCount() {
    std::lock_guard lock(mutex_);
    return calls;
  }
  int calls = 0;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Status> answers_;
};

// Reports one fixed connection state, so the default checker can be tested without a browser.
class FixedConnection final : public ChromeExtensionConnectionChecking {
 public:
  explicit FixedConnection(ChromeExtensionConnectionStatus status) : status_(std::move(status)) {}
  ChromeExtensionConnectionStatus status() override { return status_; }
  ChromeExtensionConnectionStatus status_;
};

class ImportSourceRowTest : public ::testing::Test {
 protected:
  // The process id and the test's name keep the folders apart when tests run at the same time.
  void SetUp() override {
    folder = stdfs::temp_directory_path() / ("ls-source-row-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    stdfs::create_directories(folder);
    defaults = std::make_shared<UserDefaults>(folder / "defaults.json");
  }
  void TearDown() override {
    defaults.reset();  // its writer may still be writing the file into the folder
    stdfs::remove_all(folder);
  }
  static void waitFor(ImportSourceRowModel& row, Status status) {
    // Returns at once if the status is already there. Other statuses on the way are passed over,
    // and each further change has ten seconds to arrive.
    QSignalSpy spy(&row, &ImportSourceRowModel::statusChanged);
    while (row.status() != status) ASSERT_TRUE(spy.wait(10000));
  }
  stdfs::path folder;
  std::shared_ptr<UserDefaults> defaults;
  std::shared_ptr<GatedChecker> checker = std::make_shared<GatedChecker>();
};

// The storage keys are pinned because the switches are saved under them: a changed key would no
// longer find the user's stored choice.
TEST_F(ImportSourceRowTest, CatalogAndDefaultChecker) {
  const auto& sources = ImportSourceCatalog::sources();
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0].storageKey, "importSourceChromeEnabled");
  EXPECT_EQ(sources[1].storageKey, "weChatWindowImportEnabled");
  EXPECT_EQ(sources[1].displayName, "微信窗口");
  using C = ChromeExtensionConnectionStatus;
  // A legacy unpacked extension counts as connected. Accessibility is denied in all three rows, so
  // that answer does not depend on the extension.
  for (auto [connection, expected] : {std::pair{C::connected(), Status::authorized}, {C::legacyUnpacked(), Status::authorized},
                                      {C::disconnected("chrome_extension_bridge_failed: x"), Status::denied}}) {
    DefaultImportSourcePermissionChecker checker(std::make_shared<FixedConnection>(connection));
    EXPECT_EQ(checker.status(ImportSourcePermissionKind::chromeExtensionBridge), expected);
    EXPECT_EQ(checker.status(ImportSourcePermissionKind::accessibility), Status::denied);
  }
}

TEST_F(ImportSourceRowTest, BrowserRowChecksOnceMoreForRequestsDuringACheck) {
  // Stored before the row is built, so the row has to read it and cannot just show its default.
  defaults->set("importSourceChromeEnabled", false);
  ImportSourceRowModel row(*ImportSourceCatalog::source("chrome"), checker, defaults);
  row.appear();
  EXPECT_EQ(row.statusText(), "连接中");
  EXPECT_FALSE(row.buttonEnabled());
  row.pressButton();             // ignored while checking
  row.applicationBecameActive();  // both of these ask for one more check
  row.applicationBecameActive();
  // One answer for the check under way and one for the follow-up. The two activations collapse
  // into a single further check, which is why the count ends at 2 and not 3.
  checker->pass(Status::denied);
  checker->pass(Status::authorized);
  // The first answer is denied, so reaching authorized proves that the second check ran.
  waitFor(row, Status::authorized);
  EXPECT_EQ(checker->callCount(), 2);
  EXPECT_EQ(row.statusText(), "已连接");
  EXPECT_FALSE(row.showsButton());
  EXPECT_FALSE(row.enabled());  // the stored switch, off
  row.setEnabled(true);
  // The fallback is false, so true can only be what the switch has just written.
  EXPECT_TRUE(defaults->boolValue("importSourceChromeEnabled", false));
}

TEST_F(ImportSourceRowTest, TheApplicationBecomingActiveChecksAgainWhileTheRowIsShown) {
  ImportSourceRowModel row(*ImportSourceCatalog::source("chrome"), checker, defaults);
  emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);  // not on screen: nothing
  row.appear();
  checker->pass(Status::denied);
  waitFor(row, Status::denied);
  // Leaving and coming back is what asks for a new check. The text returns to 连接中 straight away,
  // before an answer exists.
  emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
  emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_EQ(row.statusText(), "连接中");
  checker->pass(Status::authorized);
  waitFor(row, Status::authorized);
  // Two checks, one from appear and one from the return. The activation sent before the row was
  // shown would have made it three.
  EXPECT_EQ(checker->callCount(), 2);
}

TEST_F(ImportSourceRowTest, AnswerAfterLeavingTheScreenIsDropped) {
  ImportSourceRowModel row(*ImportSourceCatalog::source("chrome"), checker, defaults);
  row.appear();
  // The check started by appear is still blocked in the checker at this point, so its answer can
  // only arrive after the row has gone.
  row.disappear();
  QSignalSpy spy(&row, &ImportSourceRowModel::statusChanged);
  // Passed although it will be dropped: without it the pending check would stay blocked in the
  // checker.
  checker->pass(Status::authorized);
  EXPECT_FALSE(spy.wait(300));  // nothing may arrive; the wait only bounds the test
  EXPECT_EQ(row.status(), Status::notDetermined);
}

TEST_F(ImportSourceRowTest, WeChatWindowRowSaysItIsNotAvailable) {
  // The extension is reported as connected, so the denial below comes from the kind of source and
  // not from a missing connection.
  auto real = std::make_shared<DefaultImportSourcePermissionChecker>(
      std::make_shared<FixedConnection>(ChromeExtensionConnectionStatus::connected()));
  ImportSourceRowModel row(*ImportSourceCatalog::source("wechat"), real, defaults);
  test::QmlViewFixture view(QStringLiteral("ImportSetup"));
  // The test does not call appear itself: showing the view has to start the check.
  ASSERT_TRUE(view.load("ImportSourceRow", {{"source", QVariant::fromValue<QObject*>(&row)}}, {480, 200}));
  waitFor(row, Status::denied);
  QCoreApplication::processEvents();
  EXPECT_EQ(view.text("importSourceStatus"), "不可用");
  EXPECT_FALSE(view.find("importSourceButton")->isVisible());
  EXPECT_TRUE(view.find("importSourceHint")->isVisible());
  // The switch shows off because the source cannot be used, but that must not be saved. The next
  // line reads the key with true as its fallback, which would give false if the view had stored
  // it.
  EXPECT_FALSE(view.find("importSourceSwitch")->property("checked").toBool());
  EXPECT_TRUE(defaults->boolValue("weChatWindowImportEnabled", true));
}

}  // namespace
}  // namespace ls
