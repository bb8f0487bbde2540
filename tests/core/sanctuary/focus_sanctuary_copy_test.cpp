/*
 * Covers the short lines of text shown when a reading round ends, fails, leads to an adoption or
 * brings a creature near. A seed, either given or hashed from the context, picks a line from a
 * pool, and the creature's name and habitat are then filled in, except in completion lines. The
 * same context and seed thus give the same line. The prompts for generated text are checked as
 * well.
 */
#include "core/sanctuary/focus_sanctuary_copy.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ls {
namespace {

namespace copy = FocusSanctuaryCopy;
using Local = FocusSanctuaryLocalCopyProvider;

// Keeps id and species fixed so that a test varies the name and habitat alone.
FocusCopyContext context(std::string name = "墨墨", std::optional<std::string> habitat = std::nullopt) {
  return {"ink-pixiu", std::move(name), "貔貅", std::move(habitat)};
}

TEST(FocusSanctuaryCopy, Djb2) {
  EXPECT_EQ(copy::djb2(""), 5381);
  // Starts at 5381 and for each byte multiplies by 33 and adds it: 177670 after "a", 5863208 after
  // "b", 193485963 after "c".
  EXPECT_EQ(copy::djb2("abc"), 193485963);
  // Long enough to wrap past 2^64 many times; the result stays within 0 ... 2^63 - 2.
  std::string text(10000, '\xff');
  std::int64_t hash = copy::djb2(text);
  EXPECT_GE(hash, 0);
  EXPECT_LT(hash, INT64_MAX);
}

// The hash input is id, name and salt joined by bars. Species and habitat stay out, so a creature
// keeps its lines when its habitat changes.
TEST(FocusSanctuaryCopy, StableSeedDependsOnIdNameAndSaltOnly) {
  FocusCopyContext a{"a", "b", "s1", "h1"};
  EXPECT_EQ(copy::stableSeed(a, 0), copy::djb2("a|b|0"));
  EXPECT_EQ(copy::stableSeed(a, -3), copy::djb2("a|b|-3"));
  FocusCopyContext other{"a", "b", "s2", std::nullopt};
  EXPECT_EQ(copy::stableSeed(other, 0), copy::stableSeed(a, 0));
  EXPECT_NE(copy::stableSeed(a, 1), copy::stableSeed(a, 0));
}

TEST(FocusSanctuaryCopy, AbsentSeedMeansTheStableSeedOfSaltZero) {
  auto ctx = context();
  std::int64_t seed = copy::stableSeed(ctx, 0);
  EXPECT_EQ(copy::completion(ctx), copy::completion(ctx, seed));
  EXPECT_EQ(copy::failure(ctx, FocusCopyReason::appHidden), copy::failure(ctx, FocusCopyReason::appHidden, seed));
  EXPECT_EQ(copy::adoption(ctx), copy::adoption(ctx, seed));
  EXPECT_EQ(copy::encounter(ctx), copy::encounter(ctx, seed));
}

// The remainder is made non-negative: with 8 completion lines seed 8 gives 0 and -1 gives 7.
// INT64_MIN is a multiple of 8 and gives 0; it has no positive counterpart, so taking the absolute
// value first would overflow.
TEST(FocusSanctuaryCopy, SeedsPickLinesModuloThePoolSize) {
  auto ctx = context();
  EXPECT_EQ(copy::completion(ctx, 0), Local::completionPool()[0]);
  EXPECT_EQ(copy::completion(ctx, 8), Local::completionPool()[0]);
  EXPECT_EQ(copy::completion(ctx, -1), Local::completionPool()[7]);
  EXPECT_EQ(copy::completion(ctx, INT64_MIN), Local::completionPool()[0]);
  EXPECT_EQ(copy::adoption(ctx, 7), "墨墨在你这里安了家。");
  EXPECT_EQ(copy::adoption(ctx, -1), "森林又多了一位安静的朋友——墨墨。");
  EXPECT_EQ(copy::encounter(ctx, 0), "读着读着，墨墨循墨香靠近了");
  EXPECT_EQ(copy::failure(ctx, FocusCopyReason::windowClosed, 1), "书一合，墨墨也躲进了纸页背面。");
  EXPECT_EQ(copy::encounter(ctx, INT64_MAX), Local::render(Local::encounterPool()[1], ctx));
}

// Blank and absent habitats both become the forest. The name is filled in before the habitat, so a
// name that contains "{habitat}" has it replaced in the second step: " {habitat} @{habitat}" turns
// into " 池 @池".
TEST(FocusSanctuaryCopy, HabitatIsTrimmedOrForest) {
  EXPECT_EQ(copy::adoption(context("墨墨", "  书房 \n"), 0), "从此，墨墨住进了你的书房。");
  EXPECT_EQ(copy::adoption(context("墨墨", "   "), 0), "从此，墨墨住进了你的森林。");
  EXPECT_EQ(copy::adoption(context("墨墨"), 0), "从此，墨墨住进了你的森林。");
  // The name goes in unchanged and first.
  EXPECT_EQ(Local::render("{name}@{habitat}", context(" {habitat} ", "池")), " 池 @池");
}

// The name is itself a placeholder here, and the result must still equal the pool text unchanged.
TEST(FocusSanctuaryCopy, CompletionLinesAreNeverRendered) {
  auto ctx = context("{name}");
  for (std::int64_t seed = 0; seed < 8; ++seed) EXPECT_EQ(copy::completion(ctx, seed), Local::completionPool()[seed]);
}

TEST(FocusSanctuaryCopy, AllRenderedLines) {
  // The 8 completion lines come first, so index 8 is the first line with a name filled in, and the
  // adoption lines start at 20.
  auto lines = Local::allRenderedLines(context("墨墨", "书房"));
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[0], "读完了。墨香还留在指尖。");
  EXPECT_EQ(lines[8], "你抬眼看了一下别处，墨墨以为这页读完了，悄悄回了森林。");
  EXPECT_EQ(lines[19], "你把光遮住，墨墨也跟着缩回书页里。");
  EXPECT_EQ(lines[20], "从此，墨墨住进了你的书房。");
  for (const auto& line : lines) {
    EXPECT_EQ(line.find("{name}"), std::string::npos) << line;
    EXPECT_EQ(line.find("{habitat}"), std::string::npos) << line;
  }
}

