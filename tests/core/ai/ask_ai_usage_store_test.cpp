/*
 * Follows the monthly counters of AI questions through one July and into August, then through a
 * second store opened on the same file. Times are passed in, so the month change needs no real
 * clock.
 */
#include "core/ai/ask_ai_usage_store.h"

#include <gtest/gtest.h>

#include "core/defaults/user_defaults.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

// The parsed result is dereferenced unchecked, so the text must be a valid time.
Timestamp at(const char* iso) { return *parseTimestamp(iso); }

TEST(AskAiUsageStoreTest, CountsAndStartsEachMonthAfresh) {
  test::TempDir dir;
  const auto defaults = std::make_shared<UserDefaults>(dir / "defaults.json");
  AskAiUsageStore store(defaults, "UTC");

  store.recordAskStarted("api.anthropic.com · m", at("2026-07-03T10:00:00Z"));
  store.recordAskFinished(true, "api.anthropic.com · m", 120, at("2026-07-03T10:00:05Z"));
  store.recordAskStarted("relay", at("2026-07-04T10:00:00Z"));
  // No token count is given here or for the later success, so the total stays at the 120 of the
  // first answer.
  store.recordAskFinished(false, "relay", std::nullopt, at("2026-07-04T10:00:09Z"));
  store.recordAskStarted("relay", at("2026-07-05T10:00:00Z"));
  store.recordAskFinished(true, "relay", std::nullopt, at("2026-07-05T10:00:01Z"));

  AskAiUsageSnapshot july = store.snapshot(at("2026-07-31T23:59:59Z"));
  EXPECT_EQ(july, (AskAiUsageSnapshot{"2026-07", 3, 2, 1, "relay", at("2026-07-04T10:00:09Z"),
                                      at("2026-07-05T10:00:01Z")}));
  EXPECT_EQ(defaults->integer("ls.ai.usage.tokens"), 120);
  EXPECT_EQ(july.summaryLine(), "本月 3 问 · 成功 2 · 失败 1");

  // A new month: counters and times start again, the last provider stays.
  const AskAiUsageSnapshot august = store.snapshot(at("2026-08-01T00:00:00Z"));
  // Taking the snapshot is enough to reset the stored values, as the two reads below show; no
  // question has been recorded in August yet.
  EXPECT_EQ(august, (AskAiUsageSnapshot{"2026-08", 0, 0, 0, "relay", std::nullopt, std::nullopt}));
  EXPECT_EQ(defaults->integer("ls.ai.usage.tokens"), 0);
  EXPECT_EQ(defaults->string("ls.ai.usage.month"), "2026-08");

  // What was counted is in the file for the next run.
  store.recordAskStarted("p", at("2026-08-02T00:00:00Z"));
  // The second UserDefaults reads the file, so the count must be written out first.
  defaults->flush();
  AskAiUsageStore reopened(std::make_shared<UserDefaults>(dir / "defaults.json"), "UTC");
  EXPECT_EQ(reopened.snapshot(at("2026-08-02T00:00:01Z")).asks, 1);
}

}  // namespace
}  // namespace ls
