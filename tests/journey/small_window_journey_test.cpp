// At the smallest window the app allows (900×600) every sheet, card and dialog fits: each control
// it shows lies inside the window and inside what clips it, or inside a list that scrolls to it,
// nothing lies past the sides of the layout that placed it, and no text runs past them, with texts
// of every length, and Tab walks it without a control keeping the key or taking it out of sight;
// and the reader's title keeps the room its host takes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/library/library_sidebar_model.h"
#include "app/services/service_graph.h"
#include "core/importing/import_attempt_store.h"
#include "core/storage/article_store.h"
#include "core/storage/highlight_store.h"
#include "screenshots/panel_screenshots.h"
#include "tests/journey/journey.h"

namespace ls::test {
namespace {

bool takesInput(const QQuickItem* item) {
  return item->inherits("QQuickAbstractButton") || item->inherits("QQuickTextInput") ||
         item->inherits("QQuickTextEdit") || item->inherits("QQuickComboBox");
}

// Hidden, or a tooltip's, which shows over whatever it likes.
bool unseen(const QQuickItem* item) {
  return !item->isVisible() || item->opacity() == 0 || (item->parent() && item->parent()->inherits("QQuickToolTip"));
}

bool scrollsVertically(const QQuickItem* item) {
  return item->inherits("QQuickFlickable") &&
         item->property("contentHeight").toDouble() > item->height() + 0.5;
}

// The controls under `item` a user cannot reach: outside the window or a clipping parent, unless
// only vertically and inside a list or page that scrolls.
void collectOutOfReach(const QQuickItem* item, QRectF shown, bool scrolls, std::vector<std::string>& found) {
  if (unseen(item)) return;
  const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  if (takesInput(item) && item->width() > 0 && item->height() > 0) {
    const bool across = rect.left() >= shown.left() - 1 && rect.right() <= shown.right() + 1;
    const bool down = rect.top() >= shown.top() - 1 && rect.bottom() <= shown.bottom() + 1;
    if (!across || !(down || scrolls)) {
      const QString name = item->objectName().isEmpty() ? item->property("text").toString() : item->objectName();
      found.push_back((name.isEmpty() ? QString::fromLatin1(item->metaObject()->className()) : name).toStdString() +
                      " at x " + std::to_string(int(rect.left())) + "–" + std::to_string(int(rect.right())) +
                      ", y " + std::to_string(int(rect.top())) + "–" + std::to_string(int(rect.bottom())));
    }
    return;
  }
  if (item->clip()) shown = shown.intersected(rect);
  scrolls = scrolls || scrollsVertically(item);
  for (const QQuickItem* child : item->childItems()) collectOutOfReach(child, shown, scrolls, found);
}

bool scrollsAcross(const QQuickItem* item) {
  return item->inherits("QQuickFlickable") && item->property("contentWidth").toDouble() > item->width() + 0.5;
}

// The texts under `item` that show past the side of the window or of what clips them, laid out
// beyond it or drawn wider than their own box without eliding, unless inside something that
// scrolls sideways.
void collectTextsPastTheirEdge(const QQuickItem* item, QRectF shown, bool scrolls, QStringList& found) {
  if (unseen(item)) return;
  const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  if (!scrolls && item->inherits("QQuickText") && !item->property("text").toString().trimmed().isEmpty()) {
    const bool unbroken = item->property("elide").toInt() == 0 && item->property("wrapMode").toInt() == 0;
    const double right = unbroken ? std::max(rect.right(), rect.left() + item->implicitWidth()) : rect.right();
    if (rect.left() < shown.left() - 1 || right > shown.right() + 1)
      found << item->property("text").toString().left(40) + " at x " + QString::number(int(rect.left())) + "–" +
                   QString::number(int(right)) + " in " + QString::number(int(shown.left())) + "–" +
                   QString::number(int(shown.right()));
  }
  if (item->clip()) shown = shown.intersected(rect);
  scrolls = scrolls || scrollsAcross(item);
  for (const QQuickItem* child : item->childItems()) collectTextsPastTheirEdge(child, shown, scrolls, found);
}

template <class Base>
class SmallWindowOf : public Base {
 protected:
  using Base::settleFrame;
  using Base::window;
  using Base::services;
  void SetUp() override {
    Base::SetUp();
    if (this->HasFatalFailure()) return;
    window().resize(900, 600);
    ASSERT_TRUE(waitUntil([this] { return window().width() == 900 && window().height() == 600; }));
    settleFrame();
  }
  // Once what slides in (a drawer, a card) has come to rest: the same places frame after frame
  // for longer than any of the app's slides lasts.
  std::vector<std::string> outOfReach() {
    const auto find = [this] {
      settleFrame();
      std::vector<std::string> found;
      const QQuickItem* content = window().contentItem();
      collectOutOfReach(content, QRectF(0, 0, content->width(), content->height()), false, found);
      return found;
    };
    std::vector<std::string> found = find();
    QElapsedTimer unchanged;
    unchanged.start();
    waitUntil([&] {
      if (std::exchange(found, find()) != found) unchanged.restart();
      return unchanged.elapsed() > 400;
    });
    return found;
  }
  std::string textsPastTheirEdge() {
    settleFrame();
    QStringList found;
    const QQuickItem* content = window().contentItem();
    collectTextsPastTheirEdge(content, QRectF(0, 0, content->width(), content->height()), false, found);
    return found.join(" | ").toStdString();
  }
  // Items a layout placed past its own sides, as the screenshots look for them.
  std::string pastTheirLayout() {
    settleFrame();
    std::string found;
    for (const std::string& problem : layoutProblems(window().contentItem()))
      found += (found.empty() ? "" : " | ") + problem;
    return found;
  }
  // What goes wrong as Tab walks `presses` times: a control that holds the keys (a second Tab
  // leaves the focus on it), or one the focus comes to that shows nowhere (outside a clipping
  // parent or the part of a page that scrolls in sight; its ring's item where it rings another).
  std::vector<std::string> tabWalkProblems(int presses) {
    std::vector<std::string> found;
    const auto add = [&](const std::string& problem) {
      if (std::find(found.begin(), found.end(), problem) == found.end()) found.push_back(problem);
    };
    const QQuickItem* before = nullptr;
    int moves = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&window(), &QQuickWindow::activeFocusItemChanged, [&] { ++moves; });
    for (int press = 0; press < presses; ++press) {
      moves = 0;
      this->press(Qt::Key_Tab);
      QCoreApplication::processEvents();
      const QQuickItem* focused = window().activeFocusItem();
      if (!focused || std::string(focused->metaObject()->className()).find("WebEngine") != std::string::npos) {
        before = nullptr;
        continue;
      }
      const std::string name = focused->objectName().isEmpty() ? focused->metaObject()->className()
                                                               : focused->objectName().toStdString();
      // The one control of a sheet is given the focus again; one that keeps the key never lets it go.
      if (focused == before && moves == 0) add("Tab stays in " + name);
      before = focused;
      const QQuickItem* item = focused;
      if (QQuickItem* rung = focused->property("focusRingItem").value<QQuickItem*>()) item = rung;
      if (item->width() <= 0 || item->height() <= 0) continue;
      const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
      for (const QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        if (!up->clip() && !up->inherits("QQuickFlickable")) continue;
        const QRectF seen = up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
        if (seen.adjusted(-1, -1, 1, 1).contains(rect)) continue;
        add(name + " out of sight, at y " + std::to_string(int(rect.top())) + "–" + std::to_string(int(rect.bottom())) +
            " where " + std::to_string(int(seen.top())) + "–" + std::to_string(int(seen.bottom())) + " shows");
        break;
      }
    }
    QObject::disconnect(counting);
    return found;
  }
  Article readable(const QString& title) {
    return runTask(services().importPastedHtml(
        title,
        QStringLiteral("<p>渡口的船每天清晨六点开出，船夫姓周，撑了三十年船。</p>"
                       "<p>镇上的孩子都坐他的船去对岸上学，下雨天他会把船篷放下来。</p>"),
        QStringLiteral("https://www.theguardian-long-host-name.example/world/2026/ferry")));
  }
};

class SmallWindow : public SmallWindowOf<Journey> {
 protected:
  // Opens each sheet of the open article's reader as a user does; each must fit the window.
  void sheetsFit(const QString& rowTitle);
};
// With the founder features, whose sheets (the creature collection, the chief) open in the reader.
using FounderSmallWindow = SmallWindowOf<FounderJourney>;

TEST_F(SmallWindow, SmallWindowJourneyEverySheetAndCardFitsTheSmallestWindow) {
  const Article plain = readable(QStringLiteral("渡口"));
  HighlightStore::Input excerpt;
  excerpt.articleId = plain.id;
  excerpt.excerpt = "船夫姓周，撑了三十年船";
  services().graph().highlights->create(excerpt);
  // And one whose texts are all too long for the window: a title and an address that do not fit,
  // an excerpt and a note without a space to break at, a removed and a read article's titles and a
  // failed import's address and reason.
  const QString longTitle = QStringLiteral(
      "Le projet de loi sur le renseignement massivement approuvé à l'Assemblée nationale française");
  const Article lengthy = runTask(services().importPastedHtml(
      longTitle, QStringLiteral("<p>渡口的船每天清晨六点开出，船夫姓周，撑了三十年船。</p>"),
      QStringLiteral("https://www.lemonde-long-host-name-for-testing.example/pixels/article/2015/05/05/"
                     "le-projet-de-loi-sur-le-renseignement-massivement-approuve.html")));
  excerpt.articleId = lengthy.id;
  excerpt.excerpt = "Supercalifragilisticexpialidociouswordthatneverbreaksanywhereatallinthislonglinetoo";
  excerpt.note = "https://example.com/a/very/long/address/without/any/spaces/that/goes/on/and/on/and/on";
  services().graph().highlights->create(excerpt);
  ArticleStore::CreateInput removed;
  removed.title = longTitle.toStdString() + "（已移除的那一篇，标题也一样长，长到放不下）";
  removed.content = "正文。";
  removed.contentHtml = "<p>正文。</p>";
  services().graph().articles->archive(services().graph().articles->create(removed).id);
  removed.title = longTitle.toStdString() + "（读完的那一篇，标题同样长得放不下）";
  services().graph().articles->complete(services().graph().articles->create(removed).id);
  ImportAttempt failed;
  failed.domain = "lemonde-long-host-name-for-testing.example";
  failed.sourceUrl = lengthy.sourceUrl;
  failed.result = ImportAttemptResult::failed;
  failed.failureCode = ImportFailureCode::sourceUnauthorized;
  failed.failureReason = "HTTP 403 Forbidden: https://www.lemonde-long-host-name-for-testing.example/account/"
                         "login?redirect=%2Fpixels%2Farticle%2F2015%2F05%2F05%2Fle-projet-de-loi";
  failed.occurredAt = services().graph().clock->now();
  services().graph().importAttempts->record(failed);
  root().selection()->toggleRefresh();
  ASSERT_TRUE(waitUntil([this] { return root().library()->completedCount() == 1 && !root().library()->working(); }));
  // The one-time note that follows a first completed article, out of the way.
  ASSERT_TRUE(click("skipButton"));
  ASSERT_TRUE(waitUntil([this] { return shownItem("onboardingCard") == nullptr; }));

  for (const Article& article : {plain, lengthy}) {
    const QString title = QString::fromStdString(article.title);
    SCOPED_TRACE(article.title);
    ASSERT_TRUE(openArticle(article));
    EXPECT_EQ(outOfReach(), std::vector<std::string>{}) << "the library and the reader";
    EXPECT_EQ(textsPastTheirEdge(), "") << "the library and the reader";
    EXPECT_EQ(pastTheirLayout(), "") << "the library and the reader";
    sheetsFit(title);
    if (HasFatalFailure()) return;
  }
}

void SmallWindow::sheetsFit(const QString& rowTitle) {
  const auto fromMenuBar = [this](const char* action) {
    return [this, action] { QMetaObject::invokeMethod(window().findChild<QObject*>(action), "trigger"); };
  };
  const auto fromReaderMenu = [this](const char* entry) {
    return [this, entry] { click("readerOverflowButton") && click(entry); };
  };
  // Each sheet opened as a user does, and the control it is for, which must show without scrolling.
  const struct {
    const char* name;
    std::function<void()> open;
    const char* shows;
  } sheets[] = {
      {"the knowledge export", [&] { press(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier); }, "exportButton"},
      {"the export preview",
       [&] { press(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier); click("previewAndExport"); },
       "exportPreviewCard"},
      {"the notes drawer", [&] { click("readerNotesButton") && click("notesNoteTab"); }, "noteSaveButton"},
      {"the notes drawer's excerpts", [&] { click("readerNotesButton") && click("notesHighlightsTab"); },
       "jumpToHighlight"},
      {"the Ask-AI drawer", [&] { click("readerAskAiButton"); }, "questionField"},
      {"the highlight library", [&] { click("highlightLibraryButton"); }, "highlightRowAction_jumpToSource"},
      {"the highlight library by article", [&] { click("highlightLibraryButton") && click("highlightByArticleTab"); },
       "highlightCards"},
      {"the global search", [&] { press(Qt::Key_K, Qt::ControlModifier); }, "globalSearchField"},
      {"the recently removed list", fromReaderMenu("readerRecentlyRemovedMenuItem"), "recentlyRemovedSheet"},
      {"the reading statistics", fromReaderMenu("readerReadingStatsMenuItem"), "readingStatsSheet"},
      {"the import records", fromReaderMenu("readerImportRecordsMenuItem"), "importDiagnosticsSheet"},
      {"the onboarding", fromMenuBar("reopenOnboardingAction"), "onboardingTitle"},
      {"the diagnostic report", fromMenuBar("diagnosticReportAction"), "reportBox"},
      {"the paste repair", [&] { openRowMenu(rowTitle) && click("pasteRepairMenuItem"); }, "pasteRepairCancel"},
  };
  for (const auto& sheet : sheets) {
    sheet.open();
    ASSERT_NE(restingItem(sheet.shows), nullptr) << sheet.name;
    EXPECT_EQ(outOfReach(), std::vector<std::string>{}) << sheet.name;
    EXPECT_EQ(textsPastTheirEdge(), "") << sheet.name;
    EXPECT_EQ(pastTheirLayout(), "") << sheet.name;
    EXPECT_EQ(tabWalkProblems(30), std::vector<std::string>{}) << sheet.name;
    // Escape closes the innermost sheet; the export preview sits on the export card.
    for (int closing = 0; closing < 3 && (shownItem(sheet.shows) || shownItem("knowledgeExportSheet")); ++closing) {
      press(Qt::Key_Escape);
      settleFrame();
    }
    ASSERT_TRUE(waitUntil([&] { return shownItem(sheet.shows) == nullptr; })) << sheet.name;
  }
}

TEST_F(SmallWindow, SmallWindowJourneyTheBulkBarsButtonsShowWholeAndDoWhatTheySay) {
  const Article ferry = readable(QStringLiteral("渡口"));
  readable(QStringLiteral("灯塔"));
  readable(QStringLiteral("山路"));
  ASSERT_TRUE(openArticle(ferry));
  LibrarySidebarModel& library = *root().library();
  // Every control of the bar (and of the undo toast above it) shows whole inside the column.
  const auto selectAllAndCheck = [&](const char* button) {
    press(Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return library.selectedCount() == 3; }));
    ASSERT_NE(restingItem(button), nullptr) << button;
    EXPECT_EQ(outOfReach(), std::vector<std::string>{}) << button;
    EXPECT_EQ(textsPastTheirEdge(), "") << button;
    EXPECT_EQ(pastTheirLayout(), "") << button;
  };

  selectAllAndCheck("bulk_cancel");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(click("bulk_cancel"));
  EXPECT_TRUE(waitUntil([&] { return shownItem("bulkBar") == nullptr; }));
  EXPECT_EQ(library.selectedCount(), 0);
  EXPECT_EQ(library.inboxCount(), 3) << "cancelling changes no article";

  selectAllAndCheck("bulk_remove");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(click("bulk_remove"));
  ASSERT_TRUE(waitUntil([&] { return library.removedCount() == 3 && !library.working(); }));
  ASSERT_NE(restingItem("undoButton"), nullptr);
  EXPECT_EQ(shownItem("bulkBar"), nullptr);
  EXPECT_EQ(outOfReach(), std::vector<std::string>{}) << "the undo toast";
  EXPECT_EQ(textsPastTheirEdge(), "") << "the undo toast";
  EXPECT_EQ(pastTheirLayout(), "") << "the undo toast";

  ASSERT_TRUE(click("libraryTab_已移除"));
  ASSERT_TRUE(waitUntilShown(QStringLiteral("渡口")));
  selectAllAndCheck("bulk_restore");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(click("bulk_restore"));
  EXPECT_TRUE(waitUntil([&] { return library.inboxCount() == 3 && library.removedCount() == 0; }));
}

