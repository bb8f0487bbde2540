/*
 * Checks the hint shown while a focus session runs: which creature is near, where, and how far the
 * reader has come. A preview is computed from a session and a moment in time, and its progress
 * label is then derived from the remaining and total seconds it stores. The last tests cover the
 * text helpers and the raw values used by the same feature.
 */
#include "core/sanctuary/focus_reading_encounter_preview.h"

#include <gtest/gtest.h>

#include "core/sanctuary/focus_sanctuary_store.h"
#include "core/sanctuary/focus_zoo_collection_surface.h"
#include "sanctuary_test_support.h"

namespace ls {
namespace {

namespace motivation = FocusSanctuaryMotivation;
using namespace std::chrono_literals;

// Every session starts at the same moment and is planned for 1500 seconds, so the tests can state
// times as offsets from startedAt.
FocusSession sessionWith(FocusCreature creature) {
  return FocusSession(test::uuidNumber(1), 3, std::move(creature), test::at("2025-03-01T08:00:00Z"), 1500);
}

TEST(FocusReadingEncounterPreview, StarJellyfishOneHundredSecondsIn) {
  FocusSession session = sessionWith(FocusSanctuaryStore::creature(4));
  // Part seconds are dropped: 100.7 seconds count as 100, leaving 1500 - 100 = 1400, and the label
  // shows 1 minute 40.
  auto preview = motivation::readingEncounterPreview(session, session.startedAt + 100700ms);
  EXPECT_EQ(preview, (FocusReadingEncounterPreview{"星河水母", "纸页背面隐约看见伞里漂着碎书页。", "星池",
                                                   "星池里似乎有星河水母的轮廓，安静读毕本篇它就会靠近。", 1400, 1500}));
  EXPECT_EQ(preview.progressLabel(), "已读 1 分 40 秒 · 读毕本篇它就靠近了");
}

// The label shows total minus remaining, held between zero and the total. At 5000 seconds
// remaining stops at 0, so it reads 25 minutes. With the two extreme numbers the plain subtraction
// would overflow; the result is held at INT64_MAX seconds, which is 153722867280912930 minutes and
// 7 seconds.
TEST(FocusReadingEncounterPreview, ProgressLabelAroundTheMinuteAndOutsideTheSession) {
  FocusSession session = sessionWith(FocusSanctuaryStore::creature(4));
  auto label = [&](std::chrono::milliseconds offset) {
    return motivation::readingEncounterPreview(session, session.startedAt + offset).progressLabel();
  };
  EXPECT_EQ(label(59s), "已读 59 秒 · 读毕本篇它就靠近了");
  EXPECT_EQ(label(60s), "已读 1 分 0 秒 · 读毕本篇它就靠近了");
  EXPECT_EQ(label(5000s), "已读 25 分 0 秒 · 读毕本篇它就靠近了");
  EXPECT_EQ(motivation::readingEncounterPreview(session, session.startedAt + 5000s).remainingSeconds, 0);
  // Before the start remaining may exceed the total: 1500 + 30 = 1530. The label turns the
  // resulting -30 into 0.
  auto before = motivation::readingEncounterPreview(session, session.startedAt - 30s);
  EXPECT_EQ(before.remainingSeconds, 1530);
  EXPECT_EQ(before.progressLabel(), "已读 0 秒 · 读毕本篇它就靠近了");
  // Hand-made extremes stay in range.
  EXPECT_EQ((FocusReadingEncounterPreview{"", "", "", "", INT64_MIN, INT64_MAX}).progressLabel(),
            "已读 153722867280912930 分 7 秒 · 读毕本篇它就靠近了");
}

// An unknown id falls back to a default habitat and an unknown species to a general tagline, while
// the name still comes from the session's own creature. The tagline is put into the usual
// sentence, which is why the phrase about the back of the page appears twice.
TEST(FocusReadingEncounterPreview, UnknownCreaturesAndSpeciesFallBack) {
  auto preview = motivation::readingEncounterPreview(sessionWith({"moon-hare", "月兔", "兔", ""}),
                                                     test::at("2025-03-01T08:00:00Z"));
  EXPECT_EQ(preview.habitatName, "墨香园");
  EXPECT_EQ(preview.silhouetteCue, "纸页背面隐约看见纸页背面的小生灵。");
  EXPECT_EQ(preview.encounterHint, "墨香园里似乎有月兔的轮廓，安静读毕本篇它就会靠近。");
}

// The cue is the trimmed text after the last separator, a full-width colon or a semicolon: "a;b：c"
// gives "c". If nothing follows the separator the whole trimmed text is kept, and blank input
// gives a fixed sentence.
TEST(FocusReadingEncounterPreview, SilhouetteCueFromText) {
  const std::pair<const char*, const char*> cases[] = {
      {"  水母：  伞里漂着碎书页 \n", "伞里漂着碎书页"},
      {" 水母： ", "水母："},
      {"a;b：c", "c"},
      {"a; b ", "b"},
      {" 只是一句话 ", "只是一句话"},
      {" \n\t", "纸页背面隐约有一道轮廓。"},
      {"", "纸页背面隐约有一道轮廓。"},
  };
  for (auto [input, expected] : cases) EXPECT_EQ(motivation::silhouetteCue(input), expected) << input;
}

TEST(FocusZooCollectionSurface, LabelsAndRawValues) {
  const std::pair<FocusZooCollectionSurface, const char*> labels[] = {
      {FocusZooCollectionSurface::readerEncounterChip, "本轮缘分小兽预告"},
      {FocusZooCollectionSurface::adoptionCeremonySheet, "收养成功"},
      {FocusZooCollectionSurface::sanctuaryCodexTab, "动物园图鉴"},
      {FocusZooCollectionSurface::habitatGallery, "按栖息地收藏"},
  };
  for (auto [surface, text] : labels) {
    EXPECT_EQ(motivation::surfaceLabel(surface), text);
    EXPECT_EQ(focusZooCollectionSurfaceFromRaw(rawValue(surface)), surface);
  }
  // Raw values match exactly: neither other letter case nor a mere beginning of the text is
  // accepted.
  EXPECT_EQ(focusZooCollectionSurfaceFromRaw("readerencounterchip"), std::nullopt);
  EXPECT_EQ(motivation::copyFromRaw("收养成功"), motivation::Copy::adoptionCeremonyTitle);
  EXPECT_EQ(motivation::copyFromRaw("收养"), std::nullopt);
  EXPECT_EQ(motivation::rawValue(motivation::Copy::collectionHintAfterClaim),
            "已收入动物园图鉴，可在侧边栏「动物园」按栖息地浏览。");
}

}  // namespace
}  // namespace ls
