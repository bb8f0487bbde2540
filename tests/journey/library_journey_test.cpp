// The library column's controls as a user meets them: the row menu's re-import and paste repair,
// keys while a menu is open, the run banner's browser, hover help on badges, what tab switches and
// searches read, and the onboarding's first sample.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <atomic>
#include <functional>
#include <string>

#include "app/library/library_import_run_model.h"
#include "app/library/library_sidebar_model.h"
#include "app/services/service_graph.h"
#include "core/storage/article_store.h"
#include "core/storage/highlight_store.h"
#include "tests/journey/journey.h"
#include "tests/support/loopback_server.h"

namespace ls::test {
namespace {

using ::testing::HasSubstr;

// page() takes these from the front and doesn't check the count, so a page can have 0 to 4
// paragraphs. The re-import cases rely on the order: a 2-paragraph page is the 3-paragraph one
// with its end cut off.
const char* const kParagraphs[] = {
    "The lighthouse keeper kept a log of every ship that passed, the weather at dawn and dusk, and the "
    "state of the lamp, and after forty years the logs filled a whole wall of the tower's lower room.",
    "Historians later found that the logs recorded storms that no official station had measured, because "
    "the keeper noted the height of the waves against marks he had painted on the rocks below.",
    "When the light was automated the logs were nearly thrown away, until a schoolteacher carried them "
    "home in a borrowed van and spent two winters typing them into a spreadsheet by lamplight.",
    "Today climate researchers use the spreadsheet to compare the storms of the last century with those of "
    "this one, and the keeper's painted marks are still visible on the rocks at low tide.",
};

// The title goes into both the title tag and the heading. With equal arguments the result is byte
// for byte the same, which the unchanged re-import case needs.
std::string page(const std::string& title, int paragraphs) {
  std::string body;
  for (int i = 0; i < paragraphs; ++i) body += "<p>" + std::string(kParagraphs[i]) + "</p>";
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" +
         "<nav><a href=\"/\">Home</a></nav><article><h1>" + title + "</h1>" + body + "</article></body></html>";
}

// Runs the import to its end and returns the resulting article, so callers can use its id at once.
// The body is put in twice and unescaped, so it must hold no markup characters.
Article pasted(AppServices& services, const QString& title, const QString& body) {
  return runTask(services.importPastedHtml(title, "<p>" + body + "</p><p>" + body + "</p>", QString()));
}

// Each case imports a page of three paragraphs, changes what the server gives for the same
// address, then re-imports from the row menu. The second count decides the outcome: 3 is
// unchanged, 4 is an update, 2 keeps the old text, and 0 gives a 404 and a failure.
TEST_F(Journey, LibraryRowMenuReimportsTheArticleAndTellsHowItWent) {
  struct Case {
    const char* path;
    const char* title;
    int paragraphsAgain;  // 0: the page is gone
    const char* shown;    // the toast, or the start of the status banner
    bool toast;
  };
  const Case cases[] = {
      {"/same", "Keeper logs, as they were", 3, "重新导入完成，内容无变化", true},
      {"/longer", "Keeper logs, with an ending", 4, "已重新导入，内容已更新", true},
      {"/shorter", "Keeper logs, cut short", 2, "新版本不如现有版本，已保留原文", true},
      {"/gone", "Keeper logs, taken down", 0, "重新导入失败：", false},
  };
  // How many paragraphs each page has now; the server answers on a thread of its own.
  std::array<std::atomic<int>, std::size(cases)> served;
  // Declared after the counters, so it is destroyed before them: its handlers hold a reference to
  // them.
  LoopbackServer pages;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    served[i] = 3;
    // The index and the case are copied into the handler, but the counters are captured by
    // reference, so a count stored later changes the next answer.
    pages.server().Get(cases[i].path, [&served, i, c = cases[i]](const httplib::Request&, httplib::Response& response) {
      // Read once, so the 404 check and the page built below agree even if the test stores a new
      // count in between.
      const int paragraphs = served[i];
      if (paragraphs == 0) {
        response.status = 404;
        return;
      }
      response.set_content(page(c.title, paragraphs), "text/html; charset=utf-8");
    });
  }
  pages.start();
  // What the window shows at the moment each toast comes; it leaves by itself after a while.
  QStringList toasts;
  // Copying the text when the signal comes keeps a toast that is gone before the wait below looks
  // for it. A change that leaves the toast hidden adds nothing.
  QObject::connect(root().library(), &LibrarySidebarModel::reimportToastChanged, &window(), [&] {
    QQuickItem* toast = item("reimportToast");
    if (toast && toast->isVisible()) toasts << item("reimportToastText")->property("text").toString();
  });

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.path);
    runTask(services().importUrlResult(QString::fromStdString(pages.url(c.path)), false));
    // Must come after the first import has finished and before the menu click. Earlier, "/gone"
    // would answer 404 to the first import and there would be no row to open.
    served[i] = c.paragraphsAgain;
    ASSERT_TRUE(openRowMenu(QString::fromUtf8(c.title)));
    ASSERT_TRUE(click("reimportMenuItem"));
    if (c.toast) {
      // The list keeps the toasts of earlier cases too. That is harmless because each case expects
      // a different text.
      EXPECT_TRUE(waitUntil([&] { return toasts.contains(QString::fromUtf8(c.shown)); })) << toasts.join(" | ").toStdString();
    } else {
      EXPECT_TRUE(waitUntil([&] {
        QQuickItem* banner = shownItem("bulkStatusBanner");
        return banner && banner->property("text").toString().startsWith(QString::fromUtf8(c.shown));
      }));
    }
  }
}

