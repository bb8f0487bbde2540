// The sanctuary's views loaded offscreen over sample scenes and driven through the reader's
// controller: the harvest card, claiming into the collection, a companion page, the chief page.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QCoreApplication>
#include <QQmlComponent>

#include "app/sanctuary/reader_sanctuary_controller.h"
#include "core/sanctuary/focus_sanctuary_store.h"
#include "core/sanctuary/focus_sanctuary_stores.h"
#include "screenshots/sanctuary_sample_scene.h"
#include "tests/app/support/qml_view_fixture.h"

namespace ls {
namespace {

// Loads the sanctuary's QML into an offscreen window and checks what a reader would see and what
// the controller and stores then hold. All tests but the animal card's prepare a sample scene,
// load the layer over it, and then compare texts and visibility. Buttons are pressed by invoking
// their clicked signal, after which events must settle before anything is read. The animal card is
// loaded alone from a plain content map. The loaded items are bound to the scene's controller, so
// the view has to go before the scene.
class SanctuaryViewsTest : public ::testing::Test, public test::QmlViewFixture {
 protected:
  void TearDown() override {
    // Drops the view first: its bindings still point at the controller the scene supplies.
    root.reset();
    scene.reset();
  }

  // Returns void because ASSERT_TRUE needs a void function to return from.
  void load(bool collectionVisible, const std::function<void(SanctuarySampleScene&)>& setup) {
    scene = std::make_unique<SanctuarySampleScene>(collectionVisible);
    // The setup runs before the layer is loaded, so the view opens straight in the state under
    // test and no transition from an earlier state is involved.
    setup(*scene);
    ASSERT_TRUE(show(scene->loadLayer(engine), {1000, 900}));
    settle();
  }
  static void settle() {
    // Handling one event can post others, so one pass may not be enough. The fixed count also ends
    // when something keeps posting.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // Faded out counts as not shown.
  static bool shown(QQuickItem* item) { return item && item->isVisible() && item->opacity() > 0; }

  std::unique_ptr<SanctuarySampleScene> scene;
};

TEST_F(SanctuaryViewsTest, HarvestCardShowsEverythingAtOnceUnderReduceMotionAndClaims) {
  load(true, [](auto& s) { s.revealHarvest(); });
  auto* card = find("harvestCard");
  ASSERT_TRUE(shown(card));
  // Copied by value, because the id is needed again after the claim has changed the scene.
  const auto creature = scene->stores().sessions->sessions().back().creature;
  EXPECT_EQ(text("harvestTitle").toStdString(), creature.name + "来了");
  EXPECT_EQ(text("statsLine").toStdString(), "专注 25 分钟 · 摘抄 3 条");
  EXPECT_TRUE(shown(find("closingLine")));
  EXPECT_TRUE(shown(find("energyRow")));
  EXPECT_NE(text("energyNumber"), "0");  // the final number at once
  EXPECT_TRUE(shown(find("claimButton")));
  EXPECT_TRUE(shown(find("zooButton")));
  EXPECT_TRUE(shown(find("creatureArt")));

  QMetaObject::invokeMethod(find<QObject>("claimButton"), "clicked");
  settle();
  // The card has to be gone from the item tree, not just hidden, hence find() without shown().
  EXPECT_FALSE(find("harvestCard"));
  EXPECT_TRUE(scene->controller().showSanctuaryZoo());
  EXPECT_TRUE(shown(find("zooGrid")));
  // Collection cards carry the creature's id in their object name, which ties this card to the
  // creature just claimed.
  EXPECT_TRUE(find(("zooCard_" + creature.id).c_str()));
}

TEST_F(SanctuaryViewsTest, HiddenCollectionShowsTheChiefOnTheCard) {
  load(false, [](auto& s) { s.revealHarvest(); });
  EXPECT_EQ(text("harvestTitle"), QStringLiteral("首席栖铃来了"));
  EXPECT_TRUE(shown(find("chiefRig")));
  EXPECT_FALSE(shown(find("zooButton")));
  // Besides swapping the creature for the chief and withholding the way to the collection, the
  // hidden collection gives the claim button this wording.
  EXPECT_EQ(find<QObject>("claimButton")->property("text").toString(), QStringLiteral("收下相遇"));
}

TEST_F(SanctuaryViewsTest, CompanionPageToggles) {
  std::string id;
  load(true, [&](auto& s) {
    s.adopt(2);
    // The id exists only once the scene has adopted its creatures, so the setup hands it out
    // through the captured reference.
    id = s.stores().sessions->zoo().front().creature.id;
    s.openCollection(id);
  });
  EXPECT_EQ(text("companionStatus"), QStringLiteral("它在自己的书页里休息，随时等你来叫。"));
  EXPECT_FALSE(shown(find("readingBadge")));
  QMetaObject::invokeMethod(find<QObject>("companionToggle"), "clicked");
  settle();
  // One press has to reach the companion store, the page's text and badge, and the view state, so
  // each is checked.
  EXPECT_EQ(scene->stores().companion->selectedCreatureId(), id);
  EXPECT_EQ(text("companionStatus"), QStringLiteral("它把位置挪到你的阅读灯旁，正陪你读。"));
  EXPECT_TRUE(shown(find("readingBadge")));
  EXPECT_TRUE(scene->controller().viewState().value("companionButtonVisible").toBool());
  QMetaObject::invokeMethod(find<QObject>("companionBackButton"), "clicked");
  settle();
  EXPECT_TRUE(shown(find("zooGrid")));
}

// The third sample creature's rarity pushes its habitat to a line of its own; its row keeps one
// height, the next row its own.
TEST_F(SanctuaryViewsTest, CollectionRowsKeepOneHeight) {
  load(true, [](auto& s) {
    s.adopt(4);
    s.openCollection();
  });
  std::vector<QQuickItem*> cards;
  for (const auto& entry : scene->stores().sessions->zoo()) cards.push_back(find(("zooCard_" + entry.creature.id).c_str()));
  ASSERT_EQ(cards.size(), 4u);
  // Puts the cards in reading order whatever order zoo() gives: the first three are the upper row,
  // the fourth starts the next.
  std::sort(cards.begin(), cards.end(), [](auto* a, auto* b) { return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x(); });
  ASSERT_TRUE(cards[0] && cards[3]);
  const auto tallest = std::max({cards[0]->implicitHeight(), cards[1]->implicitHeight(), cards[2]->implicitHeight()});
  // Shows that the natural heights in the row really differ; otherwise the equal heights checked
  // next would prove nothing.
  EXPECT_GT(tallest, std::min({cards[0]->implicitHeight(), cards[1]->implicitHeight(), cards[2]->implicitHeight()}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cards[i]->height(), tallest) << i;
  // Alone in its row, the fourth card keeps its natural height and is not stretched to match the
  // row above.
  EXPECT_EQ(cards[3]->height(), cards[3]->implicitHeight());
}

TEST_F(SanctuaryViewsTest, TopBarShowsTheCompanionsPortraitElseTheChiefsMoon) {
  load(true, [](auto& s) { s.adopt(1); });
  QQmlComponent component(&engine, viewUrl(QStringLiteral("Sanctuary"), QStringLiteral("SanctuaryTopBarButtons")));
  // The test body owns the bar, so it is destroyed before TearDown drops the scene. The controller
  // is passed as an initial property so that the first bindings already find it.
  std::unique_ptr<QQuickItem> bar(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
      {{"controller", QVariant::fromValue<QObject*>(&scene->controller())}})));
  ASSERT_TRUE(bar) << component.errorString().toStdString();
  // Sets only the visual parent, which puts the bar into the window; ownership stays with the
  // unique_ptr.
  bar->setParentItem(window.contentItem());
  settle();
  auto* chief = test::findItem(bar.get(), QStringLiteral("chiefTopBarButton"));
  auto* companion = test::findItem(bar.get(), QStringLiteral("companionTopBarButton"));
  EXPECT_TRUE(shown(chief));
  EXPECT_FALSE(shown(companion));

