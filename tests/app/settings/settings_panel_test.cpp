// The settings form's own sections through its model, and the window and form loaded offscreen.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QColor>
#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/settings/ai_provider_section.h"
#include "app/settings/data_removal_section.h"
#include "app/settings/obsidian_folder_section.h"
#include "app/settings/reading_settings_preset.h"
#include "app/settings/rss_section.h"
#include "app/settings/settings_panel_model.h"
#include "app/settings/wechat_group_section.h"
#include "app/ui/ls_panel_mutex.h"
#include "tests/app/settings/fake_data_removal.h"
#include "tests/app/settings/settings_test_support.h"
#include "tests/app/support/qml_view_fixture.h"
#include "tests/app/support/run_task.h"

namespace ls {
namespace {

using settings_test::FakeDataRemoval;
using settings_test::SettingsFixture;

class SettingsPanelTest : public ::testing::Test {
 protected:
  std::unique_ptr<SettingsPanelModel> make(bool founder = false, std::function<ClaudeConfigValues()> storedKeys = {}) {
    SettingsPanelModel::Dependencies d;
    d.settings = f.settings;
    d.defaults = f.defaults;
    d.featureGate = [founder](FeatureGate gate) { return FeatureGates::isVisible(gate, founder); };
    d.versionText = "版本 1.0 · 构建 7 (git abc1234) · 开发版";
    d.panelMutex = &mutex;
    d.applyAppearance = [this](AppAppearance appearance) { applied.push_back(appearance); };
    d.postNotification = [this](const QString& name) { posted.push_back(name); };
    ObsidianFolderSection::Dependencies obsidian;
    obsidian.settings = f.settings;
    WeChatGroupSection::Dependencies weChat;
    weChat.settings = f.settings;
    weChat.founderFeaturesEnabled = founder;
    RssSection::Dependencies rss;
    rss.settings = f.settings;
    AiProviderSection::Dependencies ai;
    ai.loadStored = std::move(storedKeys);
    return std::make_unique<SettingsPanelModel>(
        std::move(d), new ObsidianFolderSection(std::move(obsidian)), new WeChatGroupSection(std::move(weChat)),
        new RssSection(std::move(rss)), new AiProviderSection(std::move(ai)), new DataRemovalSection(&removal));
  }

