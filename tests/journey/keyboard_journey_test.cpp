// The app by the keyboard alone, at the smallest window: Tab walks the controls in the order the
// screen shows them (the library's search, its list as one stop, the reader's bar, the page, the
// Ask-AI drawer), a ring shows where the keyboard is, the arrows move inside the list, a sheet
// holds the keyboard and gives it back, and F10 or Alt with a menu's letter opens the menus,
// whose entries answer their own letters. In the settings window Tab reaches the controls of the
// whole form, which scrolls to them, and a confirmation over it holds the keyboard.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QTest>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/library/library_sidebar_model.h"
#include "app/ui/article_list_selection.h"
#include "tests/journey/journey.h"

namespace ls::test {
namespace {

class Keyboard : public Journey {
 protected:
  void SetUp() override {
    Journey::SetUp();
    if (HasFatalFailure()) return;
    window().resize(900, 600);
    ASSERT_TRUE(waitUntil([this] { return window().width() == 900 && window().height() == 600; }));
  }
  Article pasted(const QString& title) {
    return runTask(services().importPastedHtml(title, QStringLiteral("<p>%1的第一段。</p>").arg(title), QString()));
  }
  QQuickItem* focused() const { return window().activeFocusItem(); }
  std::string focusedName() const {
    const QQuickItem* item = focused();
    if (!item) return "nothing";
    return item->objectName().isEmpty() ? item->metaObject()->className() : item->objectName().toStdString();
  }
  // The focus after each press of Tab until it reaches `last` (at most `presses` times), each
  // control with its ring.
  std::vector<std::string> tabWalk(const std::string& last, int presses) {
    std::vector<std::string> walked;
    for (int press = 0; press < presses && (walked.empty() || walked.back() != last); ++press) {
      this->press(Qt::Key_Tab);
      walked.push_back(focusedName());
      QQuickItem* ringed = focused();
      if (ringed && ringed->property("focusRingItem").isValid())
        ringed = ringed->property("focusRingItem").value<QQuickItem*>();
      // The page shows its own place (its selection, its scrolling), not the ring.
      if (walked.back().find("WebEngine") == std::string::npos) {
        EXPECT_TRUE(ringedRound(ringed)) << "no ring round " << walked.back();
      }
    }
    return walked;
  }
  // The settings window, opened with Ctrl+, and active; null when it does not come.
  QQuickWindow* openSettings() {
    press(Qt::Key_Comma, Qt::ControlModifier);
    QQuickWindow* settings = nullptr;
    const bool shown = waitUntil([&] {
      QQuickItem* host = shownItem("settingsHost");
      settings = host ? host->property("window").value<QQuickWindow*>() : nullptr;
      return settings != nullptr && settings->isVisible();
    });
    if (!shown) return nullptr;
    settings->requestActivate();
    return waitUntil([&] { return settings->isActive(); }) ? settings : nullptr;
  }
  // Presses Tab in `window` until the shown control of that name has the focus (at most `presses`
  // times); the control, or null when Tab never reached it.
  static QQuickItem* tabTo(QQuickWindow* window, const char* name, int presses) {
    QQuickItem* target = nullptr;
    if (!waitUntil([&] { return (target = shownItemIn(window->contentItem(), name)) != nullptr; })) return nullptr;
    for (int tab = 0; window->activeFocusItem() != target && tab < presses; ++tab) QTest::keyClick(window, Qt::Key_Tab);
    return window->activeFocusItem() == target ? target : nullptr;
  }
  static std::size_t at(const std::vector<std::string>& walked, const std::string& name) {
    const auto found = std::find(walked.begin(), walked.end(), name);
    return found == walked.end() ? walked.size() : std::size_t(found - walked.begin());
  }
};

TEST_F(Keyboard, KeyboardJourneyTabFollowsTheScreenAndTheListIsOneStopWithArrowsInside) {
  std::vector<Article> articles;
  for (const char* title : {"第一篇", "第二篇", "第三篇"}) articles.push_back(pasted(QString::fromUtf8(title)));
  ASSERT_TRUE(openArticle(articles[1]));
  // A click gives the focus without a ring: the ring is the keyboard's.
  ASSERT_TRUE(click("librarySearch"));
  EXPECT_EQ(shownItem("keyboardFocusRing"), nullptr);
  press(Qt::Key_Tab, Qt::ShiftModifier);
  ASSERT_NE(focusedName(), "librarySearch");

  const std::vector<std::string> walked = tabWalk("readerOverflowButton", 20);
  std::string order;
  for (const std::string& name : walked) order += name + " ";
  EXPECT_EQ(walked.front(), "librarySearch") << order;
  EXPECT_EQ(at(walked, "rowCheckbox"), walked.size()) << order;
  const std::size_t list = at(walked, "libraryListStop");
  ASSERT_LT(list, walked.size()) << order;
  EXPECT_EQ(walked[list + 1], "focusModeButton") << "the reader's bar follows the list: " << order;
  EXPECT_LT(at(walked, "focusModeButton"), at(walked, "readerAskAiButton")) << order;
  EXPECT_LT(at(walked, "readerAskAiButton"), at(walked, "readerNotesButton")) << order;

  // Back to the list: the arrows open the next and the earlier article, the ring on the open row.
  for (int back = 0; focusedName() != "libraryListStop" && back < 12; ++back) press(Qt::Key_Tab, Qt::ShiftModifier);
  ASSERT_EQ(focusedName(), "libraryListStop");
  const auto openId = [this] { return root().selection()->articleId(); };
  const std::optional<qint64> before = openId();
  press(Qt::Key_Down);
  ASSERT_TRUE(waitUntil([&] { return openId() != before; }));
  EXPECT_EQ(focusedName(), "libraryListStop") << "the arrows stay inside the list";
  EXPECT_TRUE(ringedRound(focused()->property("focusRingItem").value<QQuickItem*>()));
  EXPECT_TRUE(focused()->property("focusRingItem").value<QQuickItem*>()->property("isOpen").toBool());
  press(Qt::Key_Up);
  EXPECT_TRUE(waitUntil([&] { return openId() == before; }));
  // Space checks the open row, as its box would.
  press(Qt::Key_Space);
  EXPECT_TRUE(waitUntil([this] { return root().library()->selectedCount() == 1; }));
}

TEST_F(Keyboard, KeyboardJourneyTheBulkBarsButtonsFollowTheListAndSpaceUsesThem) {
  std::vector<Article> articles;
  for (const char* title : {"第一篇", "第二篇", "第三篇"}) articles.push_back(pasted(QString::fromUtf8(title)));
  ASSERT_TRUE(openArticle(articles[0]));
  press(Qt::Key_A, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([this] { return root().library()->selectedCount() == 3; }));
  ASSERT_TRUE(click("librarySearch"));

  const std::vector<std::string> walked = tabWalk("bulk_cancel", 20);
  std::string order;
  for (const std::string& name : walked) order += name + " ";
  ASSERT_EQ(walked.back(), "bulk_cancel") << order;
  EXPECT_LT(at(walked, "libraryListStop"), at(walked, "bulk_remove")) << order;
  EXPECT_EQ(at(walked, "bulk_remove") + 1, at(walked, "bulk_cancel")) << order;
  press(Qt::Key_Space);
  EXPECT_TRUE(waitUntil([this] { return shownItem("bulkBar") == nullptr; }));
  EXPECT_EQ(root().library()->selectedCount(), 0);
  EXPECT_EQ(root().library()->inboxCount(), 3);
}

// The pointer rests on the first menu's title all along, as it does after a click there.
TEST_F(Keyboard, KeyboardJourneyF10AndAltOpenTheMenusAndTheirLettersChooseAnEntry) {
  QQuickItem* first = shownItem("menuBarTitle");
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->property("text").toString().endsWith(QStringLiteral("(&Q)")));
  const QPoint onFirst = first->mapToScene(QPointF(first->width() / 2, first->height() / 2)).toPoint();
  QTest::mouseMove(&window(), onFirst);
  press(Qt::Key_F10);
  EXPECT_TRUE(waitUntil([this] { return shownPopupTexts().join(" ").contains(QStringLiteral("检查更新")); }))
      << shownPopupTexts().join(" | ").toStdString();
  press(Qt::Key_Right);
  EXPECT_TRUE(waitUntil([this] { return shownPopupTexts().join(" ").contains(QStringLiteral("关闭窗口")); }))
      << "the arrows walk the bar: " << shownPopupTexts().join(" | ").toStdString();
  // The pointer still on the first title is no new hover: the menu the arrow chose stays.
  QTest::mouseMove(&window(), onFirst + QPoint(1, 0));
  QCoreApplication::processEvents();
  EXPECT_TRUE(shownPopupTexts().join(" ").contains(QStringLiteral("关闭窗口")))
      << "the first menu came back under the pointer: " << shownPopupTexts().join(" | ").toStdString();
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([this] { return !shownPopupTexts().join(" ").contains(QStringLiteral("关闭窗口")); }));

