// The chief mascot's page with motion allowed, on a presence driven by hand: the window's frames
// drive the rig only while a pose moves, the mascot breathes while it rests, and once it has
// fallen asleep the page's own pulse stops too, so nothing is left to redraw.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QVariantMap>

#include <chrono>

#include "app/sanctuary/focus_creature_art.h"
#include "app/sanctuary/tindrel_presence_model.h"
#include "tests/app/support/qml_view_fixture.h"

namespace ls {
namespace {

class ChiefPageMotionTest : public ::testing::Test, public test::QmlViewFixture {
 protected:
  void SetUp() override {
    tokens.setReduceMotion(false);
    const QVariantMap chief{{"relationshipName", QStringLiteral("初见")},
                            {"litFraction", 0.12},
                            {"growthProgress", 0.0},
                            {"growthAccessibilityLabel", QStringLiteral("成长阶段：初见，月相进度")},
                            {"presence", QVariant::fromValue<QObject*>(&presence)},
                            {"backLabel", QStringLiteral("关闭")}};
    ASSERT_TRUE(loadUrl(viewUrl(QStringLiteral("Sanctuary"), QStringLiteral("ChiefTindrelCompanionPage")),
                        {{"chief", chief}}, {720, 640}));
    settle();
  }
  void TearDown() override { root.reset(); }
  static void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  Timestamp at(double seconds) const {
    return epoch + std::chrono::duration_cast<Timestamp::duration>(std::chrono::duration<double>(seconds));
  }
  bool running(const char* name) const {
    auto* object = root->findChild<QObject*>(QString::fromUtf8(name));
    EXPECT_TRUE(object) << name;
    return object && object->property("running").toBool();
  }

  Timestamp epoch = timestampFromSeconds(1.8e9);
  TindrelPresenceModel presence{ChiefTindrelPresence::driverSeed, [this] { return epoch; },
                                ChiefTindrelPresence::cachedArtwork(), false};
};

TEST_F(ChiefPageMotionTest, FramesFollowThePoseAndSleepStillsThePage) {
  // Awake and resting: the mascot and the page breathe; no frames are asked for.
  EXPECT_FALSE(running("rigFrames"));
  EXPECT_TRUE(running("rigBreathClock"));
  EXPECT_TRUE(running("chiefBreathClock"));

  bool sawFrames = false;
  for (double t = 0; t <= 100 && !presence.asleep(); t += 0.5) {
    presence.advanceTo(at(t));
    settle();
    EXPECT_EQ(running("rigFrames"), presence.moving()) << "at " << t;
    EXPECT_EQ(running("rigBreathClock"), presence.activePose() == QStringLiteral("idle")) << "at " << t;
    sawFrames = sawFrames || presence.moving();
  }
  EXPECT_TRUE(sawFrames);
  ASSERT_TRUE(presence.asleep());
  for (double t = 100.5; t <= 102; t += 0.5) presence.advanceTo(at(t));
  settle();
  EXPECT_FALSE(running("rigFrames"));
  EXPECT_FALSE(running("rigBreathClock"));
  EXPECT_FALSE(running("chiefBreathClock"));
}

TEST_F(ChiefPageMotionTest, ReduceMotionStopsEverything) {
  tokens.setReduceMotion(true);
  settle();
  EXPECT_TRUE(presence.reduceMotion());
  EXPECT_FALSE(running("rigFrames"));
  EXPECT_FALSE(running("rigBreathClock"));
  EXPECT_FALSE(running("chiefBreathClock"));
}

}  // namespace
}  // namespace ls
