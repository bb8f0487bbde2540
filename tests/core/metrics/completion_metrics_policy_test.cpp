// Clamping a focus session's numbers with diagnostics, the shared diagnostics buffer, and the
// harvest weighting with its line and reference table.
#include "core/metrics/completion_metrics_policy.h"

#include <gtest/gtest.h>

#include "tests/core/metrics/metrics_test_support.h"

namespace ls {
namespace {

using CompletionPolicy = CompletionMetricsPolicy;
using Code = CompletionPolicy::DiagnosticCode;

class CompletionMetricsPolicyTest : public testing::Test {
 protected:
  // The diagnostics buffer is static and shared by all tests, so it is emptied on both sides of
  // each one.
  void SetUp() override { CompletionPolicy::clearDiagnosticsForTesting(); }
  void TearDown() override { CompletionPolicy::clearDiagnosticsForTesting(); }
  // The clock stands still, which lets the cases compare the time stored in each diagnostic.
  ManualClock clock{metrics_test::t("2024-03-07T12:00:00Z")};
};

TEST_F(CompletionMetricsPolicyTest, ClampsOutOfRangeInputsWithDiagnostics) {
  const Timestamp now = clock.now();
  struct Case {
    // The first two numbers go in and the last two are expected back. A diagnostic carries both
    // raw inputs, even when only one was out of range.
    std::int64_t active, distractions, cleanActive, cleanDistractions;
    std::vector<CompletionPolicy::Diagnostic> diagnostics;
  } cases[] = {
      {0, 0, 0, 0, {}},
      {14400, 3, 14400, 3, {}},
      {-1, 2, 0, 2, {{Code::activeSecondsNegative, "activeSeconds -1 < 0; clamped to 0", -1, 2, now}}},
      {14401, 0, 14400, 0,
       {{Code::activeSecondsExceedsMaximum, "activeSeconds 14401 > 14400; clamped to 4h cap", 14401, 0, now}}},
      {-5, -2, 0, 0,
       {{Code::activeSecondsNegative, "activeSeconds -5 < 0; clamped to 0", -5, -2, now},
        {Code::distractionCountNegative, "distractionCount -2 < 0; clamped to 0", -5, -2, now}}},
  };
  for (const Case& c : cases) {
    // The third argument is false, so the diagnostics are returned but not stored; the check for
    // an empty buffer after the loop depends on it.
    EXPECT_EQ(CompletionPolicy::sanitize(c.active, c.distractions, false, clock),
              (CompletionPolicy::SanitizedInputs{c.cleanActive, c.cleanDistractions, c.diagnostics}))
        << c.active << " " << c.distractions;
  }
  EXPECT_TRUE(CompletionPolicy::recentSanityDiagnostics().empty());  // nothing was recorded
  EXPECT_EQ(toRaw(Code::activeSecondsExceedsMaximum), "active_seconds_exceeds_maximum");
}

TEST_F(CompletionMetricsPolicyTest, TheBufferKeepsTheLatestThirtyTwo) {
  // Passing true stores each diagnostic. The 33rd pushes out the oldest, -1, so the buffer runs
  // from -2 to -33, oldest first.
  for (int i = 1; i <= 33; ++i) CompletionPolicy::sanitize(-i, 0, true, clock);
  const auto recent = CompletionPolicy::recentSanityDiagnostics();
  ASSERT_EQ(recent.size(), 32u);
  EXPECT_EQ(recent.front().rawActiveSeconds, -2);
  EXPECT_EQ(recent.back().rawActiveSeconds, -33);
  CompletionPolicy::sanitize(10, 0, true, clock);  // in range: nothing recorded
  EXPECT_EQ(CompletionPolicy::recentSanityDiagnostics().size(), 32u);
}

// Under 60 s the duration factor is 0. From there it is (minutes - 0.5) / 14.5, which reaches 1 at
// 15 minutes and stays there. Each distraction takes off 0.15, down to a floor of 0.25: six would
// leave 0.10 and are raised to it.
TEST_F(CompletionMetricsPolicyTest, Factors) {
  EXPECT_EQ(CompletionPolicy::durationFactor(59), 0);
  EXPECT_NEAR(CompletionPolicy::durationFactor(60), 0.5 / 14.5, 1e-12);
  EXPECT_EQ(CompletionPolicy::durationFactor(900), 1);
  EXPECT_EQ(CompletionPolicy::durationFactor(3600), 1);
  EXPECT_EQ(CompletionPolicy::distractionFactor(-3), 1);
  EXPECT_DOUBLE_EQ(CompletionPolicy::distractionFactor(1), 0.85);
  EXPECT_EQ(CompletionPolicy::distractionFactor(5), 0.25);
  EXPECT_EQ(CompletionPolicy::distractionFactor(6), 0.25);
  EXPECT_DOUBLE_EQ(CompletionPolicy::harvestMultiplier(900, 3), 0.55);
}

TEST_F(CompletionMetricsPolicyTest, CompositionLines) {
  // A session with no harvest has nothing to explain, and neither has one with both factors at 1;
  // in both cases there is no line.
  EXPECT_EQ(CompletionPolicy::harvestCompositionLine(59, 3), std::nullopt);
  EXPECT_EQ(CompletionPolicy::harvestCompositionLine(900, 0), std::nullopt);
  // 4.5 / 14.5 is 0.310, shown as 31%.
  EXPECT_EQ(CompletionPolicy::harvestCompositionLine(300, 0), "时长加权 31%");
  EXPECT_EQ(CompletionPolicy::harvestCompositionLine(300, 1), "时长加权 31% · 分心扣减 15%（1 次分心）");
  // At 900 s the duration factor is full, so its part is left out and only the 3 * 15% deduction
  // remains.
  EXPECT_EQ(CompletionPolicy::harvestCompositionLine(900, 3), "分心扣减 45%（3 次分心）");
}

TEST_F(CompletionMetricsPolicyTest, TheBoundaryTable) {
  const auto& table = CompletionPolicy::harvestBoundaryTable();
  ASSERT_EQ(table.size(), 9u);
  EXPECT_EQ(table[0], (CompletionPolicy::HarvestBoundarySample{0, 0, 0, 100, 0}));
  // The fields are minutes, distractions, duration percent, distraction percent and the product.
  // 0.5 / 14.5 is 3.4%, rounded to 3, while the product keeps its full precision.
  EXPECT_EQ(table[1], (CompletionPolicy::HarvestBoundarySample{1, 0, 3, 100, 0.5 / 14.5}));
  EXPECT_EQ(table[2], (CompletionPolicy::HarvestBoundarySample{5, 0, 31, 100, 4.5 / 14.5}));
  // The fixed rows equal what the rule gives.
  for (std::size_t i = 3; i < table.size(); ++i) {
    const auto& row = table[i];
    // The rule takes seconds, so minutes are multiplied by 60. Changing the rule without changing
    // these rows makes this check fail.
    EXPECT_DOUBLE_EQ(row.combinedMultiplier, CompletionPolicy::harvestMultiplier(row.effectiveMinutes * 60, row.distractionCount));
  }
}

}  // namespace
}  // namespace ls