TEST_F(SmallWindow, SmallWindowJourneyTheReadersTitleKeepsItsRoomBeforeTheHost) {
  for (const QString& title : {QStringLiteral("渡口"), QStringLiteral("渡口的船每天清晨六点开出，船夫姓周，撑了三十年船")}) {
    ASSERT_TRUE(openArticle(readable(title)));
    QQuickItem* shownTitle = restingItem("readerTitle");
    QQuickItem* host = restingItem("readerSourceLink");
    ASSERT_TRUE(shownTitle && host);
    settleFrame();
    if (title.size() < 4) {
      EXPECT_FALSE(shownTitle->property("truncated").toBool()) << "a short title shows whole";
    }
    EXPECT_GE(shownTitle->width(), 1.5 * host->width()) << title.toStdString();
    EXPECT_GT(host->width(), 40) << "the host still names the site";
  }
}

// The shown texts under `item`, the truncated ones marked with a trailing "…".
void collectShownTexts(const QQuickItem* item, QStringList& found) {
  if (!item->isVisible()) return;
  if (item->inherits("QQuickText"))
    found << item->property("text").toString() + (item->property("truncated").toBool() ? "…" : "");
  for (const QQuickItem* child : item->childItems()) collectShownTexts(child, found);
}

TEST_F(FounderSmallWindow, SmallWindowJourneyALibraryRowKeepsItsMarksInsideTheList) {
  const auto stored = [this](const char* title, const char* author) {
    ArticleStore::CreateInput input;
    input.title = title;
    input.author = author;
    input.sourceUrl = "https://www.lemonde-long-host-name.example/pixels/article/2015/05/05/loi.html";
    input.content = "正文。";
    input.contentHtml = "<p>正文。</p>";
    return services().graph().articles->create(input);
  };
  const Article law = stored("Le projet de loi sur le renseignement massivement approuvé à l'Assemblée（2）",
                             "Martin Untersinger (avec Damien Leloup et Morgane Tual)");
  const Article club = stored("读书会这周的共读篇目", "产品经理与设计师周末读书交流会的组织者们");
  const Article ferry = stored("渡口", "周");
  services().graph().articles->updateClassification(law.id, {}, "历史");
  services().graph().articles->updateClassification(club.id, {"微信群:产品经理与设计师周末读书交流会第二群"}, "园艺");
  for (const Article& article : {law, club, ferry}) {
    HighlightStore::Input highlight;
    highlight.articleId = article.id;
    highlight.excerpt = "正文";
    services().graph().highlights->create(highlight);
    runTask(services().setScrollPosition(0.4, article.id));
  }
  root().library()->chooseTimeOrder();
  root().selection()->toggleRefresh();
  for (const Article& article : {law, club, ferry})
    ASSERT_TRUE(waitUntilShown(QString::fromStdString(article.title))) << article.title;
  QQuickItem* list = item("libraryList");
  ASSERT_NE(list, nullptr);
  const auto shown = [list] {
    QStringList texts;
    collectShownTexts(list, texts);
    return texts;
  };
  ASSERT_TRUE(waitUntil([&] { return shown().count(QStringLiteral("读到 40%")) == 3; }))
      << shown().join(" | ").toStdString();

  EXPECT_EQ(textsPastTheirEdge(), "");
  EXPECT_EQ(pastTheirLayout(), "");
  // What gives way is the long texts: a short author and the marks show whole.
  const QStringList texts = shown();
  EXPECT_EQ(texts.count(QStringLiteral("1 摘抄")), 3) << texts.join(" | ").toStdString();
  EXPECT_EQ(texts.count(QStringLiteral("读到 40%")), 3) << texts.join(" | ").toStdString();
  for (const char* whole : {"周", "历史", "园艺"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(whole))) << whole << " in " << texts.join(" | ").toStdString();
}

TEST_F(FounderSmallWindow, SmallWindowJourneyTheFounderSheetsFitTheSmallestWindow) {
  ASSERT_TRUE(openArticle(readable(QStringLiteral("渡口"))));
  const struct {
    const char* name;
    std::function<void()> open;
    const char* shows;
  } sheets[] = {
      {"the creature collection", [&] { click("readerOverflowButton") && click("readerZooMenuItem"); }, "zooEmptyState"},
      {"the chief", [&] { click("chiefTopBarButton"); }, "chiefBackButton"},
  };
  for (const auto& sheet : sheets) {
    sheet.open();
    ASSERT_NE(restingItem(sheet.shows), nullptr) << sheet.name;
    EXPECT_EQ(outOfReach(), std::vector<std::string>{}) << sheet.name;
    EXPECT_EQ(textsPastTheirEdge(), "") << sheet.name;
    EXPECT_EQ(pastTheirLayout(), "") << sheet.name;
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return shownItem(sheet.shows) == nullptr; })) << sheet.name;
  }
}

}  // namespace
}  // namespace ls::test
