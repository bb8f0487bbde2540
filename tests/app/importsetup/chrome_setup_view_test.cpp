// The set-up block's model over a fake checker, opener and clipboard, and its view offscreen.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "app/importsetup/chrome_setup_model.h"
#include "app/onboarding/beta_onboarding_model.h"
#include "app/onboarding/beta_onboarding_state_machine.h"
#include "core/defaults/user_defaults.h"
#include "tests/app/support/qml_view_fixture.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;

// Answers with one settable status, not a sequence. The lock lets a test change it while a check
// may be reading it on another thread.
class QueuedChecker final : public ChromeSetupStatusChecking {
 public:
  ChromeSetupStatus status() override {
    std::lock_guard lock(mutex_);
    return next;
  }
  void set(ChromeSetupStatus status) {
    std::lock_guard lock(mutex_);
    next = std::move(status);
  }

 private:
  std::mutex mutex_;
  // The answer for tests that set none; the two view tests below rely on it for their label.
  ChromeSetupStatus next = ChromeSetupStatus::bridgeNotInstalled();
};

// Holds each open until released, so a second press can come while one runs.
class GatedOpener final : public ChromeExtensionsOpening {
 public:
  ChromeExtensionsOpenAttempt openExtensionsPage() override {
    std::unique_lock lock(mutex_);
    // Counted before the wait, so a second call would show up even while the first is still held.
    ++calls;
    // The condition is tested under the lock before sleeping, so a release() that comes first is
    // not lost and the call goes straight through.
    released_.wait(lock, [this] { return open_; });
    // The outcome is a failed launch, the case in which the model must both name the browser and
    // put the address on the clipboard.
    return {ChromeExtensionsOpenAttempt::Outcome::launchFailed, "Chromium"};
  }
  // The gate stays open from here on; later opens are not held.
  void release() {
    std::lock_guard lock(mutex_);
    open_ = true;
    released_.notify_all();
  }
  int calls = 0;

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool open_ = false;
};

class RecordingPasteboard final : public ChromeSetupPasteboardWriting {
 public:
  void write(const std::string& text) override { writes.push_back(text); }
  std::vector<std::string> writes;
};

// Owns the fakes and a folder of its own for each test. The models share the fakes through shared
// pointers, so a test can steer them and read them back while its model is alive.
class ChromeSetupModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = stdfs::temp_directory_path() / ("ls-chrome-setup-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    stdfs::create_directories(folder);
    defaults = std::make_shared<UserDefaults>(folder / "defaults.json");
  }
  // The reset lets go of the last reference only because the models, which hold the defaults too,
  // are locals of the test and are gone by now.
  void TearDown() override {
    defaults.reset();  // its writer may still be writing the file into the folder
    stdfs::remove_all(folder);
  }

  // Builds a model on the fixture's fakes; leaving out the store gives one without a listing. Two
  // of the callbacks keep a pointer to the fixture, so the model must not outlive it.
  std::unique_ptr<ChromeSetupModel> make(bool toggle, std::optional<std::string> store = std::nullopt) {
    ChromeSetupModel::Dependencies d;
    d.checker = checker;
    d.showsSourceToggle = toggle;
    d.storeURL = std::move(store);
    d.extensionsOpener = opener;
    d.pasteboardWriter = pasteboard;
    d.defaults = defaults;
    d.openURL = [this](const std::string& url) { opened.push_back(url); };
    // Nothing exists at this path until a test creates it, which is how the missing-folder case
    // comes about.
    d.extensionDirectory = [this] { return (folder / "ChromeExtension").string(); };
    d.repairCommand = [] { return std::string("bash \"/x/Chrome 桥接安装.command\" install"); };
    return std::make_unique<ChromeSetupModel>(std::move(d));
  }
  // Waits for a running check to end and returns at once if there is none. The spy is connected
  // before the status is looked at, so a change cannot slip in between. A timeout ends only this
  // helper; the test that called it goes on.
  static void settle(ChromeSetupModel& model) {
    QSignalSpy spy(&model, &ChromeSetupModel::statusChanged);
    if (model.status().kind() == ChromeSetupStatus::Kind::checking) {
      ASSERT_TRUE(spy.wait(10000));
    }
  }

  stdfs::path folder;
  std::shared_ptr<UserDefaults> defaults;
  std::shared_ptr<QueuedChecker> checker = std::make_shared<QueuedChecker>();
  std::shared_ptr<GatedOpener> opener = std::make_shared<GatedOpener>();
  std::shared_ptr<RecordingPasteboard> pasteboard = std::make_shared<RecordingPasteboard>();
  std::vector<std::string> opened;
};

