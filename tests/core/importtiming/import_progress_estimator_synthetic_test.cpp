// The estimator against a synthetic history: runs drawn from per-domain and per-source duration
// distributions, with per-item noise, a speed factor per run, quick skips and the odd time-out,
// recorded through the timing store the way the batch import records them. Fresh runs drawn from
// the same distributions must then find their true remaining time inside the predicted range at
// most steps, with a fraction that never goes backwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/importtiming/import_progress_estimator.h"
#include "core/importtiming/import_timing_store.h"
#include "core/storage/dezav_idazirod.h"
#include "core/time/timestamp.h"

namespace ls {
namespace {

using Phase = ImportProgressPhase;

// 2024-06-01T00:00:00Z
const Timestamp kNow = timestampFromSeconds(1'717'200'000);

// Deterministic on every standard library, unlike std::normal_distribution.
class Random {
 public:
  // The seed fixes the whole stream, so adding, removing or reordering a draw anywhere changes
  // every value after it and with them the measured coverage.
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  // Dropping 11 of the 64 bits leaves 53, as many as a double holds exactly. Scaling by 2^-53
  // gives a value from 0 up to, but not including, 1.
  double uniform() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
  // Box-Muller transform: two uniform draws become one value with mean 0 and deviation 1. The
  // first draw has its own statement, which fixes the order in which the two are taken.
  double normal() {
    // uniform() can return 0, whose logarithm is minus infinity; the floor keeps the result
    // finite.
    const double u = std::max(uniform(), 1e-12);
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * std::numbers::pi * uniform());
  }
  // Half of the normal draws lie below 0 and exp(0) is 1, so the first argument is the median, not
  // the mean. With median 3800 and sigma 0.35, a draw one deviation up gives about 5390.
  double logNormal(double median, double sigma) { return median * std::exp(sigma * normal()); }
  // Gives 0 to count - 1, because uniform() stays below 1. The count must not be zero, as the
  // result would then be 0 with nothing to index.
  std::size_t index(std::size_t count) { return static_cast<std::size_t>(uniform() * static_cast<double>(count)); }
  bool chance(double p) { return uniform() < p; }

 private:
  std::mt19937_64 engine_;
};

// Medians are in milliseconds, before the run's speed factor and the item's noise are applied.
struct Site {
  const char* domain;
  double captureMedian;
  double processingMedian;
};

const std::vector<Site> kTabSites = {
    {"github.com", 1800, 500},  {"medium.com", 3500, 900},     {"news.ycombinator.com", 700, 250},
    {"arxiv.org", 2500, 1800},  {"zhihu.com", 4200, 1100},     {"sspai.com", 2200, 700},
    {"x.com", 5200, 400},       {"chatgpt.com", 6500, 1500},   {"36kr.com", 3000, 800},
    {"docs.python.org", 1200, 1400},
};
const Site kWeChatSite = {"mp.weixin.qq.com", 3800, 1200};

// As exponents these mean a typical spread of about 1.42 times either way for an item (exp 0.35)
// and 1.22 times for a whole run (exp 0.2).
constexpr double kItemSigma = 0.35;
constexpr double kRunFactorSigma = 0.2;
// Drawn only for items that did not time out, so about 9.8% of all items are skips: 0.98 times
// 0.1.
constexpr double kSkipChance = 0.1;
constexpr double kTimeoutChance = 0.02;
constexpr double kWatchdogMilliseconds = 12000;
// The processing pool runs about two items at once.
constexpr double kProcessingOverlap = 0.5;

// One item with its true costs in milliseconds. The defaults describe a success that passes the
// filter; drawing only overrides what differs.
struct SimulatedItem {
  ImportWorkItem scanned;    // as the batch knows it when scanning ends
  ImportWorkItem candidate;  // as it knows it once filtering ends
  bool passesFilter = true;
  double capture = 0;
  double processing = 0;
  double persistence = 0;
  bool timedOut = false;
  ImportTimingOutcome outcome = ImportTimingOutcome::succeeded;

  bool isWeChat() const { return candidate.sourceKey == "wechat"; }
  // How long the organizing phase spends on it, processing running side by side.
  double organizingWall() const { return processing * kProcessingOverlap + persistence; }
};

struct SimulatedRun {
  double scanning = 0;
  // Charged for every scanned item, including those the filter then rejects.
  double filteringPerItem = 0;
  double finalizing = 0;
  std::vector<SimulatedItem> items;  // tabs in order, then WeChat candidates