TEST_F(Journey, LibraryRowMenuOpensThePasteRepairSheetAndItsSaveReplacesTheBody) {
  const Article article = pasted(services(), QStringLiteral("只抓到了开头的文章"), QStringLiteral("开头一句，后面都丢了。"));
  // The query is part of the title, so the row stays listed, and the field has something in it for
  // the save to clear.
  ASSERT_TRUE(type("librarySearch", QStringLiteral("开头")));
  ASSERT_TRUE(openRowMenu(QString::fromStdString(article.title)));
  ASSERT_TRUE(click("pasteRepairMenuItem"));

  ASSERT_TRUE(waitUntil([this] { return shownItem("pasteRepairSheet") != nullptr; }));
  EXPECT_EQ(item("pasteRepairTitle")->property("text").toString().toStdString(), article.title);
  ASSERT_TRUE(type("pasteRepairEditor", QStringLiteral("<p>补全以后的完整正文：灯塔看守人的日志记下了四十年的风浪。</p>")));
  ASSERT_TRUE(click("pasteRepairSave"));

  // The store is read just once below, so the test first waits for the sheet to close.
  EXPECT_TRUE(waitUntil([this] { return shownItem("pasteRepairSheet") == nullptr; }));
  const auto stored = services().graph().articles->get(article.id);
  ASSERT_TRUE(stored);
  // This phrase is only in the pasted replacement; the first body doesn't contain it.
  EXPECT_THAT(stored->content, HasSubstr("灯塔看守人的日志"));
  // The repaired article is shown where it belongs, with the search cleared.
  EXPECT_TRUE(waitUntil([this] { return item("librarySearch")->property("text").toString().isEmpty(); }));
  EXPECT_TRUE(waitUntilShown(QString::fromStdString(article.title)));
}