TEST_F(ChromeSetupModelTest, ButtonsAndToggleFollowTheStatus) {
  const std::string store = "https://chromewebstore.google.com/detail/abcdefghijklmnopabcdefghijklmnop";
  auto model = make(true, store);
  model->refresh();
  // The event loop has not run since refresh(), so the model is still checking whatever the
  // checker holds. In that state the switch, recheck and repair are all held back.
  EXPECT_EQ(model->statusLabel(), "检查中");
  EXPECT_FALSE(model->recheckEnabled());
  EXPECT_FALSE(model->showsRepairButton());
  EXPECT_FALSE(model->toggleEnabled());
  EXPECT_FALSE(model->sourceEnabled());
  settle(*model);

  // The last three columns are the install button, the repair button and whether the switch can be
  // used. The old unpacked extension is the one row with all three: it works, so the switch is
  // live, but a replacement is still offered.
  struct Case {
    ChromeSetupStatus status;
    const char* label;
    const char* color;
    bool install, repair, toggle;
  } cases[] = {
      {ChromeSetupStatus::bridgeNotInstalled(), "原生桥未注册", "danger", true, true, false},
      {ChromeSetupStatus::extensionNotConnected(), "扩展未连接", "danger", true, true, false},
      {ChromeSetupStatus::legacyUnpacked(), "旧版扩展", "warning", true, true, true},
      {ChromeSetupStatus::connected(), "已连接", "success", false, false, true},
      {ChromeSetupStatus::protocolMismatch("chrome_extension_bridge_failed: x"), "版本异常", "danger", true, true, false},
  };
  for (const auto& c : cases) {
    // The answer has to be in place before refresh(), which starts the check that reads it.
    checker->set(c.status);
    model->refresh();
    settle(*model);
    EXPECT_EQ(model->statusLabel(), QString::fromUtf8(c.label));
    EXPECT_EQ(model->statusColorToken(), c.color);
    EXPECT_EQ(model->showsInstallButton(), c.install) << c.label;
    EXPECT_EQ(model->showsRepairButton(), c.repair) << c.label;
    EXPECT_EQ(model->toggleEnabled(), c.toggle) << c.label;
    EXPECT_TRUE(model->recheckEnabled());
    // The mismatch row carries a raw diagnostic code; it must not turn up in the text shown to the
    // user.
    EXPECT_FALSE(model->explanation().contains("chrome_extension_bridge_failed"));
  }
  auto noStore = make(false);
  // showStatus() puts a status in directly, with no check and so no wait. Without a listing the
  // install button stays hidden even though the bridge is missing.
  noStore->showStatus(ChromeSetupStatus::bridgeNotInstalled());
  EXPECT_FALSE(noStore->showsInstallButton());
  // Without a store listing the unpacked extension is the one install there is: no "旧版".
  noStore->showStatus(ChromeSetupStatus::legacyUnpacked());
  EXPECT_EQ(noStore->statusLabel(), "已连接");
  EXPECT_EQ(noStore->statusColorToken(), "success");
  EXPECT_TRUE(noStore->toggleEnabled());
}

// The stored value starts as false, so a write that gets through while the extension is not
// connected would be seen.
TEST_F(ChromeSetupModelTest, TheSwitchIsStoredOnlyWhileTheExtensionAnswers) {
  defaults->set("importSourceChromeEnabled", false);
  auto model = make(true);
  model->showStatus(ChromeSetupStatus::extensionNotConnected());
  model->setSourceEnabled(true);
  // The fallback is the opposite of the expected value, here and in the later read. The result can
  // then only come from what is stored, not from a missing key.
  EXPECT_FALSE(defaults->boolValue("importSourceChromeEnabled", true));
  model->showStatus(ChromeSetupStatus::connected());
  EXPECT_FALSE(model->sourceEnabled());
  model->setSourceEnabled(true);
  EXPECT_TRUE(defaults->boolValue("importSourceChromeEnabled", false));
  EXPECT_TRUE(model->sourceEnabled());

  // With no stored choice the source counts as on while the extension is connected.
  defaults->remove("importSourceChromeEnabled");
  EXPECT_TRUE(model->sourceEnabled());
}