  SettingsFixture f;
  LSPanelMutex mutex;
  FakeDataRemoval removal;
  std::vector<AppAppearance> applied;
  std::vector<QString> posted;
};

TEST_F(SettingsPanelTest, AppearanceIsStoredByItsLabelAndApplied) {
  auto model = make();
  EXPECT_EQ(model->appearance(), "跟随系统");
  EXPECT_EQ(model->appearanceOptions(), (QStringList{"浅色", "深色", "跟随系统"}));
  model->setAppearance(QStringLiteral("深色"));
  EXPECT_EQ(f.defaults->string("appAppearance"), "深色");
  model->setAppearance(QStringLiteral("奇怪"));
  EXPECT_EQ(applied, (std::vector<AppAppearance>{AppAppearance::dark, AppAppearance::system}));
}

TEST_F(SettingsPanelTest, SlidersRewriteTheRowAndKeepThePresetNamed) {
  auto model = make();
  model->choosePreset(QStringLiteral("宽松"));
  EXPECT_EQ(ReadingSettings::load(*f.settings), (ReadingSettings{20, 2.05, 1.6, 860, "warm"}));
  model->setFontSize(18.6);
  EXPECT_EQ(SettingsPanelModel::formatValue(model->fontSize(), 0), "19");
  EXPECT_EQ(ReadingSettings::load(*f.settings).cssVars().substr(0, 25), "--reader-font-size: 18px;");
  EXPECT_EQ(model->preset(), "宽松");
  // Choosing the preset already named changes nothing; another one and back restores it.
  model->choosePreset(QStringLiteral("宽松"));
  EXPECT_EQ(model->fontSize(), 18.6);
  model->choosePreset(QStringLiteral("默认"));
  model->choosePreset(QStringLiteral("宽松"));
  EXPECT_EQ(model->fontSize(), 20);
  EXPECT_EQ(SettingsPanelModel::formatValue(1.6, 2), "1.60");
}

TEST_F(SettingsPanelTest, FocusTimerUpdatesAndOnboardingReset) {
  auto model = make(true);
  EXPECT_FALSE(model->focusPomodoroEnabled());
  EXPECT_EQ(model->focusPomodoroDurationMinutes(), 25);
  model->setFocusPomodoroEnabled(true);
  model->setFocusPomodoroDurationMinutes(50);
  EXPECT_TRUE(f.defaults->boolValue("focusPomodoroEnabled"));
  EXPECT_EQ(f.defaults->integer("focusPomodoroDurationMinutes"), 50);

  EXPECT_FALSE(model->canCheckForUpdates());
  EXPECT_EQ(model->updateStatusText(), "这个版本不能在应用内更新，请通过系统的软件包管理器更新。");

  f.defaults->set("ls.beta.onboarding.status", "completed");
  model->resetOnboarding(false);
  EXPECT_FALSE(f.defaults->contains("ls.beta.onboarding.status"));
  EXPECT_TRUE(posted.empty());
  f.defaults->set("ls.beta.onboarding.status", "completed");
  model->resetOnboarding(true);
  EXPECT_FALSE(f.defaults->contains("ls.beta.onboarding.status"));
  EXPECT_EQ(posted, (std::vector<QString>{"ls.beta.reopenOnboarding"}));
}

TEST_F(SettingsPanelTest, SectionsFollowTheirGates) {
  auto plain = make(false);
  EXPECT_FALSE(plain->showFocusSection());
  EXPECT_FALSE(plain->showWeChatSection());
  EXPECT_FALSE(plain->showRssSection());
  EXPECT_TRUE(plain->showUpdatesSection());
  EXPECT_TRUE(plain->showDataRemovalSection());
  auto founder = make(true);
  EXPECT_TRUE(founder->showFocusSection());
  EXPECT_TRUE(founder->showWeChatSection());
  EXPECT_TRUE(founder->showAiSections());
}

TEST_F(SettingsPanelTest, TheWindowTakesPartInTheOnePanelRuleAndEscStopsUnderTheLock) {
  auto model = make();
  int otherClosed = 0;
  mutex.requestOpen(LSPanelIdentity::highlightLibrary, [&] { ++otherClosed; });
  int settingsClosed = 0;
  QObject::connect(model.get(), &SettingsPanelModel::closeRequested, [&] { ++settingsClosed; });
  model->windowShown();
  EXPECT_EQ(otherClosed, 1);
  EXPECT_EQ(mutex.active(), LSPanelIdentity::settings);
  mutex.requestOpen(LSPanelIdentity::globalSearch, [] {});
  EXPECT_EQ(settingsClosed, 1);
  model->windowHidden();
  EXPECT_EQ(mutex.active(), LSPanelIdentity::globalSearch);

  EXPECT_TRUE(model->escapeCloses());
  model->dataRemoval()->purge();
  EXPECT_FALSE(model->escapeCloses());
}

// The settings window is a window of its own: the fixture's stays empty.
class SettingsViewsTest : public SettingsPanelTest, public test::QmlViewFixture {
 protected:
  QObject* create(const char* type, SettingsPanelModel* model) {
    return QmlViewFixture::create(viewUrl(QStringLiteral("Settings"), QString::fromUtf8(type)),
                                  {{QStringLiteral("settings"), QVariant::fromValue<QObject*>(model)}})
        .release();
  }
  static bool shown(QObject* root, const char* name) {
    auto* item = root->findChild<QQuickItem*>(name);
    return item && item->isVisible();
  }
};

TEST_F(SettingsViewsTest, TheWindowIsTitledLoadsAndClosesOnEsc) {
  f.settings->set("obsidianExportDir", (f.db.dir / "vault").string());
  auto model = make(true);
  std::unique_ptr<QObject> object(create("SettingsWindow", model.get()));
  auto* window = qobject_cast<QQuickWindow*>(object.get());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->title(), "栖铃 设置");
  // Wide and tall enough for the folder dialog of its own (600 by 400), and it can be enlarged.
  EXPECT_EQ(window->size(), QSize(660, 600));
  EXPECT_EQ(window->minimumSize(), QSize(520, 480));
  EXPECT_GT(window->maximumWidth(), 2000);
  EXPECT_GT(window->maximumHeight(), 2000);
  window->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(model->obsidian()->displayState(), "chosen");
  EXPECT_EQ(mutex.active(), LSPanelIdentity::settings);
  for (const char* name : {"sectionAppearance", "sectionReading", "sectionFocus", "sectionUpdates", "sectionAbout",
                           "sectionAdvanced", "sectionImportSources", "sectionObsidian", "sectionWeChat",
                           "sectionRss", "sectionAiPrimary", "sectionAiSecondary", "sectionAiUsage",
                           "sectionDataRemoval"})
    EXPECT_TRUE(shown(object.get(), name)) << name;
  EXPECT_FALSE(shown(object.get(), "complete-data-removal-cleanup-surface"));
  // The AI section says that the library is scored in the background, and at what pace.
  const auto* primary = object->findChild<QQuickItem*>("sectionAiPrimary");
  ASSERT_NE(primary, nullptr);
  const auto texts = primary->findChildren<QObject*>();
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QObject* child) {
    return child->property("text").toString().contains(QString::fromUtf8("后台逐篇评分，每秒至多 2 篇"));
  }));
  // The usage counters are this calendar month's, and the title says so.
  EXPECT_EQ(object->findChild<QQuickItem*>("sectionAiUsage")->property("title").toString(), "问 AI · 本月使用");
  // A highlighted row (the folder dialog's, a combo box's) is drawn on a pale tone: its text is dark.
  const QColor highlighted = window->property("palette").value<QObject*>()->property("highlightedText").value<QColor>();
  EXPECT_LT(highlighted.lightness(), 80) << highlighted.name().toStdString();

  // Another panel closes the window.
  mutex.requestOpen(LSPanelIdentity::highlightLibrary, [] {});
  QCoreApplication::processEvents();
  EXPECT_FALSE(window->isVisible());
}

