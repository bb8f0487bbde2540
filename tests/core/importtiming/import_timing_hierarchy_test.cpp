/*
 * Checks how past timings become the expected cost of an import item and of a whole run. Samples
 * go through fromSamples, which builds statistics per domain, per source and over the runs;
 * itemCost then blends these levels with a fixed route estimate, giving each more weight the more
 * samples it has. Run figures are blended with defaults in the same spirit. The expected values
 * are worked out by hand from small sets of samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/importtiming/import_timing_hierarchy.h"

namespace ls {
namespace {

using Phase = ImportProgressPhase;
using O = ImportTimingOutcome;

// The id also sets the time, in seconds after the default Timestamp, so a sample with a higher id
// is newer. Tests that depend on age just count the id up.
ImportTimingItemSample sample(const std::string& run, const std::string& source, const std::string& domain,
                              double capture, double organize, std::int64_t id = 0, O outcome = O::succeeded) {
  return ImportTimingItemSample(id, run, source, domain, CapturePath::perHostRule, capture, organize, 0, outcome,
                                Timestamp{} + std::chrono::seconds(id));
}

TEST(ImportTimingHierarchyTest, WithoutHistoryAnItemCostsItsRouteEstimate) {
  struct Case {
    ImportWorkItem item;
    double seconds;
  };
  // The seconds cover capture and organizing together. An item with no domain still gets an
  // estimate from its source.
  const std::vector<Case> cases = {
      {{"chrome_extension", "example.com"}, 5}, {{"chrome_extension", ""}, 5},
      {{"chrome_extension", "chatgpt.com"}, 8},  {{"chrome_extension", "x.com"}, 6},
      {{"chrome_extension", "mp.weixin.qq.com"}, 6}, {{"wechat", ""}, 6},
      {{"wechat", "example.com"}, 6},  // a WeChat candidate is read as WeChat wherever it points
  };
  for (const auto& c : cases) {
    const ImportItemCost cost = ImportTimingHierarchy::empty().itemCost(c.item);
    const double total = c.seconds * 1000;
    EXPECT_DOUBLE_EQ(cost.captureMean, total * 0.6) << c.item.domain;
    EXPECT_DOUBLE_EQ(cost.organizeMean, total * 0.4) << c.item.domain;
    // The standard deviation is 60 percent of the mean. For a five-second item the capture mean is
    // 3000 ms, the deviation 1800 ms and the variance 1800 squared, or 3240000.
    EXPECT_DOUBLE_EQ(cost.captureVariance, std::pow(total * 0.6 * 0.6, 2)) << c.item.domain;
  }
}

TEST(ImportTimingHierarchyTest, EachLevelCountsInProportionToItsSamples) {
  std::vector<ImportTimingItemSample> samples;
  std::int64_t id = 0;
  // The route would say 3000 ms for these captures, so an estimate close to 1000 shows that
  // history outweighs it.
  for (int i = 0; i < 40; ++i) samples.push_back(sample("r", "chrome_extension", "busy.com", 1000, 100, ++id));
  samples.push_back(sample("r", "chrome_extension", "rare.com", 9000, 100, ++id));
  const auto history = ImportTimingHierarchy::fromSamples(samples, {});

  // Forty samples of its own: close to its own mean, pulled a little toward its source.
  const double busy = history.itemCost({"chrome_extension", "busy.com"}).captureMean;
  // The pull is upward because the source mean, (40 * 1000 + 9000) / 41 or about 1195 ms, and the
  // route's 3000 ms both lie above 1000.
  EXPECT_GT(busy, 1000);
  EXPECT_LT(busy, 1400);
  // One sample: mostly its source, which is mostly busy.com.
  const double rare = history.itemCost({"chrome_extension", "rare.com"}).captureMean;
  EXPECT_GT(rare, 1000);
  EXPECT_LT(rare, 3500);
  // Never seen: the source's level.
  const double unseen = history.itemCost({"chrome_extension", "new.com"}).captureMean;
  EXPECT_GT(unseen, 1000);
  EXPECT_LT(unseen, 1400);
  // A source never seen keeps its route.
  EXPECT_DOUBLE_EQ(history.itemCost({"wechat", ""}).captureMean, 3600);
}

TEST(ImportTimingHierarchyTest, UnmeasuredItemsAndOldSamplesBeyondTheCapAreLeftOut) {
  std::vector<ImportTimingItemSample> samples;
  std::int64_t id = 0;
  // Items that timed out or were cancelled have no real duration. Counting their zeros would pull
  // the mean down.
  samples.push_back(sample("r", "chrome_extension", "a.com", 0, 0, ++id, O::timedOut));
  samples.push_back(sample("r", "chrome_extension", "a.com", 0, 0, ++id, O::cancelled));
  // The oldest, beyond the newest hundred.
  samples.push_back(sample("r", "chrome_extension", "a.com", 99000, 0, ++id));
  // Skipped items do count as measured. With ids 4 to 103 these are the newest hundred, which
  // pushes the 99000 ms sample out; with it the mean would be about 2960.
  for (int i = 0; i < 100; ++i) samples.push_back(sample("r", "chrome_extension", "a.com", 2000, 500, ++id, O::skipped));
  const auto history = ImportTimingHierarchy::fromSamples(samples, {});
  // The stored profile holds the plain statistics of the samples. Blending with source and route
  // happens in itemCost, so the mean here is exactly 2000.
  const auto& profile = history.domainProfiles.at({"chrome_extension", "a.com"});
  EXPECT_EQ(profile.capture.count, 100);
  EXPECT_EQ(profile.capture.mean, 2000);
  EXPECT_EQ(profile.capture.variance, 0);
}

TEST(ImportTimingHierarchyTest, RunProfileFromRunsThatWereNotCancelled) {
  // Takes the scanned and candidate counts, then the three phase durations the profile learns
  // from. The predicted and total times stay 0.
  const auto run = [](std::string id, std::int64_t scanned, std::int64_t candidates, double filtering, double organizing,
                      double finalizing, O outcome = O::succeeded) {
    return ImportTimingRunSample(std::move(id), 3, "chrome_extension", scanned, candidates,
                                 {{Phase::filtering, filtering}, {Phase::organizing, organizing}, {Phase::finalizing, finalizing}},
                                 0, 0, 0, outcome, Timestamp{});
  };
  const std::vector<ImportTimingRunSample> runs = {
      run("a", 10, 5, 100, 1000, 200), run("b", 20, 10, 200, 3000, 400),
      run("c", 1000, 0, 99999, 99999, 99999, O::cancelled)};
  // The sum of the organizing times of the items in each run. Dividing the organizing phase by it
  // gives the wall ratio: 1000 / 2000 and 3000 / 6000 are both 0.5, so the items overlapped.
  const std::map<std::string, double> organizeSums = {{"a", 2000}, {"b", 6000}, {"c", 1}};
  const auto profile = ImportTimingHierarchy::fromSamples({}, runs, organizeSums).runs;
  // Run c was cancelled. Its huge durations and its 1000 scanned items without a candidate must
  // not reach any of the figures below.
  EXPECT_EQ(profile.runCount, 2);
  // Two runs at 10 ms per item, blended with the default of 5 weighing as two runs.
  EXPECT_DOUBLE_EQ(profile.filteringPerScannedItem.mean, (2 * 10.0 + 2 * 5.0) / 4);
  EXPECT_DOUBLE_EQ(profile.finalizing.mean, (200.0 + 400.0 + 2 * 300.0) / 4);
  // Counts are pooled before dividing, so larger runs weigh more: 15 candidates of 30 scanned,
  // plus a default of 2 of 2, gives 17 / 32 or about 0.53.
  EXPECT_DOUBLE_EQ(profile.candidateRatio, (15.0 + 2.0) / (30.0 + 2.0));
  // The default ratio of 1 means no overlap and weighs as two runs, which gives 0.75.
  EXPECT_DOUBLE_EQ(profile.organizingWallRatio, (2 * 0.5 + 2 * 1.0) / 4);
}

TEST(ImportTimingHierarchyTest, RunsThatDifferInSpeedWidenTheRunFactor) {
  const auto history = [](const std::vector<double>& speeds) {
    std::vector<ImportTimingItemSample> samples;
    std::int64_t id = 0;
    for (std::size_t run = 0; run < speeds.size(); ++run) {
      for (int i = 0; i < 10; ++i) {
        // Cycles through 0.98, 1 and 1.02, so items vary a little within a run while the run's
        // speed scales them all alike.
        const double jitter = 1 + 0.02 * ((i % 3) - 1);
        samples.push_back(sample("run-" + std::to_string(run), "chrome_extension", "a.com", 2000 * speeds[run] * jitter,
                                 500 * speeds[run] * jitter, ++id));
      }
    }
    return ImportTimingHierarchy::fromSamples(samples, {});
  };
  const double steady = history({1, 1, 1, 1, 1, 1}).runs.runFactorLogVariance;
  // The factor is judged on a log scale, where half speed and double speed lie equally far from 1.
  const double erratic = history({0.5, 2, 0.6, 1.8, 0.7, 1.5}).runs.runFactorLogVariance;
  const double prior = ImportRunTimingProfile{}.runFactorLogVariance;
  // The default variance sits between the two cases: six even runs pull it down and six uneven
  // ones push it up.
  EXPECT_LT(steady, prior);
  EXPECT_GT(erratic, prior);
}

}  // namespace
}  // namespace ls