  const auto creature = scene->stores().sessions->zoo().front().creature;
  scene->openCollection(creature.id);
  // toggleCompanion() takes no id, so the creature's page is opened first.
  scene->controller().toggleCompanion();
  settle();
  EXPECT_FALSE(shown(chief));
  ASSERT_TRUE(shown(companion));
  EXPECT_EQ(companion->property("help").toString().toStdString(), creature.name + "正在陪读");
  auto* portrait = test::findItem(companion, QStringLiteral("companionPortrait"));
  ASSERT_TRUE(shown(portrait));
  EXPECT_TRUE(portrait->property("source").toString().endsWith(QStringLiteral(".svg")));
  EXPECT_EQ(portrait->property("status").toInt(), 1);  // Image.Ready: the picture, not the emoji
}

// On a narrow card a long rarity label pushes the habitat to a line of its own; it is never cut away.
TEST_F(SanctuaryViewsTest, AnimalCardKeepsItsHabitatBesideALongRarity) {
  // ownLine is the expected layout: the short label leaves the habitat at y 0 beside it, the long
  // one pushes it down to y > 0.
  struct Case {
    const char* rarity;
    const char* label;
    bool ownLine;
  } cases[] = {{"common", "常见", false}, {"uncommon", "少见·灯下偶遇", true}};
  for (const auto& c : cases) {
    const QVariantMap content{{"id", "c"},          {"emoji", "🐼"},   {"name", "竹影熊猫"},          {"species", "熊猫"},
                              {"blurb", "竹叶斗篷看书郎"}, {"rarity", c.rarity}, {"rarityLabel", QString::fromUtf8(c.label)},
                              {"habitatName", "竹檐阁"}, {"plateIndex", "Nº 03"}, {"art", ""}, {"accessibleName", ""}};
    auto* card = loadUrl(viewUrl(QStringLiteral("Sanctuary"), QStringLiteral("FocusSanctuaryAnimalCard")),
                         {{"content", content}}, {210, 480});
    ASSERT_TRUE(card) << c.rarity;
    settle();
    auto* habitat = find("cardHabitat");
    ASSERT_TRUE(habitat) << c.rarity;
    EXPECT_GE(habitat->width(), 45) << c.rarity;  // the leaf and three characters
    EXPECT_EQ(habitat->y() > 0, c.ownLine) << c.rarity;
  }
}

TEST_F(SanctuaryViewsTest, ChiefSheetWithMoonAndGrowth) {
  load(false, [](auto& s) { s.openChief(); });
  ASSERT_TRUE(shown(find("chiefStage")));
  EXPECT_TRUE(find("moonGlyph"));
  EXPECT_EQ(find<QObject>("chiefBackButton")->property("text").toString(), QStringLiteral("关闭"));
  // The presence sits two maps deep in the view state. A missing entry converts to a null pointer,
  // which the assertion catches before its property is read.
  auto* presence = scene->controller().viewState().value("chief").toMap().value("presence").value<QObject*>();
  ASSERT_TRUE(presence);
  EXPECT_TRUE(presence->property("reduceMotion").toBool());  // no ticking, the plain figure
  QMetaObject::invokeMethod(find<QObject>("chiefBackButton"), "clicked");
  settle();
  // Closing must also clear the controller's flag, not just remove the page.
  EXPECT_FALSE(scene->controller().showChiefTindrelCompanion());
}

}  // namespace
}  // namespace ls