TEST_F(SettingsViewsTest, WithoutFounderFeaturesTheirSectionsAreAbsent) {
  auto model = make(false);
  std::unique_ptr<QObject> object(create("SettingsWindow", model.get()));
  auto* window = qobject_cast<QQuickWindow*>(object.get());
  window->show();
  QCoreApplication::processEvents();
  for (const char* name : {"sectionFocus", "sectionWeChat", "sectionRss"})
    EXPECT_FALSE(shown(object.get(), name)) << name;
  EXPECT_TRUE(shown(object.get(), "sectionDataRemoval"));
  EXPECT_TRUE(shown(object.get(), "complete-data-removal-preview-button"));
}

TEST_F(SettingsViewsTest, ThePurgeLocksTheFormUnderTheCard) {
  auto model = make();
  std::unique_ptr<QObject> object(create("SettingsWindow", model.get()));
  auto* window = qobject_cast<QQuickWindow*>(object.get());
  window->show();
  QCoreApplication::processEvents();
  model->dataRemoval()->purge();
  QCoreApplication::processEvents();
  EXPECT_TRUE(shown(object.get(), "complete-data-removal-cleanup-surface"));
  auto* form = object->findChild<QQuickItem*>("settingsForm");
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(form->isEnabled());
  EXPECT_FALSE(shown(object.get(), "complete-data-removal-quit-button"));
  removal.finish(CompleteDataRemovalDriving::Phase::failed, "脚本报告不完整");
  QCoreApplication::processEvents();
  EXPECT_TRUE(shown(object.get(), "complete-data-removal-quit-button"));
  // The window stays while the lock holds.
  window->close();
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->isVisible());
}