  press(Qt::Key_H, Qt::AltModifier);
  ASSERT_TRUE(waitUntil([this] { return shownPopupTexts().join(" ").contains(QStringLiteral("导出脱敏诊断报告")); }))
      << shownPopupTexts().join(" | ").toStdString();
  press(Qt::Key_D);
  EXPECT_TRUE(waitUntil([this] { return root().showBetaFeedback(); }));
}

// Tab does not stay in the page for good: past the reader's bar and the page it reaches the open
// Ask-AI drawer, and Shift+Tab comes back out of the page the same way.
TEST_F(Keyboard, KeyboardJourneyTabLeavesThePageForTheAskAiDrawer) {
  ASSERT_TRUE(openArticle(pasted(QStringLiteral("第一篇"))));
  ASSERT_TRUE(click("readerAskAiButton"));
  ASSERT_NE(restingItem("questionField"), nullptr);
  const std::vector<std::string> walked = tabWalk("questionField", 16);
  std::string order;
  for (const std::string& name : walked) order += name + " ";
  EXPECT_EQ(walked.back(), "questionField") << order;
  EXPECT_LT(at(walked, "readerOverflowButton"), at(walked, "askAiView")) << order;
  for (int back = 0; focusedName() != "readerOverflowButton" && back < 16; ++back) press(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(focusedName(), "readerOverflowButton");
}

// A sheet holds the keyboard as a dialog does: Tab walks its controls round and round, never the
// ones it covers, and Escape gives the focus back to the list the sheet was opened from.
TEST_F(Keyboard, KeyboardJourneyASheetKeepsTheKeyboardAndGivesItBack) {
  ASSERT_TRUE(openArticle(pasted(QStringLiteral("第一篇"))));
  ASSERT_TRUE(click("librarySearch"));
  for (int tab = 0; focusedName() != "libraryListStop" && tab < 6; ++tab) press(Qt::Key_Tab);
  ASSERT_EQ(focusedName(), "libraryListStop");
  press(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
  QQuickItem* sheet = restingItem("knowledgeExportSheet");
  ASSERT_NE(restingItem("exportButton"), nullptr);
  const auto inSheet = [&] {
    for (QQuickItem* up = focused(); up; up = up->parentItem())
      if (up == sheet) return true;
    return false;
  };
  std::set<std::string> reached;
  for (int tab = 0; tab < 24; ++tab) {
    press(Qt::Key_Tab, tab < 16 ? Qt::NoModifier : Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(inSheet()) << "the keyboard left the sheet for " << focusedName();
    reached.insert(focusedName());
  }
  std::string all;
  for (const auto& name : reached) all += name + " ";
  EXPECT_TRUE(reached.count("exportButton")) << "Tab never reached the export button: " << all;
  // A popup of the sheet (the template's list) keeps the keys while it is open.
  for (int tab = 0; focusedName() != "templatePicker" && tab < 16; ++tab) press(Qt::Key_Tab);
  ASSERT_EQ(focusedName(), "templatePicker");
  press(Qt::Key_Space);
  ASSERT_TRUE(waitUntil([this] { return shownPopupTexts().contains(QStringLiteral("默认")); }));
  QCoreApplication::processEvents();
  EXPECT_TRUE(shownPopupTexts().contains(QStringLiteral("默认"))) << "the list closed under the keyboard";
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([this] { return !shownPopupTexts().contains(QStringLiteral("默认")); }));
  EXPECT_NE(shownItem("knowledgeExportSheet"), nullptr) << "Escape in the list closed the sheet";
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([this] { return shownItem("knowledgeExportSheet") == nullptr; }));
  EXPECT_EQ(focusedName(), "libraryListStop");
}

// The Menu key on the list opens the open row's menu below that row, wherever the pointer is; Escape
// closes it.
TEST_F(Keyboard, KeyboardJourneyTheMenuKeyOpensTheRowsMenuAtTheRow) {
  std::vector<Article> articles;
  for (const char* title : {"第一篇", "第二篇", "第三篇"}) articles.push_back(pasted(QString::fromUtf8(title)));
  ASSERT_TRUE(openArticle(articles[0]));
  ASSERT_TRUE(click("librarySearch"));
  for (int tab = 0; focusedName() != "libraryListStop" && tab < 6; ++tab) press(Qt::Key_Tab);
  ASSERT_EQ(focusedName(), "libraryListStop");
  QQuickItem* row = focused()->property("focusRingItem").value<QQuickItem*>();
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(row->property("isOpen").toBool());
  QTest::mouseMove(&window(), QPoint(window().width() - 8, window().height() - 8));
  press(Qt::Key_Menu);
  QQuickItem* first = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (first = shownItem("openArticleMenuItem")) != nullptr; }));
  const QRectF at = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
  const QRectF entry = first->mapRectToScene(QRectF(0, 0, first->width(), first->height()));
  EXPECT_TRUE(entry.top() >= at.top() - 1 && entry.top() <= at.bottom() + 24 && entry.left() < at.right())
      << "the menu opened at " << entry.left() << "," << entry.top() << ", the row lies at " << at.top() << "–"
      << at.bottom();
  press(Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return shownItem("openArticleMenuItem") == nullptr; }));
}