TEST_F(ChromeSetupModelTest, CopiesAndOpensWithTheirMessages) {
  auto model = make(false, "https://chromewebstore.google.com/detail/abcdefghijklmnopabcdefghijklmnop");
  model->showStatus(ChromeSetupStatus::bridgeNotInstalled());
  model->copyRepairCommand();
  EXPECT_EQ(pasteboard->writes.back(), "bash \"/x/Chrome 桥接安装.command\" install");
  EXPECT_TRUE(model->actionMessage().startsWith("已复制修复命令。"));

  model->openStore();
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_TRUE(model->actionMessage().startsWith("已打开栖铃 Bridge 商店页。"));

  pasteboard->writes.clear();
  model->copyExtensionDirectory();
  // The folder does not exist yet; next a plain file takes its name. Both are refused with the
  // same message and neither may reach the clipboard.
  EXPECT_TRUE(model->actionMessage().startsWith("找不到开发者模式兜底目录。"));
  std::ofstream(folder / "ChromeExtension") << "a file, not a folder";
  model->copyExtensionDirectory();
  EXPECT_TRUE(model->actionMessage().startsWith("找不到开发者模式兜底目录。"));
  EXPECT_TRUE(pasteboard->writes.empty());
  // The file has to go first, since a folder cannot be created under a name that a file holds.
  stdfs::remove(folder / "ChromeExtension");
  stdfs::create_directory(folder / "ChromeExtension");
  model->copyExtensionDirectory();
  EXPECT_EQ(pasteboard->writes, std::vector<std::string>{(folder / "ChromeExtension").string()});
  EXPECT_TRUE(model->actionMessage().startsWith("已复制开发者模式兜底目录。"));

  pasteboard->writes.clear();
  model->openChromeExtensions();
  // The opener is held at its gate, so the state in between can be looked at without a race.
  EXPECT_TRUE(model->isOpeningExtensions());
  EXPECT_EQ(model->openButtonTitle(), "正在打开…");
  EXPECT_EQ(model->actionMessage(), "正在打开…");
  model->openChromeExtensions();  // ignored while the first runs
  // Connected only after the opening has begun, so the signal it waits for is the one that marks
  // the end. The gate is released after that, or the signal could come too early to be seen.
  QSignalSpy done(model.get(), &ChromeSetupModel::openingChanged);
  opener->release();
  ASSERT_TRUE(done.wait(10000));
  EXPECT_EQ(opener->calls, 1);
  EXPECT_FALSE(model->isOpeningExtensions());
  EXPECT_EQ(pasteboard->writes, std::vector<std::string>{"chrome://extensions/"});
  EXPECT_TRUE(model->actionMessage().startsWith("无法启动 Chromium。"));

  // A new check wipes the message of the last action, so an old failure does not stand beside a
  // fresh status.
  checker->set(ChromeSetupStatus::connected());
  model->refresh();
  EXPECT_TRUE(model->actionMessage().isEmpty());
  // Lets the check finish before the model goes away at the end of the test.
  settle(*model);
}

TEST_F(ChromeSetupModelTest, ViewShowsTheStatusAndDrivesTheModel) {
  auto model = make(true);
  test::QmlViewFixture view(QStringLiteral("ImportSetup"));
  ASSERT_TRUE(view.load("ChromeSetupView", {{"setup", QVariant::fromValue<QObject*>(model.get())}}, {480, 360}));
  // The test does not call refresh() itself; this waits only if the model is still checking once
  // the view has loaded.
  settle(*model);
  QCoreApplication::processEvents();
  EXPECT_EQ(view.text("chromeStatusLabel"), "原生桥未注册");
  auto* repair = view.find("chromeRepairButton");
  ASSERT_TRUE(repair);
  EXPECT_TRUE(repair->isVisible());
  // This model has no store listing, so the install button is hidden. The switch is there but
  // cannot be used while the bridge is unregistered.
  EXPECT_FALSE(view.find("chromeInstallButton")->isVisible());
  EXPECT_FALSE(view.find("chromeSourceToggle")->property("enabled").toBool());
  // Raises the button's signal by name, so the test depends on no mouse position or layout.
  QMetaObject::invokeMethod(repair, "clicked");
  QCoreApplication::processEvents();
  EXPECT_EQ(pasteboard->writes.size(), 1u);
  EXPECT_TRUE(view.find("chromeActionMessage")->isVisible());
}

TEST_F(ChromeSetupModelTest, OnboardingBrowserPageShowsTheBlockOnlyOnItsStep) {
  // The models are declared before the view and its root item, so they are destroyed after the
  // items bound to them.
  auto model = make(false);
  BetaOnboardingStateMachine machine(nullptr);
  // The sample task finishes at once with nothing seeded, as this test only moves between pages.
  BetaOnboardingModel onboarding(&machine, QStringLiteral("v"), false,
                                 []() -> QCoro::Task<BetaSampleSeedResult> { co_return BetaSampleSeedResult::seeded(0, 0); });
  test::QmlViewFixture view;
  auto root = view.create<QQuickItem>(
      test::QmlViewFixture::viewUrl(QStringLiteral("Onboarding"), QStringLiteral("BetaOnboardingView")),
      {{"model", QVariant::fromValue<QObject*>(&onboarding)}, {"chromeSetup", QVariant::fromValue<QObject*>(model.get())}});
  ASSERT_TRUE(root);
  // Only the page shown is built, the block with it.
  const auto block = [&] { return test::findItem(root.get(), QStringLiteral("onboardingChromeSetup")); };
  EXPECT_FALSE(block());
  machine.setStep(BetaOnboardingStep::chromeSetup);
  QCoreApplication::processEvents();
  auto* loader = block();
  ASSERT_TRUE(loader);
  // Finding the loader is not enough: its item is set only once the block inside has really been
  // built.
  EXPECT_TRUE(loader->property("item").value<QObject*>());
  // No store listing: the preview shows what the user will see here, the extension page.
  auto* caption = root->findChild<QQuickItem*>("onboardingPreviewCaption");
  ASSERT_TRUE(caption);
  const QString shown = caption->property("text").toString();
  EXPECT_FALSE(shown.contains("添加扩展")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("加载已解压的扩展程序")) << shown.toStdString();
  settle(*model);
  EXPECT_EQ(model->statusLabel(), "原生桥未注册");
  machine.setStep(BetaOnboardingStep::askAiIntro);
  // Items dropped with deleteLater() stay until their DeferredDelete event is handled, which a
  // plain processEvents() outside a running loop does not do. Without this line the old block
  // could still be found.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(block());
}

}  // namespace
}  // namespace ls