  // The pointers lead into items, so the run must outlive the result and its items must not be
  // added to or moved meanwhile. Order is kept, which puts tabs before WeChat candidates.
  std::vector<const SimulatedItem*> candidates() const {
    std::vector<const SimulatedItem*> result;
    for (const SimulatedItem& item : items) {
      if (item.passesFilter) result.push_back(&item);
    }
    return result;
  }
};

SimulatedItem drawItem(Random& random, const Site& site, const std::string& source, double runFactor) {
  SimulatedItem item;
  // A WeChat item has no domain while scanning and gains it only as a candidate, so the estimator
  // first has to predict it from its source alone.
  item.scanned = {source, source == "wechat" ? "" : site.domain};
  item.candidate = {source, site.domain};
  // A time-out costs exactly the watchdog limit, without noise or speed factor, and its processing
  // stays 0.
  if (random.chance(kTimeoutChance)) {
    item.timedOut = true;
    item.capture = kWatchdogMilliseconds;
    item.outcome = ImportTimingOutcome::timedOut;
  } else if (random.chance(kSkipChance)) {
    // Skips cost the same on every site and ignore the run factor, so they are quick outliers that
    // say nothing about a site's usual speed.
    item.capture = random.logNormal(60, kItemSigma);
    item.processing = random.logNormal(30, kItemSigma);
    item.outcome = ImportTimingOutcome::skipped;
  } else {
    item.capture = runFactor * random.logNormal(site.captureMedian, kItemSigma);
    item.processing = runFactor * random.logNormal(site.processingMedian, kItemSigma);
  }
  // Drawn for every outcome, so even a timed-out item takes some organizing time.
  item.persistence = random.logNormal(30, kItemSigma);
  return item;
}

SimulatedRun drawRun(Random& random) {
  SimulatedRun run;
  // One factor for all items of the run. It makes their errors lean the same way instead of
  // cancelling out, which is what an estimator must correct for as the run goes on.
  const double runFactor = std::exp(kRunFactorSigma * random.normal());
  run.scanning = random.logNormal(250, 0.3);
  run.filteringPerItem = random.logNormal(4, 0.3);
  run.finalizing = random.logNormal(400, 0.3);
  // index(31) gives 0 to 30, so a run has 6 to 36 tabs.
  const std::size_t tabs = 6 + random.index(31);
  for (std::size_t i = 0; i < tabs; ++i) {
    SimulatedItem item = drawItem(random, kTabSites[random.index(kTabSites.size())], "chrome_extension", runFactor);
    item.passesFilter = random.chance(0.8);
    run.items.push_back(item);
  }
  if (random.chance(0.3)) {
    // In about three runs of ten, one to four WeChat items follow the tabs. They keep the default
    // and always pass the filter.
    const std::size_t weChat = 1 + random.index(4);
    for (std::size_t i = 0; i < weChat; ++i) run.items.push_back(drawItem(random, kWeChatSite, "wechat", runFactor));
  }
  return run;
}

// One step of a run as the estimator saw it, with the time that truly remained.
struct Step {
  ImportProgressSnapshot snapshot;
  ImportProgressEstimator::Range remaining;
  double trueRemaining = 0;
  bool afterFiltering = false;
};

// The outcome of one play: every step for the assertions, plus the totals and the early prediction
// that recordRun stores.
struct PlayedRun {
  std::vector<Step> steps;
  ImportProgressEstimator::Range predictedAtFiltering;
  double total = 0;
  std::map<Phase, double> phases;
};

// Plays the run through the estimator in the order the batch reports it.
PlayedRun play(const SimulatedRun& run, const ImportTimingHierarchy& history) {
  PlayedRun played;
  const auto candidates = run.candidates();
  // Sums of the work still ahead at each position, with one extra slot so that i + 1 is valid
  // after the last item. Captures of 100, 200 and 300 give 600, 500, 300 and 0.
  std::vector<double> futureCapture(candidates.size() + 1, 0);
  std::vector<double> futureOrganizing(candidates.size() + 1, 0);
  // Counts down on an unsigned index: the test sees i before the decrement, so the loop ends after
  // index 0 and does not run at all without candidates.
  for (std::size_t i = candidates.size(); i-- > 0;) {
    futureCapture[i] = futureCapture[i + 1] + candidates[i]->capture;
    futureOrganizing[i] = futureOrganizing[i + 1] + candidates[i]->organizingWall();
  }
  const double filtering = run.filteringPerItem * static_cast<double>(run.items.size());

  ImportProgressEstimator estimator(history);
  // The snapshot argument is evaluated before this body runs, so the range read here already
  // reflects the step just reported.
  const auto record = [&](const ImportProgressSnapshot& snapshot, double trueRemaining, bool afterFiltering) {
    played.steps.push_back({snapshot, estimator.remainingMilliseconds(), trueRemaining, afterFiltering});
  };
  const double afterFilteringWork = futureCapture[0] + futureOrganizing[0] + run.finalizing;

  std::vector<ImportWorkItem> scanned;
  for (const SimulatedItem& item : run.items) scanned.push_back(item.scanned);
  // Scanning is over when the estimator begins, so its duration is passed in as spent and is not
  // part of the true remaining time.
  record(estimator.begin(scanned, run.scanning, 0), filtering + afterFilteringWork, false);

  const auto total = static_cast<std::int64_t>(run.items.size());
  for (std::int64_t i = 1; i <= total; ++i) {
    record(estimator.advance(Phase::filtering, i, total, std::nullopt, std::nullopt),
           run.filteringPerItem * static_cast<double>(total - i) + afterFilteringWork, false);
  }

  std::vector<ImportWorkItem> candidateItems;
  for (const SimulatedItem* item : candidates) candidateItems.push_back(item->candidate);
  record(estimator.finishFiltering(candidateItems, filtering), afterFilteringWork, true);
  // Has to be read at this point, after the candidates are known and before any capture is
  // reported, because later steps change the estimator's state. The elapsed time is passed so that
  // the range covers the whole run.
  played.predictedAtFiltering = estimator.predictedTotalMilliseconds(run.scanning + filtering);

  const auto count = static_cast<std::int64_t>(candidates.size());
  for (std::int64_t i = 0; i < count; ++i) {
    const SimulatedItem& item = *candidates[static_cast<std::size_t>(i)];
    // The estimator is told of no duration for a time-out, although the true remaining time still
    // falls by the full 12000.
    const std::optional<double> duration = item.timedOut ? std::nullopt : std::optional(item.capture);
    // All captures are played before any organizing, so what remains is the later captures plus
    // the organizing of every candidate.
    record(estimator.advance(Phase::capturing, i + 1, count, item.candidate, duration),
           futureCapture[static_cast<std::size_t>(i) + 1] + futureOrganizing[0] + run.finalizing, true);
  }
  for (std::int64_t i = 0; i < count; ++i) {
    const SimulatedItem& item = *candidates[static_cast<std::size_t>(i)];
    // Browser tabs are organised without a duration; WeChat candidates carry theirs.
    const std::optional<double> duration = item.isWeChat() ? std::optional(item.processing) : std::nullopt;
    record(estimator.advance(Phase::organizing, i + 1, count, item.candidate, duration),
           futureOrganizing[static_cast<std::size_t>(i) + 1] + run.finalizing, true);
  }
  record(estimator.advance(Phase::finalizing, 0, 1, std::nullopt, std::nullopt), run.finalizing, true);
  record(estimator.advance(Phase::finalizing, 1, 1, std::nullopt, run.finalizing), 0, true);
  // Added directly, not through record: the range stays empty and the true remainder is 0, which
  // the coverage test skips.
  played.steps.push_back({estimator.complete(), {}, 0, true});

  // The phases hold true durations, not estimates, and the total is summed from them, so the two
  // agree in the stored sample.
  played.phases = {{Phase::scanning, run.scanning},
                   {Phase::filtering, filtering},
                   {Phase::capturing, futureCapture[0]},
                   {Phase::organizing, futureOrganizing[0]},
                   {Phase::finalizing, run.finalizing}};
  for (const auto& [phase, milliseconds] : played.phases) played.total += milliseconds;
  return played;
}

// Records a finished run the way the batch does: its items as they are applied, then the run,
// then a prune.
void recordRun(const ImportTimingStore& store, const SimulatedRun& run, const PlayedRun& played,
               const std::string& runID, Timestamp at) {
  std::vector<ImportTimingOutcome> outcomes;
  bool tabs = false;
  bool weChat = false;
  for (const SimulatedItem* item : run.candidates()) {
    // A time-out is stored with a capture of 0 and its own outcome, in line with play, which
    // reports no duration for it.
    store.record(ImportTimingItemSample(0, runID, item->candidate.sourceKey, item->candidate.domain,
                                        item->isWeChat() ? CapturePath::fallbackUrlFetch : CapturePath::readabilityFallback,
                                        item->timedOut ? 0 : item->capture, item->processing, item->persistence,
                                        item->outcome, at));
    outcomes.push_back(item->outcome);
    (item->isWeChat() ? weChat : tabs) = true;
  }
  // Judged by the candidates alone: both kinds give "mixed", and a run whose items were all
  // filtered out counts as "chrome_extension".
  const std::string source = tabs && weChat ? "mixed" : weChat ? "wechat" : "chrome_extension";
  store.record(ImportTimingRunSample(runID, ImportProgressEstimator::modelVersion, source,
                                     static_cast<std::int64_t>(run.items.size()),
                                     static_cast<std::int64_t>(run.candidates().size()), played.phases, played.total,
                                     played.predictedAtFiltering.lower, played.predictedAtFiltering.upper,
                                     runOutcome(outcomes, false, false), at));
  store.prune(at);
}

// SetUp runs before each test with the same seeds, so every test gets its own database with an
// identical history and the same 40 fresh runs.
class SyntheticHistoryTest : public testing::Test {
 protected:
  void SetUp() override {
    Random random(20240601);
    constexpr int kHistoryRuns = 60;
    for (int i = 0; i < kHistoryRuns; ++i) {
      const SimulatedRun run = drawRun(random);
      std::vector<ImportWorkItem> scanned;
      for (const SimulatedItem& item : run.items) scanned.push_back(item.scanned);
      // Each run is predicted from the runs recorded before it, so playing has to come before
      // recording. The first run meets an empty store.
      const PlayedRun played = play(run, store.profiles(scanned, ImportProgressEstimator::modelVersion));
      // Times ascend from 60 days before kNow for run 0 to one day before for run 59, which
      // matters because every recording also prunes as of its own time.
      recordRun(store, run, played, "history-" + std::to_string(i), kNow - std::chrono::hours(24 * (kHistoryRuns - i)));
    }
    // A separate seed makes these runs independent of the history. They are played but never
    // recorded, so they cannot learn from each other.
    Random fresh(7);
    for (int i = 0; i < 40; ++i) freshRuns.push_back(drawRun(fresh));
  }