// What cannot be used reads as such: the fallback's 测试连接 with both its fields blank, and
// 检查更新… on a system whose updates come from the package manager, which the caption says. The
// onboarding reset says in words what it clears.
TEST_F(SettingsViewsTest, ControlsThatCannotBeUsedLookSoAndSayWhy) {
  auto model = make(true);
  std::unique_ptr<QObject> object(create("SettingsWindow", model.get()));
  auto* window = qobject_cast<QQuickWindow*>(object.get());
  ASSERT_NE(window, nullptr);
  window->show();
  QCoreApplication::processEvents();
  const auto textColour = [&](const char* name) {
    auto* button = object->findChild<QQuickItem*>(name);
    EXPECT_NE(button, nullptr) << name;
    return button ? button->property("contentItem").value<QQuickItem*>()->property("color").value<QColor>() : QColor();
  };
  auto* fallbackTest = object->findChild<QQuickItem*>("aiTestSecondary");
  ASSERT_NE(fallbackTest, nullptr);
  EXPECT_FALSE(fallbackTest->isEnabled());
  EXPECT_TRUE(object->findChild<QQuickItem*>("aiTestPrimary")->isEnabled());
  EXPECT_NE(textColour("aiTestSecondary"), textColour("aiTestPrimary")) << "a disabled button reads as an enabled one";
  EXPECT_FALSE(object->findChild<QQuickItem*>("checkForUpdatesButton")->isEnabled());
  EXPECT_EQ(textColour("checkForUpdatesButton"), textColour("aiTestSecondary"));
  EXPECT_EQ(object->findChild<QQuickItem*>("update-journey-status")->property("text").toString(),
            QStringLiteral("这个版本不能在应用内更新，请通过系统的软件包管理器更新。"));
  EXPECT_FALSE(object->findChild<QObject*>("onboardingResetDialog")->property("message").toString().contains("ls.beta"));
}

// A stored key's 清除 keeps beside its field, whole, however little room the row has.
TEST(SecretFieldViewTest, ClearStaysBesideTheFieldInAnyWidth) {
  test::QmlViewFixture view(QStringLiteral("Settings"));
  const QString label = QStringLiteral("API Key（官方 x-api-key）");
  for (const int width : {472, 300, 200}) {
    SCOPED_TRACE(width);
    ASSERT_NE(view.load("SecretField", {{"label", label}, {"value", QString()}, {"hint", QStringLiteral("已保存 · 末四位 abcd")}},
                        QSize(width, 80)),
              nullptr);
    auto* field = view.find(("secretField_" + label).toUtf8().constData());
    auto* clear = view.find(("secretClear_" + label).toUtf8().constData());
    ASSERT_TRUE(field && clear && clear->isVisible());
    const auto rect = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
    const QRectF words = rect(clear->property("contentItem").value<QQuickItem*>());
    EXPECT_FALSE(rect(field).intersects(rect(clear))) << "清除 lies over the key field";
    EXPECT_FALSE(rect(field).intersects(words)) << "清除 is written over the key field";
    EXPECT_LE(rect(clear).right(), width + 0.5) << "清除 runs off the row";
  }
}

// The accessibility bridge is switched on again while the settings window is open (as the desktop's
// bus does when a screen reader connects): each key field still tells its name, as a password field
// whose typed text is never spoken.
TEST(SecretFieldViewTest, KeepsItsNameWhenTheAccessibilityBridgeIsSwitchedOnAgain) {
  QAccessible::setActive(true);
  test::QmlViewFixture view(QStringLiteral("Settings"));
  const QString label = QStringLiteral("Auth Token（中转 Bearer，优先）");
  ASSERT_NE(view.load("SecretField", {{"label", label}, {"value", QString()}, {"hint", QString()}}, QSize(472, 80)),
            nullptr);
  auto* field = view.find(("secretField_" + label).toUtf8().constData());
  ASSERT_NE(field, nullptr);
  for (int again = 0; again < 2; ++again) {
    SCOPED_TRACE(again);
    QAccessible::setActive(true);
    QCoreApplication::processEvents();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), label.toStdString());
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    EXPECT_TRUE(accessible->state().passwordEdit);
  }
  QAccessible::setActive(false);
}

}  // namespace
}  // namespace ls
