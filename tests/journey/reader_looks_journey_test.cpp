// What a Chinese-speaking user on an English (or C) Linux system sees around the reader: the
// focus switch in the reader's own top bar with the Ask-AI drawer below it, the notes drawer in
// the interface's language, and the tour and the report speaking of this system.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QLocale>
#include <QRegularExpression>

#include "app/onboarding/beta_feedback_model.h"
#include "app/onboarding/beta_onboarding_host.h"
#include "app/reader/reader_pane_model.h"
#include "app/services/service_graph.h"
#include "core/storage/highlight_store.h"
#include "tests/journey/journey.h"

namespace ls::test {
namespace {

Article tideArticle(AppServices& services) {
  return runTask(services.importPastedHtml(
      QStringLiteral("潮汐的道理"),
      QStringLiteral("<p>海边的人都知道，潮水一天涨两次、落两次，每天比前一天晚大约五十分钟。渔民按潮水出海，"
                     "赶海的人按潮水下滩，谁也不会在涨潮时走到礁石外面去。</p><p>潮汐的起落和月亮的位置有关，"
                     "初一和十五前后的大潮最大，上弦和下弦时的小潮最小，这是祖辈传下来的经验。</p>"),
      QString()));
}

QRectF sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

TEST_F(Journey, TheReadersTopBarCarriesTheFocusSwitchAndTheAskAiDrawerOpensBelowIt) {
  ASSERT_TRUE(openArticle(tideArticle(services())));
  // No strip of its own above the reader: the reader's bar is the column's top row.
  QQuickItem* bar = restingItem("readerTopBar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(sceneRect(bar).top(), sceneRect(item("readerColumn")).top());

  ASSERT_TRUE(click("focusModeButton"));
  EXPECT_TRUE(waitUntil([this] { return root().isFocusMode() && !shownItem("libraryColumn"); }));
  ASSERT_TRUE(click("focusModeButton"));
  EXPECT_TRUE(waitUntil([this] { return !root().isFocusMode() && shownItem("libraryColumn"); }));

  ASSERT_TRUE(click("readerAskAiButton"));
  ASSERT_NE(restingItem("askAiColumn"), nullptr);
  // The drawer covers the body, not the bar: its buttons stay within reach.
  EXPECT_GE(sceneRect(item("askAiDrawerLoader")).top(), sceneRect(shownItem("readerTopBar")).bottom() - 0.5);
  EXPECT_NE(shownItem("readerAskAiButton"), nullptr);
}

TEST_F(Journey, NotesJourneyTheDrawerSpeaksTheInterfacesLanguage) {
  // The journeys run on a system locale that is not Chinese (journey_main.cpp).
  EXPECT_NE(QLocale::system().language(), QLocale::Chinese);
  EXPECT_EQ(QLocale().name(), QStringLiteral("zh_CN"));

  const Article article = tideArticle(services());
  ASSERT_TRUE(openArticle(article));
  root().reader()->saveHighlight(QStringLiteral("潮水一天涨两次"), QString());
  ASSERT_TRUE(click("readerNotesButton"));
  ASSERT_NE(restingItem("noteEditor"), nullptr);
  // The new note's template is the drawer's, not an edit of the user's.
  EXPECT_EQ(shownItem("noteStatus"), nullptr);

  ASSERT_TRUE(click("notesHighlightsTab"));
  QQuickItem* date = restingItem("highlightCreatedAt");
  ASSERT_NE(date, nullptr);
  const auto highlights = services().graph().highlights->list(article.id);
  ASSERT_EQ(highlights.size(), 1u);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(highlights[0].createdAt.time_since_epoch());
  const QString shown = date->property("text").toString();
  EXPECT_EQ(shown, QLocale(QLocale::Chinese, QLocale::China)
                       .toString(QDateTime::fromMSecsSinceEpoch(ms.count()), QLocale::ShortFormat));
  EXPECT_FALSE(shown.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << shown.toStdString();
  // A screen reader hears the excerpt and its date, not only the button beside it.
  QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(shownItem("notesHighlightRow"));
  ASSERT_NE(heard, nullptr);
  EXPECT_EQ(heard->role(), QAccessible::ListItem);
  EXPECT_EQ(heard->text(QAccessible::Name), QStringLiteral("潮水一天涨两次"));
  EXPECT_EQ(heard->text(QAccessible::Description), shown);
}

TEST_F(Journey, TheTourAndTheReportSpeakOfThisSystem) {
  BetaOnboardingHost* host = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (host = root().findChild<BetaOnboardingHost*>()) != nullptr; }));
  root().setShowOnboardingOnScreen(true);
  QQuickItem* version = restingItem("onboardingVersion");
  ASSERT_NE(version, nullptr);
  const QString text = version->property("text").toString();
  EXPECT_TRUE(text.startsWith(QStringLiteral("版本 "))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("版本：版本"))) << text.toStdString();
  root().setShowOnboardingOnScreen(false);

  root().setShowBetaFeedback(true);
  BetaFeedbackModel* feedback = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    feedback = qobject_cast<BetaFeedbackModel*>(host->feedback());
    return feedback && feedback->hasReport();
  }));
  const QString report = feedback->reportText();
  EXPECT_TRUE(report.contains(QRegularExpression(QStringLiteral("\nlinux: (\\d+\\.\\d+\\.\\d+|\\?)\n"))))
      << report.toStdString();
  EXPECT_FALSE(report.contains(QStringLiteral("macos"))) << report.toStdString();
}

}  // namespace
}  // namespace ls::test