TEST(FocusSanctuaryCopy, Prompts) {
  std::string system = FocusSanctuaryCopyPrompt::system();
  // Three line breaks, so the system prompt has four lines and no break at its end.
  EXPECT_EQ(std::count(system.begin(), system.end(), '\n'), 3);
  EXPECT_TRUE(system.starts_with("你是 Larkspan 阅读动物园的文案语气。"));
  auto ctx = context("墨墨", " 书房 ");
  EXPECT_EQ(FocusSanctuaryCopyPrompt::user(FocusCopyMoment::failure, ctx),
            "读者中途打断了阅读。请写一行低责备的失败文案，提到同伴墨墨，让它受惊回到书房或缘分未成，绝不羞辱。");
  EXPECT_NE(FocusSanctuaryCopyPrompt::user(FocusCopyMoment::failure, ctx, FocusCopyReason::windowLeftFullscreen)
                .find("退出了全屏"),
            std::string::npos);
  // A completion prompt pays no heed to the reason, and the missing habitat falls back to the
  // forest just as in the local lines.
  EXPECT_EQ(FocusSanctuaryCopyPrompt::user(FocusCopyMoment::completion, context("墨墨"), FocusCopyReason::appHidden),
            "请写一行「读完一轮」的余韵文案，不要提到小动物。同伴名字仅作背景：墨墨（森林）。");
  EXPECT_EQ(FocusSanctuaryCopyPrompt::user(FocusCopyMoment::adoption, ctx),
            "读者收养了墨墨，它将住进书房。请写一行收养轻语，讲它愿意留下来陪你读下一本。");
}

TEST(FocusSanctuaryCopy, RawValues) {
  EXPECT_EQ(focusCopyReasonFromRaw("windowClosed"), FocusCopyReason::windowClosed);
  EXPECT_EQ(focusCopyReasonFromRaw("WindowClosed"), std::nullopt);
  // Encounter lines exist in the local pools, but there is no such moment to ask a prompt for.
  EXPECT_EQ(focusCopyMomentFromRaw("encounter"), std::nullopt);
  EXPECT_EQ(rawValue(FocusCopyMoment::adoption), "adoption");
  EXPECT_EQ(narrative(FocusCopyReason::appHidden), "把阅读器收了起来");
}

}  // namespace
}  // namespace ls
