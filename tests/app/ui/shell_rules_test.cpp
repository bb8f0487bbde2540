// The sheet card's sizes, the one-panel rule, the shared selection, the tabs, the start-up
// screens and the key rules.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QSignalSpy>

#include "app/ui/app_key_monitor.h"
#include "app/ui/article_list_selection.h"
#include "app/ui/launch_content.h"
#include "app/ui/library_sidebar_tab.h"
#include "app/ui/ls_panel_mutex.h"
#include "app/ui/ls_sheet_layout.h"

namespace ls {
namespace {

// Pins the small rules behind the shell, calling each class directly without a window or a QML
// engine. The sheet sizes, tab titles, start-up screens and key rules are plain mappings from
// input to result, so their tests read as tables. The panel mutex and the list selection hold
// state, so their tests are sequences in which the order of calls matters, and they check what is
// active or how often a callback or signal fired.
TEST(LSSheetLayout, CardWidthTable) {
  struct Row {
    double covered;
    double standard;
    double wide;
  };
  // A covered width of 0 gives the full 520 and 720. The other rows fit the covered width less 24,
  // capped by the tier and never below 200: 600 leaves 576, which only the wide card feels; 400
  // leaves 376 for both; 150 would leave 126 and is raised to 200.
  for (const Row& row : {Row{0, 520, 720}, Row{1000, 520, 720}, Row{600, 520, 576}, Row{400, 376, 376},
                         Row{150, 200, 200}}) {
    EXPECT_EQ(LSSheetLayout::cardWidth(LSPanelTier::standard, row.covered), row.standard) << row.covered;
    EXPECT_EQ(LSSheetLayout::cardWidth(LSPanelTier::wide, row.covered), row.wide) << row.covered;
  }
}

TEST(LSSheetLayout, ScrollHeightIsLimitedOnceMeasured) {
  // A height of 0 means not measured yet and gives no limit, rather than a card of no height; once
  // measured, 800 allows 560, which is 70 percent.
  EXPECT_EQ(LSSheetLayout::maxCardHeight(0), std::nullopt);
  EXPECT_EQ(LSSheetLayout::maxCardHeight(800), 560);
  EXPECT_EQ(LSSheetLayout::tierFromName("wide"), LSPanelTier::wide);
  // An unknown tier name falls back to standard instead of failing.
  EXPECT_EQ(LSSheetLayout::tierFromName("huge"), LSPanelTier::standard);
}

TEST(LSPanelMutex, TheNewcomerClosesTheOpenPanelOnce) {
  LSPanelMutex mutex;
  int closedA = 0, closedB = 0;
  mutex.requestOpen(LSPanelIdentity::highlightLibrary, [&] { ++closedA; });
  EXPECT_EQ(closedA, 0);
  EXPECT_EQ(mutex.active(), LSPanelIdentity::highlightLibrary);
  // The first panel's close action has run by the time this call returns.
  mutex.requestOpen(LSPanelIdentity::globalSearch, [&] { ++closedB; });
  EXPECT_EQ(closedA, 1);
  // The late report of the replaced panel leaves the newcomer alone.
  mutex.notifyClosed(LSPanelIdentity::highlightLibrary);
  EXPECT_EQ(mutex.active(), LSPanelIdentity::globalSearch);
  mutex.notifyClosed(LSPanelIdentity::globalSearch);
  EXPECT_EQ(mutex.active(), std::nullopt);
  mutex.requestOpen(LSPanelIdentity::pasteRepair, [] {});
  // globalSearch had already reported itself closed, so its stored action was dropped and opening
  // pasteRepair must not run it.
  EXPECT_EQ(closedB, 0);
}

TEST(LSPanelMutex, ARepeatedRequestReplacesTheCloseActionWithoutRunningIt) {
  LSPanelMutex mutex;
  int c = 0, c2 = 0;
  mutex.requestOpen(LSPanelIdentity::readingStats, [&] { ++c; });
  mutex.requestOpen(LSPanelIdentity::readingStats, [&] { ++c2; });
  EXPECT_EQ(c + c2, 0);
  mutex.requestOpen(LSPanelIdentity::settings, [] {});
  EXPECT_EQ(c, 0);
  // Only the action given last runs, once another panel takes over.
  EXPECT_EQ(c2, 1);
}

TEST(LSPanelMutex, ACloseActionThatReportsItselfClosedLeavesTheSameEndState) {
  LSPanelMutex mutex;
  // This close action calls back into the mutex while the second requestOpen is still running. The
  // identity passed to notifyClosed matters here: clearing whatever is active could wipe out the
  // newcomer if it were already recorded.
  mutex.requestOpen(LSPanelIdentity::highlightLibrary,
                    [&] { mutex.notifyClosed(LSPanelIdentity::highlightLibrary); });
  mutex.requestOpen(LSPanelIdentity::settings, [] {});
  EXPECT_EQ(mutex.active(), LSPanelIdentity::settings);
}

TEST(ArticleListSelection, NotifiesOnlyOnChangeAndSignalsAlwaysNotify) {
  ArticleListSelection selection;
  EXPECT_EQ(selection.articleId(), std::nullopt);
  EXPECT_EQ(selection.jumpRequestId(), 0);
  EXPECT_FALSE(selection.refresh());
  QSignalSpy article(&selection, &ArticleListSelection::articleIdChanged);
  QSignalSpy refresh(&selection, &ArticleListSelection::refreshChanged);
  QSignalSpy tab(&selection, &ArticleListSelection::requestedSidebarTabChanged);
  selection.setArticleId(7);
  selection.setArticleId(7);
  EXPECT_EQ(article.count(), 1);
  selection.toggleRefresh();
  selection.toggleRefresh();
  // refresh is a flag whose flipping is the message: two toggles bring it back to false, yet both
  // are announced. The article id and the tab stay silent when set to the value they hold.
  EXPECT_EQ(refresh.count(), 2);
  selection.setRequestedSidebarTab(LibrarySidebarTab::completed);
  selection.setRequestedSidebarTab(LibrarySidebarTab::completed);
  EXPECT_EQ(tab.count(), 1);
}

TEST(ArticleListSelection, TwoJumpsToTheSameExcerptBothReachTheReader) {
  ArticleListSelection selection;
  QSignalSpy jumps(&selection, &ArticleListSelection::jumpRequestIdChanged);
  QSignalSpy refresh(&selection, &ArticleListSelection::refreshChanged);
  selection.requestJump(3, QStringLiteral("一句摘抄"));
  selection.requestJump(3, QStringLiteral("一句摘抄"));
  EXPECT_EQ(jumps.count(), 2);
  // Article and excerpt are the same both times, so the rising request number is what tells the
  // second jump from the first.
  EXPECT_EQ(selection.jumpRequestId(), 2);
  EXPECT_EQ(refresh.count(), 2);
  EXPECT_EQ(selection.articleId(), 3);
  // With false as the last argument the jump still replaces the excerpt but leaves the refresh
  // flag alone, so its count stays at 2.
  selection.requestJump(3, QStringLiteral("另一句"), false);
  EXPECT_EQ(refresh.count(), 2);
  EXPECT_EQ(selection.jumpExcerptText(), QStringLiteral("另一句"));
}

TEST(ArticleListSelection, QmlValuesMapToNullAndTabTitles) {
  ArticleListSelection selection;
  EXPECT_TRUE(selection.articleIdValue().isNull());
  selection.setArticleIdValue(QVariant(qint64{12}));
  EXPECT_EQ(selection.articleId(), 12);
  // An invalid QVariant clears the selection, the counterpart of the null value read above when
  // nothing is selected.
  selection.setArticleIdValue(QVariant());
  EXPECT_EQ(selection.articleId(), std::nullopt);
  // The tab crosses to QML as its Chinese title in both directions.
  selection.setRequestedSidebarTabValue(QStringLiteral("已移除"));
  EXPECT_EQ(selection.requestedSidebarTab(), LibrarySidebarTab::removed);
  EXPECT_EQ(selection.requestedSidebarTabValue().toString(), QStringLiteral("已移除"));
}

TEST(LibrarySidebarTab, TitlesAndBuckets) {
  EXPECT_EQ(LibrarySidebarTabs::rawValue(LibrarySidebarTab::inbox), "收件箱");
  EXPECT_EQ(LibrarySidebarTabs::fromRaw("已读完"), LibrarySidebarTab::completed);
  // The title itself is the raw value, so an English name matches no tab.
  EXPECT_EQ(LibrarySidebarTabs::fromRaw("Inbox"), std::nullopt);
  EXPECT_EQ(LibrarySidebarTabs::forBucket(ArticleLibraryBucket::removed), LibrarySidebarTab::removed);
}

TEST(LaunchContent, EachOutcomeHasItsScreen) {
  using Outcome = LegacyAppBundleMigrationOutcome;
  const std::filesystem::path bundle = "/opt/apps/Tindrel.app";
  // With no migration, the second argument decides: true gives the normal screen, false the
  // database error, whose text comes from the third argument or falls back to a fixed one.
  EXPECT_EQ(LaunchContentRules::content(Outcome::notNeeded(), true, std::nullopt, false, bundle).kind,
            LaunchContent::Kind::normal);
  auto db = LaunchContentRules::content(Outcome::notNeeded(), false, std::nullopt, false, bundle);
  EXPECT_EQ(db.headline, "数据库初始化失败");
  EXPECT_EQ(db.text, "未知错误");
  EXPECT_TRUE(db.textSelectable);
  EXPECT_EQ(LaunchContentRules::content(Outcome::notNeeded(), false, "disk I/O error", false, bundle).text,
            "disk I/O error");

  // The migration outcome outranks the database: the second argument is false here too, yet the
  // screen speaks of the move.
  auto moving = LaunchContentRules::content(Outcome::migrated(bundle), false, std::nullopt, false, bundle);
  EXPECT_EQ(moving.headline, "正在完成栖铃更新…");
  EXPECT_EQ(moving.text, "已迁移到 /opt/apps/Tindrel.app，正在从新位置重新启动。");
  EXPECT_TRUE(moving.showsProgress);
  // The fourth argument is what differs from the call above: true turns the progress screen into a
  // request to open the app by hand.
  auto failed = LaunchContentRules::content(Outcome::migrated(bundle), false, std::nullopt, true, bundle);
  EXPECT_EQ(failed.headline, "栖铃已完成改名");
  EXPECT_EQ(failed.text, "未能自动重启。请手动打开 /opt/apps/Tindrel.app。");
  EXPECT_FALSE(failed.showsProgress);

  auto blocked = LaunchContentRules::content(
      Outcome::blocked(LegacyAppBundleMigrationFailure::moveFailed("Operation not permitted")), false, std::nullopt,
      false, bundle);
  EXPECT_EQ(blocked.headline, "需要手动完成安装");
  // The text names both the bundle path and its parent folder, /opt/apps, and ends with the
  // failure's own detail on a separate line.
  EXPECT_EQ(blocked.text,
            "无法把旧版移动到 /opt/apps/Tindrel.app。请退出 App，确认你能写入「/opt/apps」，或把新版的 Tindrel.app "
            "文件夹放进去后再打开。\nOperation not permitted");
}

// A Linux user has a bundle folder where they put it: no disk image, no Applications folder.
TEST(LaunchContent, TheBlockedMigrationSpeaksOfTheBundleFoldersPlace) {
  using Failure = LegacyAppBundleMigrationFailure;
  for (const Failure& failure : {Failure::destinationExists(), Failure::sourceMissing(), Failure::verificationFailed(),
                                 Failure::moveFailed("Permission denied")}) {
    const std::string text = LaunchContentRules::migrationBlockedText(failure, "/home/u/apps/Tindrel.app");
    SCOPED_TRACE(text);
    // The folder must come from the path passed in, so a different one from the test above is used
    // here.
    EXPECT_NE(text.find("/home/u/apps"), std::string::npos);
    for (const char* macOnly : {"DMG", "应用程序", "/Applications"}) EXPECT_EQ(text.find(macOnly), std::string::npos);
  }
}

TEST(AppKeyRules, GlobalSearchNeedsExactlyTheCommandModifierAndK) {
  EXPECT_TRUE(AppKeyRules::isGlobalSearchChord(Qt::ControlModifier, Qt::Key_K));
  // The modifiers are compared as a whole, so an extra Shift or Alt makes it a different chord.
  EXPECT_FALSE(AppKeyRules::isGlobalSearchChord(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_K));
  EXPECT_FALSE(AppKeyRules::isGlobalSearchChord(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K));
  EXPECT_FALSE(AppKeyRules::isGlobalSearchChord(Qt::NoModifier, Qt::Key_K));
  EXPECT_FALSE(AppKeyRules::isGlobalSearchChord(Qt::ControlModifier, Qt::Key_J));
  // When the third argument is true, even the right chord is refused.
  EXPECT_FALSE(AppKeyRules::isGlobalSearchChord(Qt::ControlModifier, Qt::Key_K, true));
  EXPECT_TRUE(AppKeyRules::isSheetDismissKey(Qt::Key_Escape));
  EXPECT_FALSE(AppKeyRules::isSheetDismissKey(Qt::Key_Enter));
}

TEST(AppKeyRules, CapsLockIsReadFromTheNativeStateWhereItHasTheXkbLockBit) {
  struct Case {
    quint32 nativeModifiers;
    const char16_t* platform;
    bool on;
  };
  // 0x2 is the XKB Lock bit. 0x6 holds it together with 0x4 and counts as on, while 0x4 alone does
  // not. On the offscreen platform the same 0x2 is not read as Caps Lock.
  const Case cases[] = {{0x2, u"xcb", true},       {0x6, u"wayland", true}, {0x4, u"xcb", false},
                        {0x2, u"offscreen", false}, {0x0, u"wayland", false}};
  for (const Case& c : cases) {
    // This longer constructor is the one that carries native modifiers; the two zeros before them
    // are the native scan code and virtual key.
    const QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier, 0, 0, c.nativeModifiers);
    EXPECT_EQ(AppKeyRules::capsLockOn(press, QStringView(c.platform)), c.on)
        << c.nativeModifiers << " " << QString::fromUtf16(c.platform).toStdString();
  }
}

}  // namespace
}  // namespace ls