// The reader's link to the original comes between the bar's first buttons in the Tab order, with
// its ring, and Return opens the page in the browser.
TEST_F(Keyboard, KeyboardJourneyTheReadersSourceLinkIsTabbedToAndReturnOpensIt) {
  BrowserRequests browser;
  const Article article = runTask(services().importPastedHtml(
      QStringLiteral("潮汐"), QStringLiteral("<p>潮汐的第一段。</p>"), QStringLiteral("https://tides.example.com/table")));
  ASSERT_TRUE(openArticle(article));
  ASSERT_TRUE(click("librarySearch"));
  const std::vector<std::string> walked = tabWalk("readerAskAiButton", 12);
  std::string order;
  for (const std::string& name : walked) order += name + " ";
  ASSERT_EQ(walked.back(), "readerAskAiButton") << order;
  const std::size_t link = at(walked, "readerSourceLink");
  ASSERT_LT(link, walked.size()) << "Tab passes the link to the original by: " << order;
  EXPECT_EQ(walked[link + 1], "readerAskAiButton") << order;
  for (int back = 0; focusedName() != "readerSourceLink" && back < 4; ++back) press(Qt::Key_Tab, Qt::ShiftModifier);
  ASSERT_EQ(focusedName(), "readerSourceLink");
  press(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !browser.opened.empty(); }));
  EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://tides.example.com/table"))});
}

