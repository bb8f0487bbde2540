// A focus round in the reader gives the window back as it found it: finishing the article ends
// the round out of the full screen the round put the window in, without the tour coming up over
// the round's result, whose card fits the window and whose creature waits to be claimed; F11 and
// Escape take the window in and out of full screen; the result's banner and a claimed creature's
// plate open by the keyboard.
#include <gtest/gtest.h>

#include <QTest>

#include <functional>

#include "app/reader/reader_pane_model.h"
#include "app/sanctuary/reader_sanctuary_controller.h"
#include "tests/journey/journey.h"

namespace ls::test {
namespace {

class FocusRound : public Journey {
 protected:
  bool fullScreen() const { return window().windowStates().testFlag(Qt::WindowFullScreen); }
  bool roundRunning() const { return root().sanctuary()->sanctuarySession().has_value(); }
  // Presses Tab until `item` has the focus (at most 30 times), then waits for the keyboard's ring
  // round it; a failure, with the reason, when either never comes.
  ::testing::AssertionResult tabbedToWithItsRing(QQuickItem* item) {
    for (int tab = 0; window().activeFocusItem() != item && tab < 30; ++tab) press(Qt::Key_Tab);
    if (window().activeFocusItem() != item) return ::testing::AssertionFailure() << "Tab never reached it";
    if (!ringedRound(item)) return ::testing::AssertionFailure() << "no ring round it";
    return ::testing::AssertionSuccess();
  }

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

// An item's rectangle in the window.
QRectF sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// What of the item shows: its rectangle within every clipping item above it and the window.
QRectF visibleRect(QQuickItem* item) {
  QRectF shown = sceneRect(item);
  for (QQuickItem* above = item->parentItem(); above; above = above->parentItem()) {
    if (above->clip()) shown &= sceneRect(above);
  }
  return shown & QRectF(QPointF(0, 0), item->window()->size());
}

// The result of a round finished by hand: its encounter banner keeps clear of the completion
// banner and its buttons; its card shows whole, buttons included, at the window's default size and at
// its smallest; a click beside the card sets the result aside, and the creature can still be
// claimed from the growth point.
TEST_F(FocusRound, FocusRoundJourneyTheResultFitsTheWindowAndACreatureSetAsideCanStillBeClaimed) {
  const Article other = runTask(services().importPastedHtml(
      QStringLiteral("渡口"), QStringLiteral("<p>渡船每天早晚各开一班，船老大看天色决定走不走。</p>"), QString()));
  window().resize(1280, 820);
  startRound();
  ASSERT_TRUE(click("readerCompleteButton"));
  ASSERT_NE(restingItem("encounterBanner"), nullptr);
  const QRectF encounter = sceneRect(shownItem("encounterBanner"));
  QQuickItem* completion = shownItem("readerCompletionBanner");
  ASSERT_NE(completion, nullptr);
  ASSERT_NE(shownItem("returnToListButton"), nullptr);
  EXPECT_FALSE(encounter.intersects(sceneRect(completion))) << "the encounter banner lies over the completion banner";

  const auto cardShowsWhole = [&] {
    for (const char* part : {"harvestCard", "harvestTitle", "closingLine", "claimButton", "harvestCloseButton"}) {
      QQuickItem* shown = restingItem(part);
      if (!shown) return false;
      const QRectF whole = sceneRect(shown);
      const QRectF seen = visibleRect(shown);
      EXPECT_TRUE(seen.width() > whole.width() - 0.5 && seen.height() > whole.height() - 0.5)
          << part << " is cut off at " << window().width() << "×" << window().height() << ": " << seen.height()
          << " of its " << whole.height() << " px show";
    }
    return true;
  };
  ASSERT_TRUE(click("encounterBanner"));
  ASSERT_TRUE(cardShowsWhole());

  // A click beside the card.
  QQuickItem* backdrop = shownItem("sheetBackdrop");
  ASSERT_NE(backdrop, nullptr);
  QTest::mouseClick(&window(), Qt::LeftButton, {}, backdrop->mapToScene(QPointF(12, 12)).toPoint());
  ASSERT_TRUE(waitUntil([&] { return shownItem("claimButton") == nullptr; }));
  EXPECT_TRUE(root().sanctuary()->sanctuaryZoo().empty());

  ASSERT_TRUE(openArticle(other));
  QQuickItem* growth = restingItem("growthPointButton");
  ASSERT_NE(growth, nullptr);
  EXPECT_EQ(growth->property("help").toString(), QStringLiteral("有未揭晓的相遇，点击看看"));
  window().resize(window().minimumSize());
  ASSERT_TRUE(click("growthPointButton"));
  ASSERT_TRUE(cardShowsWhole());
  ASSERT_TRUE(click("claimButton"));
  EXPECT_TRUE(waitUntil([&] { return root().sanctuary()->sanctuaryZoo().size() == 1; }));
}

// The round's encounter banner opens its result by the keyboard too: Tab reaches it and Space
// opens the result's card.
TEST_F(FocusRound, FocusRoundJourneyTheEncounterBannerOpensByTheKeyboard) {
  startRound();
  ASSERT_TRUE(click("readerCompleteButton"));
  QQuickItem* banner = restingItem("encounterBanner");
  ASSERT_NE(banner, nullptr);
  ASSERT_TRUE(tabbedToWithItsRing(banner)) << "the encounter banner";
  press(Qt::Key_Space);
  EXPECT_NE(restingItem("claimButton"), nullptr) << "Space did not open the round's result";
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

// With the founder features the claimed creature joins the collection, whose plate the keyboard
// reaches, with its ring, and opens with Return, as a click does.
class FounderFocusRound : public FocusRound {
 protected:
  void SetUp() override {
    enableFounderFeatures();
    FocusRound::SetUp();
  }
  // The collection's first plate that shows, whose name holds its creature's id.
  static QQuickItem* plateShown(QQuickItem* item) {
    if (!item->isVisible()) return nullptr;
    if (item->objectName().startsWith("zooCard_")) return item;
    for (QQuickItem* child : item->childItems())
      if (QQuickItem* found = plateShown(child)) return found;
    return nullptr;
  }
};

TEST_F(FounderFocusRound, FocusRoundJourneyTheCollectionsPlateOpensByTheKeyboard) {
  startRound();
  ASSERT_TRUE(click("readerCompleteButton"));
  ASSERT_TRUE(click("encounterBanner"));
  ASSERT_TRUE(click("claimButton"));
  ASSERT_TRUE(waitUntil([&] { return root().sanctuary()->sanctuaryZoo().size() == 1; }));
  if (!shownItem("zooGrid")) {
    ASSERT_TRUE(click("readerOverflowButton") && click("readerZooMenuItem"));
  }
  QQuickItem* plate = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (plate = plateShown(window().contentItem())) != nullptr; }))
      << "the claimed creature is not in the collection";
  ASSERT_TRUE(tabbedToWithItsRing(plate)) << "the creature's plate";
  press(Qt::Key_Return);
  EXPECT_NE(restingItem("companionBackButton"), nullptr) << "Return did not open the creature's page";
}

// What the sanctuary's pages say in plain text, a screen reader hears: the round's result, the
// collection, a creature's page and the chief's.
TEST_F(FounderFocusRound, FocusRoundJourneyEveryTextOfTheSanctuaryIsHeard) {
  startRound();
  EXPECT_EQ(unheardTexts(window().contentItem()), "") << "during the round";
  ASSERT_TRUE(click("readerCompleteButton"));
  ASSERT_TRUE(click("encounterBanner"));
  ASSERT_NE(restingItem("claimButton"), nullptr);
  EXPECT_EQ(unheardTexts(window().contentItem()), "") << "the round's result";
  ASSERT_TRUE(click("claimButton"));
  ASSERT_TRUE(waitUntil([&] { return root().sanctuary()->sanctuaryZoo().size() == 1; }));
  if (!shownItem("zooGrid")) {
    ASSERT_TRUE(click("readerOverflowButton") && click("readerZooMenuItem"));
  }
  ASSERT_NE(restingItem("zooGrid"), nullptr);
  EXPECT_EQ(unheardTexts(window().contentItem()), "") << "the collection";
  QQuickItem* plate = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (plate = plateShown(window().contentItem())) != nullptr; }));
  clickAt(plate);
  ASSERT_NE(restingItem("companionBackButton"), nullptr);
  EXPECT_EQ(unheardTexts(window().contentItem()), "") << "the creature's page";
  press(Qt::Key_Escape);
  for (int closing = 0; closing < 3 && shownItem("zooGrid"); ++closing) {
    press(Qt::Key_Escape);
    waitUntil([&] { return shownItem("zooGrid") == nullptr; }, 2000);
  }
  ASSERT_TRUE(click("chiefTopBarButton"));
  ASSERT_NE(restingItem("chiefBackButton"), nullptr);
  EXPECT_EQ(unheardTexts(window().contentItem()), "") << "the chief's page";
}

}  // namespace
}  // namespace ls::test
