// A focus round in the reader gives the window back as it found it: finishing the article ends
// the round out of the full screen the round put the window in, without the tour coming up over
// the round's result; F11 and Escape take the window in and out of full screen.
#include <gtest/gtest.h>

#include <QTest>

#include "app/sanctuary/reader_sanctuary_controller.h"
#include "tests/journey/journey.h"

namespace ls::test {
namespace {

class FocusRound : public Journey {
 protected:
  bool fullScreen() const { return window().windowStates().testFlag(Qt::WindowFullScreen); }
  bool roundRunning() const { return root().sanctuary()->sanctuarySession().has_value(); }

  // Opens an article and starts a round on it from the growth-point button.
  void startRound() {
    const Article article = runTask(services().importPastedHtml(
        QStringLiteral("灯塔守夜人"),
        QStringLiteral("<p>灯塔建在岬角最高处，守夜人每天傍晚沿着一百二十级石阶上去，擦亮透镜，添上灯油。"
                       "风大的夜里，他要每隔一小时爬上去看一次，怕火苗被吹灭。</p><p>后来灯塔通了电，"
                       "守夜人的活少了许多，可他还是每晚上去，说不看一眼睡不着。</p>"),
        QString()));
    ASSERT_TRUE(openArticle(article));
    ASSERT_FALSE(fullScreen());
    ASSERT_FALSE(root().isFocusMode());
    ASSERT_TRUE(click("growthPointButton"));
    ASSERT_TRUE(waitUntil([this] { return roundRunning() && fullScreen(); }));
  }
};

TEST_F(FocusRound, FocusRoundJourneyFinishingTheArticleGivesTheWindowBackAndTheTourWaits) {
  startRound();
  ASSERT_TRUE(root().isFocusMode());
  ASSERT_TRUE(click("readerCompleteButton"));
  ASSERT_TRUE(waitUntil([this] { return !roundRunning(); }));
  EXPECT_TRUE(waitUntil([this] { return !fullScreen(); })) << "the round left the window in full screen";
  EXPECT_TRUE(waitUntil([this] { return !root().isFocusMode(); }));
  EXPECT_FALSE(root().showOnboardingOnScreen()) << "the tour covers the round's end";

  // The round's result comes first; once it is seen, the next refresh brings the tour's Obsidian
  // page for the newly finished article.
  ASSERT_TRUE(click("encounterBanner"));
  ASSERT_TRUE(click("harvestCloseButton"));
  EXPECT_FALSE(root().showOnboardingOnScreen());
  root().selection()->toggleRefresh();
  ASSERT_NE(restingItem("onboardingCard"), nullptr);
  EXPECT_EQ(shownItem("onboardingTitle")->property("text").toString().toStdString(), "导出到 Obsidian");
}

TEST_F(FocusRound, FocusRoundJourneyF11AndEscapeTakeTheWindowInAndOutOfFullScreen) {
  QTest::keyClick(&window(), Qt::Key_F11);
  EXPECT_TRUE(waitUntil([this] { return fullScreen(); }));
  QTest::keyClick(&window(), Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([this] { return !fullScreen(); }));
  QTest::keyClick(&window(), Qt::Key_F11);
  EXPECT_TRUE(waitUntil([this] { return fullScreen(); }));
  QTest::keyClick(&window(), Qt::Key_F11);
  EXPECT_TRUE(waitUntil([this] { return !fullScreen(); }));

  // Within a round Escape keeps to the reader; F11 leaves, which ends the round as leaving the
  // full screen does.
  startRound();
  ASSERT_TRUE(waitUntil([this] { return !root().sanctuary()->sanctuaryFullscreenTransition(); }));
  QTest::keyClick(&window(), Qt::Key_Escape);
  EXPECT_TRUE(fullScreen());
  EXPECT_TRUE(roundRunning());
  QTest::keyClick(&window(), Qt::Key_F11);
  EXPECT_TRUE(waitUntil([this] { return !roundRunning(); }));
  EXPECT_FALSE(fullScreen());
  EXPECT_TRUE(waitUntil([this] { return !root().isFocusMode(); }));
}

}  // namespace
}  // namespace ls::test