// The browser set-up's developer-mode fallback, the way to load the extension where the store has
// none, opens and closes by the keyboard in the settings window, with its ring, and a screen reader
// hears it as a button.
TEST_F(Keyboard, KeyboardJourneyTheBrowserSetUpsDeveloperFallbackOpensByTheKeyboard) {
  QQuickWindow* settings = openSettings();
  ASSERT_NE(settings, nullptr);
  QQuickItem* const content = settings->contentItem();
  QQuickItem* disclosure = tabTo(settings, "chromeFallbackDisclosure", 80);
  ASSERT_NE(disclosure, nullptr) << "Tab never reached the developer-mode fallback";
  QQuickItem* form = shownItemIn(content, "settingsForm");
  ASSERT_NE(form, nullptr);
  const auto inSight = [&](QQuickItem* item) {
    const QRectF seen = form->mapRectToScene(QRectF(0, 0, form->width(), form->height()));
    return seen.contains(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())));
  };
  EXPECT_TRUE(waitUntil([&] { return inSight(disclosure); })) << "the form did not bring the focus into sight";
  EXPECT_TRUE(ringedRound(disclosure)) << "no ring round the fallback";
  QAccessible::setActive(true);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(disclosure);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Button);
  EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), "开发者模式兜底");
  QAccessible::setActive(false);

  EXPECT_EQ(shownItemIn(content, "chromeOpenExtensionsButton"), nullptr);
  QTest::keyClick(settings, Qt::Key_Space);
  QQuickItem* open = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (open = shownItemIn(content, "chromeOpenExtensionsButton")) != nullptr; }));
  EXPECT_NE(shownItemIn(content, "chromeCopyDirectoryButton"), nullptr);
  EXPECT_TRUE(disclosure->property("contentItem").value<QQuickItem*>()->property("text").toString().startsWith("▾"));
  QTest::keyClick(settings, Qt::Key_Tab);
  EXPECT_EQ(settings->activeFocusItem(), open) << "Tab does not go on to the steps' first button";
  QTest::keyClick(settings, Qt::Key_Tab, Qt::ShiftModifier);
  ASSERT_EQ(settings->activeFocusItem(), disclosure);
  QTest::keyClick(settings, Qt::Key_Space);
  EXPECT_TRUE(waitUntil([&] { return shownItemIn(content, "chromeOpenExtensionsButton") == nullptr; }));

  // Further down, a key field: Tab shows it and rings it; a click gives it the focus without one.
  QQuickItem* key = tabTo(settings, "secretField_API Key（官方 x-api-key）", 80);
  ASSERT_NE(key, nullptr) << "Tab never reached the key field";
  EXPECT_TRUE(waitUntil([&] { return inSight(key); })) << "the form did not bring the key field into sight";
  EXPECT_TRUE(ringedRound(key)) << "no ring round the key field";
  QTest::keyClick(settings, Qt::Key_Tab);
  ASSERT_NE(settings->activeFocusItem(), key);
  QTest::mouseClick(settings, Qt::LeftButton, {}, key->mapToScene(QPointF(key->width() / 2, key->height() / 2)).toPoint());
  ASSERT_TRUE(waitUntil([&] { return settings->activeFocusItem() == key; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(shownItemIn(content, "keyboardFocusRing"), nullptr) << "a click rang the key field";
}

// A confirmation over the settings form keeps the keyboard: Tab walks its buttons, not the form
// it covers, and Space on 取消 closes it.
TEST_F(Keyboard, KeyboardJourneyASettingsConfirmationKeepsTheKeyboard) {
  QQuickWindow* settings = openSettings();
  ASSERT_NE(settings, nullptr);
  QQuickItem* const content = settings->contentItem();
  QQuickItem* reset = tabTo(settings, "reset-onboarding-button", 40);
  ASSERT_NE(reset, nullptr);
  QTest::keyClick(settings, Qt::Key_Space);
  QQuickItem* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = shownItemIn(content, "onboardingResetDialog")) != nullptr; }));
  // A screen reader hears the question with the buttons.
  EXPECT_EQ(heardDialog(shownItemIn(dialog, "dialogCancel")).join(" | ").toStdString(),
            "重置新手引导？ | 将清除新手引导的完成标记。下次启动会自动弹出新手指引，或立即重新打开。");
  const QStringList reached = tabWithin(*settings, dialog, 5);
  ASSERT_FALSE(reached.last().startsWith("outside"))
      << "Tab went behind the confirmation: " << reached.join(" ").toStdString();
  ASSERT_TRUE(reached.contains("dialogCancel")) << reached.join(" ").toStdString();
  for (int tab = 0; settings->activeFocusItem()->objectName() != "dialogCancel" && tab < 4; ++tab)
    QTest::keyClick(settings, Qt::Key_Tab);
  QTest::keyClick(settings, Qt::Key_Space);
  EXPECT_TRUE(waitUntil([&] { return shownItemIn(content, "onboardingResetDialog") == nullptr; }));
  EXPECT_EQ(settings->activeFocusItem(), reset) << "the keyboard did not come back to the button";
}

}  // namespace
}  // namespace ls::test