// The second article is opened because Down has somewhere to go from it: the first article is next
// below. Otherwise an unchanged selection would prove nothing.
TEST_F(Journey, KeysGoToTheOpenRowMenuNotToTheLibraryList) {
  const Article first = pasted(services(), QStringLiteral("第一篇：河边的渡船"), QStringLiteral("渡船每天清晨六点开出。"));
  const Article second = pasted(services(), QStringLiteral("第二篇：山上的灯塔"), QStringLiteral("灯塔在雾天每隔十秒闪一次。"));
  root().library()->chooseTimeOrder();
  ASSERT_TRUE(openArticle(second));
  ASSERT_TRUE(openRowMenu(QString::fromStdString(second.title)));

  struct Press {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  // Each key has its own sign of having reached the list: Down would change the open article,
  // Ctrl+A would bring up the bulk bar. The menu must also still be open after both.
  for (const Press press : {Press{Qt::Key_Down, Qt::NoModifier}, Press{Qt::Key_A, Qt::ControlModifier}}) {
    QTest::keyClick(static_cast<QWindow*>(&window()), press.key, press.modifiers);
    EXPECT_EQ(root().selection()->articleId(), second.id) << press.key;
    EXPECT_EQ(shownItem("bulkBar"), nullptr) << press.key;
    EXPECT_NE(shownItem("pasteRepairMenuItem"), nullptr) << press.key;
  }

  // Closed, the menu gives the keys back: Down opens the next article.
  QTest::keyClick(static_cast<QWindow*>(&window()), Qt::Key_Escape);
  // Down is sent only once the menu is out of sight, since a menu still closing could take the
  // key.
  ASSERT_TRUE(waitUntil([this] { return shownItem("pasteRepairMenuItem") == nullptr; }));
  QTest::keyClick(static_cast<QWindow*>(&window()), Qt::Key_Down);
  EXPECT_TRUE(waitUntil([&] { return root().selection()->articleId() == first.id; }));
}

TEST_F(Journey, TheRunBannerOpensTheBrowserItNames) {
  // Stand-ins for the browsers on PATH, each noting that it was started.
  QTemporaryDir bin;
  const QString launched = bin.filePath(QStringLiteral("launched"));
  // Several command names are covered, so that a lookup under any of them finds a script here
  // first.
  for (const char* command : {"chromium", "chromium-browser", "google-chrome", "google-chrome-stable"}) {
    QFile script(bin.filePath(QString::fromLatin1(command)));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes its own name, so the file tells which command ran: "chromium" leaves the
    // line chromium in it.
    script.write(QStringLiteral("#!/bin/sh\necho %1 > '%2'\n").arg(QString::fromLatin1(command), launched).toUtf8());
    script.close();
    // Without the execute permission the script could not be started from PATH.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", bin.path().toUtf8() + ":" + path);

  struct Browser {
    const char* name;
    const char* bundleIdentifier;
    const char* command;
  };
  for (const Browser& browser : {Browser{"Chromium", "org.chromium.Chromium", "chromium"},
                                 Browser{"Google Chrome", "com.google.Chrome", "google-chrome"}}) {
    SCOPED_TRACE(browser.name);
    // Otherwise the note left by Chromium would end the wait for Google Chrome before anything had
    // started.
    QFile::remove(launched);
    ChromeImportRunState state;
    state.value = ChromeImportRunState::Failed{ImportFailureCode::unknown, std::string(browser.name) + " 没有运行。",
                                               ChromeImportRecoveryAction::openBrowser(browser.name, browser.bundleIdentifier)};
    // The failed state is set directly, so the banner appears without an import having run.
    root().importRun()->setState(state);
    ASSERT_TRUE(waitUntil([this] { return shownItem("bannerAction") != nullptr; }));
    EXPECT_EQ(shownItem("bannerAction")->property("text").toString(), QStringLiteral("打开 ") + browser.name);
    ASSERT_TRUE(click("bannerAction"));
    // Waits for content, not for the file: the shell creates it for the redirection before echo
    // writes. A missing file has size 0 here.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(launched).size() > 0; }));
    QFile note(launched);
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    EXPECT_EQ(note.readAll().trimmed().toStdString(), browser.command);
  }
  qputenv("PATH", path);
}

TEST_F(FounderJourney, BadgesShowTheirHoverHelp) {
  const Article article = pasted(services(), QStringLiteral("读书会这周的共读篇目"), QStringLiteral("这周读《看不见的城市》前三章。"));
  // The part of the tag after the colon is what the hover text must show: "微信群:周末读书会" becomes
  // "微信群导入：周末读书会".
  services().graph().articles->updateClassification(article.id, {"微信群:周末读书会"}, "");
  HighlightStore::Input highlight;
  highlight.articleId = article.id;
  highlight.excerpt = "这周读《看不见的城市》前三章。";
  // The export is only recorded, under the id that create returns; the test itself writes no file
  // to that path.
  services().graph().highlights->recordExport(services().graph().highlights->create(highlight).id, "/vault/共读.md");
  root().library()->chooseTimeOrder();  // no recommendation reasons on hover
  // The tag and the export were written straight to the stores, so the window is told to read
  // again.
  root().selection()->toggleRefresh();

  ASSERT_TRUE(hover("weChatGroupBadge"));
  EXPECT_TRUE(waitUntil([this] { return shownPopupTexts().contains(QStringLiteral("微信群导入：周末读书会")); }))
      << shownPopupTexts().join(" | ").toStdString();

  ASSERT_TRUE(click("highlightLibraryButton"));
  ASSERT_TRUE(hover("exportedBadge"));
  EXPECT_TRUE(waitUntil([this] { return shownPopupTexts().contains(QStringLiteral("已导出")); }))
      << shownPopupTexts().join(" | ").toStdString();
}

// The reason a row is recommended shows beside the row, not over the search field above the list.
TEST_F(Journey, TheRecommendationReasonLeavesTheSearchFieldInSight) {
  pasted(services(), QStringLiteral("一篇值得读的长文"), QStringLiteral("慢慢读完一篇长文，再写下自己的想法。"));
  root().selection()->toggleRefresh();
  ASSERT_TRUE(waitUntil([this] { return shownRowTitle(QStringLiteral("一篇值得读的长文")) != nullptr; }));
  ASSERT_TRUE(hover("rowTitle"));
  QQuickItem* tip = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    // A depth-first search for the first popup in sight. The type is matched by its class name,
    // and the opacity check passes over a popup that has not begun to fade in. It is a
    // std::function so that it can call itself.
    std::function<QQuickItem*(QQuickItem*)> popupIn = [&](QQuickItem* from) -> QQuickItem* {
      if (from->inherits("QQuickPopupItem") && from->isVisible() && from->opacity() > 0) return from;
      for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = popupIn(child)) return found;
      return nullptr;
    };
    return (tip = popupIn(window().contentItem())) != nullptr;
  })) << "no recommendation reason shows";
  QQuickItem* search = shownItem("librarySearch");
  ASSERT_NE(search, nullptr);
  // Both rectangles are brought into scene coordinates. In their own coordinates each starts at
  // (0, 0), so they would overlap wherever the items stood.
  const QRectF tipRect = tip->mapRectToScene(QRectF(0, 0, tip->width(), tip->height()));
  const QRectF searchRect = search->mapRectToScene(QRectF(0, 0, search->width(), search->height()));
  EXPECT_FALSE(tipRect.intersects(searchRect)) << shownPopupTexts().join(" | ").toStdString();
}

