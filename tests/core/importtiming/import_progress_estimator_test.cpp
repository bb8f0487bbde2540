/*
 * Checks the estimator that turns the reports of a running import into a fraction done and a band
 * of remaining time. A test plans a run with begin, may replan it with finishFiltering, feeds it
 * counts and measured durations through advance, and ends it with complete. The estimator keeps
 * its state between these calls, so their order matters, and the returned snapshots are compared
 * with its weights and ranges. Three rules recur: the fraction does not fall, it stays at or below
 * maximumRunningFraction until completion, and the bounds stay finite and in order. No history is
 * passed in, so expected times come from route estimates and the default run profile.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/importtiming/import_progress_estimator.h"

namespace ls {
namespace {

using Phase = ImportProgressPhase;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The route estimate for this item is five seconds, split into 3000 ms of capture and 2000 ms of
// organizing. Expected times in the tests below rest on that split.
const ImportWorkItem kTab{"chrome_extension", "example.com"};

// The items are identical, so a duration reported for one tab bears on the others still to come.
// The count must not be negative, because the cast would turn it into a huge size.
std::vector<ImportWorkItem> tabs(int count) { return std::vector<ImportWorkItem>(static_cast<std::size_t>(count), kTab); }

// Adds up the shares of all phases, completed included. The sum has to be 1 whatever the plan, or
// the stages would not fill the whole progress bar.
double weightSum(const ImportProgressEstimator& estimator) {
  double sum = 0;
  for (Phase phase : allCases<Phase>()) sum += estimator.stageWeight(phase);
  return sum;
}

TEST(ImportProgressEstimatorTest, BeforeBeginTheDefaultsHold) {
  const ImportProgressEstimator estimator;
  EXPECT_EQ(estimator.snapshot(), ImportProgressSnapshot{});
  EXPECT_DOUBLE_EQ(weightSum(estimator), 1);
  EXPECT_EQ(estimator.stageWeight(Phase::completed), 0);
  // Before begin there is no remaining time to add, so both bounds equal the elapsed time passed
  // in.
  EXPECT_EQ(estimator.predictedTotalMilliseconds(1234), (ImportProgressEstimator::Range{1234, 1234}));
}

TEST(ImportProgressEstimatorTest, BeginPlansTheRunAndReportsScanningDone) {
  ImportProgressEstimator estimator;
  const auto snapshot = estimator.begin(tabs(4), 800, 0);
  EXPECT_EQ(snapshot.phase, Phase::scanning);
  EXPECT_EQ(snapshot.phaseCompleted, 1);
  EXPECT_EQ(snapshot.phaseTotal, 1);
  // The fraction shown is the scanning stage's share, which the batch also publishes on its own.
  EXPECT_DOUBLE_EQ(snapshot.overallFraction, estimator.stageWeight(Phase::scanning));
  EXPECT_GT(snapshot.overallFraction, 0);
  EXPECT_DOUBLE_EQ(weightSum(estimator), 1);
  EXPECT_GT(estimator.stageWeight(Phase::capturing), estimator.stageWeight(Phase::finalizing));
  ASSERT_TRUE(snapshot.remainingLowerSeconds && snapshot.remainingUpperSeconds);
  // Four tabs of five seconds each on the route's estimate, give or take.
  EXPECT_LT(*snapshot.remainingLowerSeconds, 20);
  EXPECT_GT(*snapshot.remainingUpperSeconds, 20);

  const auto range = estimator.remainingMilliseconds();
  // The lower bound is rounded down and the upper one up, so the whole seconds enclose the exact
  // range. A range of 12300 to 31200 ms would show as 12 to 32 seconds.
  EXPECT_EQ(*snapshot.remainingLowerSeconds, static_cast<std::int64_t>(std::floor(range.lower / 1000)));
  EXPECT_EQ(*snapshot.remainingUpperSeconds, static_cast<std::int64_t>(std::ceil(range.upper / 1000)));
  EXPECT_EQ(estimator.predictedTotalMilliseconds(800),
            (ImportProgressEstimator::Range{800 + range.lower, 800 + range.upper}));
  // An elapsed time that is not a number counts as zero, which leaves just the remaining range.
  EXPECT_EQ(estimator.predictedTotalMilliseconds(kNaN), range);
}

TEST(ImportProgressEstimatorTest, CompleteIsFinalWhateverCameBefore) {
  // The finished state: one of one done, fraction 1 and zero seconds left at both bounds.
  const ImportProgressSnapshot done{Phase::completed, 1, 1, 1, 0, 0};
  ImportProgressEstimator fresh;
  EXPECT_EQ(fresh.complete(), done);
  ImportProgressEstimator running;
  running.begin(tabs(3), 10, 0);
  running.advance(Phase::capturing, 1, 3, kTab, 400);
  // Advancing to completed does the same as complete(). The counts 0 of 0 are ignored and the
  // snapshot still says 1 of 1.
  EXPECT_EQ(running.advance(Phase::completed, 0, 0, std::nullopt, std::nullopt), done);
  EXPECT_EQ(running.snapshot(), done);
  EXPECT_EQ(running.remainingMilliseconds(), (ImportProgressEstimator::Range{}));
}

TEST(ImportProgressEstimatorTest, ReportsAfterCompleteLeaveTheRunComplete) {
  const ImportProgressSnapshot done{Phase::completed, 1, 1, 1, 0, 0};
  ImportProgressEstimator estimator;
  estimator.begin(tabs(3), 10, 0.5);
  estimator.advance(Phase::capturing, 1, 3, kTab, 400);
  estimator.complete();
  // Reports can arrive after the end. Each of the five earlier phases is tried on the same
  // estimator, so one that reopened the run would also spoil the checks after it.
  for (Phase late : {Phase::scanning, Phase::filtering, Phase::capturing, Phase::organizing, Phase::finalizing}) {
    EXPECT_EQ(estimator.advance(late, 2, 3, kTab, 400), done) << toRaw(late);
  }
  // Replanning is ignored as well once the run is complete, although two candidates would
  // otherwise mean time left.
  EXPECT_EQ(estimator.finishFiltering(tabs(2), 30), done);
  EXPECT_EQ(estimator.snapshot(), done);
}

TEST(ImportProgressEstimatorTest, MinimumFractionIsAFloor) {
  // Each pair holds the minimum passed to begin and the floor it should give. A value in range is
  // kept, a negative one or NaN becomes 0, and 5 is cut to the running maximum.
  for (const auto& [minimum, floor] : std::vector<std::pair<double, double>>{
           {0.4, 0.4}, {-1, 0}, {kNaN, 0}, {5, ImportProgressEstimator::maximumRunningFraction}}) {
    ImportProgressEstimator estimator;
    EXPECT_GE(estimator.begin(tabs(5), 0, minimum).overallFraction, floor) << minimum;
    // The floor has to outlast begin: a later report whose own share of the work is smaller must
    // not pull the fraction below it.
    EXPECT_GE(estimator.advance(Phase::filtering, 1, 5, std::nullopt, std::nullopt).overallFraction, floor);
    // For the minimum of 5 this check and the one above meet, so the fraction must be exactly the
    // running maximum.
    EXPECT_LE(estimator.snapshot().overallFraction, ImportProgressEstimator::maximumRunningFraction);
  }
}

TEST(ImportProgressEstimatorTest, FinishFilteringReplansWithTheCandidates) {
  ImportProgressEstimator all;
  all.begin(tabs(10), 100, 0);
  // Copied after begin and before filtering ends, so both estimators start from the same plan and
  // differ just in their number of candidates.
  ImportProgressEstimator few = all;
  const auto manyLeft = all.finishFiltering(tabs(10), 50);
  const auto fewLeft = few.finishFiltering(tabs(2), 50);
  EXPECT_EQ(fewLeft.phase, Phase::filtering);
  // The filtering counts show the ten tabs that were scanned, not the two that passed.
  EXPECT_EQ(fewLeft.phaseCompleted, 10);
  EXPECT_EQ(fewLeft.phaseTotal, 10);
  EXPECT_LT(*fewLeft.remainingUpperSeconds, *manyLeft.remainingUpperSeconds);
  // The work already done is the same for both, but it is a larger share of the smaller total.
  EXPECT_GT(fewLeft.overallFraction, manyLeft.overallFraction);
}

TEST(ImportProgressEstimatorTest, ReportedDurationsTeachTheRestOfTheRun) {
  // Runs the same script with a fresh estimator each time, so the results differ through the
  // duration alone. Two of ten captures are reported, which leaves eight captures and ten
  // organizing steps to predict.
  const auto afterTwo = [](std::optional<double> duration) {
    ImportProgressEstimator estimator;
    estimator.begin(tabs(10), 100, 0);
    estimator.finishFiltering(tabs(10), 50);
    estimator.advance(Phase::capturing, 1, 10, kTab, duration);
    estimator.advance(Phase::capturing, 2, 10, kTab, duration);
    return estimator.remainingMilliseconds();
  };
  // The route expects three seconds of capture per tab.
  const auto asPlanned = afterTwo(3000);
  // Four times the expected 3000 ms; the 600 ms below is a fifth of it. The estimator has to carry
  // such a deviation over to the eight tabs still to be captured.
  const auto slow = afterTwo(12000);
  const auto fast = afterTwo(600);
  // This case is compared by the geometric mean of its bounds, the middle of a band whose ends are
  // set apart by a ratio: bounds of 10 and 40 seconds have their middle at 20.
  const auto untimed = afterTwo(std::nullopt);
  EXPECT_GT(slow.lower, asPlanned.lower);
  EXPECT_GT(slow.upper, asPlanned.upper);
  EXPECT_LT(fast.upper, asPlanned.upper);
  // No duration (a time-out) teaches nothing: the plan's own uncertainty remains.
  EXPECT_NEAR(std::sqrt(untimed.lower * untimed.upper), std::sqrt(asPlanned.lower * asPlanned.upper),
              0.1 * std::sqrt(asPlanned.lower * asPlanned.upper));
  // Upper over lower measures the relative width. Two durations that match the plan hardly move
  // the middle but narrow the band, while untimed items leave it wide.
  EXPECT_GT(untimed.upper / untimed.lower, asPlanned.upper / asPlanned.lower);
}

TEST(ImportProgressEstimatorTest, TheEndOfTheRunLeavesOnlyFinalizing) {
  ImportProgressEstimator estimator;
  estimator.begin(tabs(2), 100, 0);
  estimator.finishFiltering(tabs(2), 10);
  // Both stages are reported to their full count, so that neither has work left when finalizing
  // starts.
  for (int i = 1; i <= 2; ++i) estimator.advance(Phase::capturing, i, 2, kTab, 2000);
  for (int i = 1; i <= 2; ++i) estimator.advance(Phase::organizing, i, 2, kTab, std::nullopt);
  const auto finalizing = estimator.advance(Phase::finalizing, 0, 1, std::nullopt, std::nullopt);
  // Without history the plan uses the default run profile, so the default mean has to lie inside
  // the remaining range.
  const double meanFinalizing = ImportRunTimingProfile{}.finalizing.mean;
  const auto range = estimator.remainingMilliseconds();
  EXPECT_LT(range.lower, meanFinalizing);
  EXPECT_GT(range.upper, meanFinalizing);
  // The range starts below the mean finalizing time, which is less than a second, so rounding down
  // gives 0.
  EXPECT_EQ(finalizing.remainingLowerSeconds, 0);
  // Finalizing 1 of 1 leaves no time, yet the fraction still stops at the running maximum.
  // Reaching 1 is left to complete().
  const auto finished = estimator.advance(Phase::finalizing, 1, 1, std::nullopt, 250);
  EXPECT_EQ(finished.remainingLowerSeconds, 0);
  EXPECT_EQ(finished.remainingUpperSeconds, 0);
  EXPECT_LE(finished.overallFraction, ImportProgressEstimator::maximumRunningFraction);
  EXPECT_GT(finished.overallFraction, finalizing.overallFraction);
}

// Calls that no well-behaved batch makes; the estimator must stay within its contract anyway.
TEST(ImportProgressEstimatorTest, OddReportsNeverMoveTheFractionBackwards) {
  using Step = std::function<ImportProgressSnapshot(ImportProgressEstimator&)>;
  // Builds a step that is run later. It captures its arguments by copy, because the parameters are
  // gone by the time the script loop calls it.
  const auto advance = [](Phase phase, std::int64_t completed, std::int64_t total, std::optional<ImportWorkItem> item,
                          std::optional<double> duration) -> Step {
    return [=](ImportProgressEstimator& e) { return e.advance(phase, completed, total, item, duration); };
  };
  // Each script breaks one expectation about the order, counts, durations or items of the reports.
  // The counts out of range include -4 of -1, 99 of 3 and the extremes of a 64-bit integer, where
  // plain arithmetic on the counts could overflow.
  const std::vector<std::pair<std::string, std::vector<Step>>> scripts = {
      {"counts going down",
       {advance(Phase::capturing, 5, 6, kTab, 100), advance(Phase::capturing, 2, 6, kTab, 100),
        advance(Phase::capturing, 6, 6, kTab, 100)}},
      {"a total that grows",
       {advance(Phase::capturing, 1, 2, kTab, 100), advance(Phase::capturing, 2, 50, kTab, 100),
        advance(Phase::capturing, 3, 500, kTab, 100)}},
      {"phases out of order",
       {advance(Phase::finalizing, 0, 1, std::nullopt, std::nullopt), advance(Phase::capturing, 1, 6, kTab, 5000),
        advance(Phase::filtering, 3, 6, std::nullopt, std::nullopt), advance(Phase::organizing, 1, 6, kTab, 10)}},
      {"slow far beyond the plan",
       {advance(Phase::capturing, 1, 6, kTab, 1e9), advance(Phase::capturing, 2, 6, kTab, 1e9),
        advance(Phase::capturing, 3, 6, kTab, 1e12)}},
      {"durations out of range",
       {advance(Phase::capturing, 1, 6, kTab, -50), advance(Phase::capturing, 2, 6, kTab, kNaN),
        advance(Phase::capturing, 3, 6, kTab, kInfinity), advance(Phase::organizing, 1, 6, kTab, -kInfinity)}},
      {"counts out of range",
       {advance(Phase::capturing, -4, -1, kTab, 100), advance(Phase::capturing, 99, 3, std::nullopt, 100),
        advance(Phase::organizing, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                std::nullopt, std::nullopt),
        advance(Phase::organizing, std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(),
                kTab, 100)}},
      {"items never planned",
       {advance(Phase::capturing, 1, 6, ImportWorkItem{"wechat", "other.org"}, 100),
        advance(Phase::capturing, 2, 6, ImportWorkItem{"?", ""}, 100)}},
      {"nothing reported before the end",
       {advance(Phase::finalizing, 1, 1, std::nullopt, 100), advance(Phase::scanning, 0, 0, std::nullopt, std::nullopt)}},
  };
  for (const auto& [name, steps] : scripts) {
    ImportProgressEstimator estimator;
    // Monotonicity is measured from the fraction begin returned, and each step is then compared
    // with the one before it. Standing still is allowed, going back is not.
    double last = estimator.begin(tabs(6), 200, 0).overallFraction;
    estimator.finishFiltering(tabs(6), 20);
    for (const Step& step : steps) {
      const auto snapshot = step(estimator);
      EXPECT_GE(snapshot.overallFraction, last) << name;
      EXPECT_LE(snapshot.overallFraction, ImportProgressEstimator::maximumRunningFraction) << name;
      EXPECT_GE(snapshot.phaseCompleted, 0) << name;
      // Together with the check above this also keeps the total from being negative, as it would
      // be if -4 of -1 were passed through.
      EXPECT_LE(snapshot.phaseCompleted, snapshot.phaseTotal) << name;
      // An assertion that stops the test, because the lines below dereference both optionals.
      ASSERT_TRUE(snapshot.remainingLowerSeconds && snapshot.remainingUpperSeconds) << name;
      EXPECT_GE(*snapshot.remainingLowerSeconds, 0) << name;
      EXPECT_LE(*snapshot.remainingLowerSeconds, *snapshot.remainingUpperSeconds) << name;
      // One NaN or infinite duration taken into the learned values would spread to every later
      // prediction, so the totals and the weights are checked after each step.
      const auto total = estimator.predictedTotalMilliseconds(1000);
      EXPECT_TRUE(std::isfinite(total.lower) && std::isfinite(total.upper)) << name;
      for (Phase phase : allCases<Phase>()) EXPECT_TRUE(std::isfinite(estimator.stageWeight(phase))) << name;
      last = snapshot.overallFraction;
    }
    EXPECT_EQ(estimator.complete().overallFraction, 1) << name;
  }
}

// With no items there is no work to divide by. The weights must still add up to 1 and the run must
// still be able to reach its end.
TEST(ImportProgressEstimatorTest, AnEmptyRunStillEnds) {
  ImportProgressEstimator estimator;
  const auto begun = estimator.begin({}, 0, 0);
  EXPECT_GE(begun.overallFraction, 0);
  const auto filtered = estimator.finishFiltering({}, 0);
  EXPECT_GE(filtered.overallFraction, begun.overallFraction);
  EXPECT_DOUBLE_EQ(weightSum(estimator), 1);
  estimator.advance(Phase::finalizing, 1, 1, std::nullopt, 0);
  EXPECT_EQ(estimator.complete().overallFraction, 1);
}

}  // namespace
}  // namespace ls