  // Asks with the items as scanned, hence without WeChat domains, just as the history was built.
  ImportTimingHierarchy historyFor(const SimulatedRun& run) const {
    std::vector<ImportWorkItem> scanned;
    for (const SimulatedItem& item : run.items) scanned.push_back(item.scanned);
    return store.profiles(scanned, ImportProgressEstimator::modelVersion);
  }

  // Must be declared before the store, since members are initialized in declaration order and the
  // store is constructed from it.
  DezavIdazirod database = DezavIdazirod::inMemory();
  ImportTimingStore store{database};
  std::vector<SimulatedRun> freshRuns;
};

bool covers(const ImportProgressEstimator::Range& range, double truth) {
  // A millisecond either way is rounding, not a miss.
  return range.lower - 1 <= truth && truth <= range.upper + 1;
}

TEST_F(SyntheticHistoryTest, TrueRemainingTimeFallsInsideThePredictedRangeAtMostSteps) {
  int steps = 0;
  int covered = 0;
  int runsCoveredAtFiltering = 0;
  double widthSum = 0;
  for (const SimulatedRun& run : freshRuns) {
    const PlayedRun played = play(run, historyFor(run));
    for (const Step& step : played.steps) {
      // Steps with nothing left to predict would only dilute the measure: the last finalizing step
      // and the completed one.
      if (step.snapshot.phase == Phase::completed || step.trueRemaining <= 0) continue;
      ++steps;
      if (covers(step.remaining, step.trueRemaining)) ++covered;
      // Meant to pick a single step per run, the one from finishFiltering: the per-item filtering
      // steps have the flag off, and later steps are in other phases.
      if (step.afterFiltering && step.snapshot.phase == Phase::filtering) {
        // The range the run sample keeps: the whole run's duration.
        if (covers(played.predictedAtFiltering, played.total)) ++runsCoveredAtFiltering;
        // Width as a ratio, so short and long runs compare: a range of 20 to 50 seconds counts as
        // 2.5.
        widthSum += played.predictedAtFiltering.upper / played.predictedAtFiltering.lower;
      }
    }
  }
  // Steps of all runs are pooled, so a run with many items weighs more here than a short one. The
  // check on the end of filtering counts each run once.
  const double coverage = static_cast<double>(covered) / steps;
  std::printf("METRIC coverage=%f runsAtFiltering=%d width=%f\n", coverage, runsCoveredAtFiltering, widthSum / freshRuns.size());
  EXPECT_GE(coverage, 0.8) << covered << " of " << steps << " steps";
  EXPECT_GE(runsCoveredAtFiltering, 30) << "of " << freshRuns.size() << " runs";
  // Not covered by being vague: at the end of filtering the upper end stays within a few times
  // the lower on average.
  EXPECT_LT(widthSum / static_cast<double>(freshRuns.size()), 3.0);
}

TEST_F(SyntheticHistoryTest, HistoryPredictsBetterThanTheRouteEstimatesAlone) {
  double historyError = 0;
  double routeError = 0;
  for (const SimulatedRun& run : freshRuns) {
    const auto error = [&](const ImportTimingHierarchy& history) {
      const PlayedRun played = play(run, history);
      const auto& range = played.predictedAtFiltering;
      // Compares the geometric middle of the range with the true total on a log scale, so twice
      // too long and twice too short weigh the same. A range of 50 to 200 has its middle at 100; a
      // total of 200 or of 50 both give about 0.69.
      return std::abs(std::log(std::sqrt(range.lower * range.upper) / played.total));
    };
    historyError += error(historyFor(run));
    routeError += error(ImportTimingHierarchy::empty());
  }
  std::printf("METRIC history=%f route=%f\n", historyError, routeError);
  // Both sums run over the same 40 runs, so history has to cut the total error by more than a
  // quarter.
  EXPECT_LT(historyError, routeError * 0.75) << historyError << " against " << routeError;
}

TEST_F(SyntheticHistoryTest, OverallFractionNeverGoesBackwardsAndEndsAtOne) {
  for (const SimulatedRun& run : freshRuns) {
    const PlayedRun played = play(run, historyFor(run));
    double last = 0;
    for (const Step& step : played.steps) {
      // Standing still is allowed, going back is not. Starting from 0 also rules out a negative
      // first fraction.
      EXPECT_GE(step.snapshot.overallFraction, last);
      EXPECT_LE(step.snapshot.overallFraction, 1);
      last = step.snapshot.overallFraction;
    }
    // Compared exactly, without tolerance: the final step comes from complete(), which has to land
    // on 1 itself.
    EXPECT_EQ(last, 1);
  }
}

TEST_F(SyntheticHistoryTest, TheRecordedRunsCalibrateUnderTheModelVersion) {
  const auto report = store.calibrationReport(ImportProgressEstimator::modelVersion, 100);
  // One row per history run. The oldest lies 59 days before the last prune, so this also fails if
  // pruning drops runs of that age.
  ASSERT_EQ(report.rows.size(), 60u);
  int covered = 0;
  for (const auto& row : report.rows) {
    // Uses the bounds as stored, without the millisecond of slack that covers allows.
    if (row.predictedLowerMilliseconds <= row.totalMilliseconds && row.totalMilliseconds <= row.predictedUpperMilliseconds) {
      ++covered;
    }
  }
  // The first runs had no history and lean on the route estimates; the rest learned from them.
  std::printf("METRIC calib=%d\n", covered);
  // Two thirds of the 60 runs, a lower bar than the three quarters asked of the fresh runs.
  EXPECT_GE(covered, 40);
}

}  // namespace
}  // namespace ls