TEST_F(Journey, TabSwitchesAndSearchesShowWhatWasStoredWithoutARefresh) {
  struct Road {
    const char* before;
    const char* after;
    std::function<bool()> walk;
  };
  // Each road makes the list read again in its own way: leaving the tab and coming back, or
  // searching. "小潮" is only in the new title, so the old one can't satisfy the search.
  const Road roads[] = {
      {"旧标题：候鸟的路线", "新标题：候鸟沿海岸线南飞",
       [this] { return click("libraryTab_已读完") && click("libraryTab_收件箱"); }},
      {"旧标题：潮汐的时间表", "新标题：大潮与小潮的时间表",
       [this] { return type("librarySearch", QStringLiteral("小潮")); }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.after);
    const Article article = pasted(services(), QString::fromUtf8(road.before), QStringLiteral("一段足够长的正文，说明这篇文章讲什么。"));
    // Makes sure the list has already read the old title; otherwise its first read could find the
    // new one and the road would prove nothing.
    ASSERT_TRUE(waitUntilShown(QString::fromUtf8(road.before)));
    // Another writer (a loop's update) changes the article without raising the shared refresh.
    services().graph().articles->setManualContent(article.id, road.after, article.content, article.contentHtml,
                                                  article.qualityStatus, article.importWarnings);
    ASSERT_TRUE(road.walk());
    EXPECT_TRUE(waitUntilShown(QString::fromUtf8(road.after))) << shownTitles().join(" | ").toStdString();
  }
}

// Starts where the sample can't be seen, in the removed tab with a search that finds nothing, so
// opening it has to change both.
TEST_F(Journey, OpeningTheFirstSampleShowsItsTabWithTheSearchCleared) {
  ASSERT_TRUE(click("libraryTab_已移除"));
  ASSERT_TRUE(type("librarySearch", QStringLiteral("找不到的词")));
  root().setShowOnboardingOnScreen(true);
  // Three presses lead to the step that offers the sample.
  for (int step = 0; step < 3; ++step) ASSERT_TRUE(click("primaryButton"));
  ASSERT_TRUE(click("openFirstSample"));

  ASSERT_TRUE(waitUntil([this] { return !root().showOnboardingOnScreen(); }));
  ASSERT_TRUE(root().selection()->articleId().has_value());
  // The title comes from the store by the open article's id, so the test doesn't depend on which
  // sample is first.
  const auto sample = services().graph().articles->get(*root().selection()->articleId());
  ASSERT_TRUE(sample);
  EXPECT_EQ(root().library()->tabTitle(), QStringLiteral("收件箱"));
  EXPECT_TRUE(item("librarySearch")->property("text").toString().isEmpty());
  EXPECT_TRUE(waitUntilShown(QString::fromStdString(sample->title))) << shownTitles().join(" | ").toStdString();
}

}  // namespace
}  // namespace ls::test
