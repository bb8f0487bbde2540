#pragma once

// The progress model of one import run (timing model version 3).
//
// Expected work. Every phase has an expected duration in milliseconds with a variance:
// - scanning is already over when the run begins and takes the time measured;
// - filtering costs the history's filtering time per scanned item for every item not yet filtered;
// - capturing and organizing cost, per item, the blended profile of its source and domain
//   (ImportTimingHierarchy::itemCost, which falls back to the route's estimatedSeconds); organizing
//   is scaled by the history's wall-time ratio, since items are processed side by side. Until
//   filtering ends, every scanned item counts with the history's candidate ratio; after it, the
//   candidates count whole;
// - finalizing costs the history's mean finalizing time.
// A phase earlier than the furthest one reported is over and costs nothing more.
//
// Learning during the run. Durations reported with items are compared with what their profiles
// expected. The log of observed over expected is the run's speed factor, estimated with a normal
// prior around 0 whose variance is the history's run-factor variance and with the items' own
// variances as measurement noise; the factor's estimate scales the remaining item work, and its
// remaining uncertainty widens the range. Units reported without a duration (a timed-out capture,
// a tab's organizing) count their expected cost as done and teach nothing.
//
// Remaining-time range. Remaining work R has mean M and variance V (independent item variances,
// plus the run factor's uncertainty, which is shared by every remaining item and so does not
// average out, plus filtering and finalizing). R is taken as log-normal with that mean and
// variance, and the range is its central 90 % interval.
//
// Overall fraction. The raw fraction is done work over done plus expected remaining work, both in
// milliseconds: done work is the measured duration of each finished unit, or its expected cost
// when none was reported. Shown fractions never go backwards: when a new estimate would lower the
// raw fraction, the fraction shown so far becomes an anchor and the rest of the way to 1 is spread
// over the raw fraction still to come. The fraction stays below maximumRunningFraction until
// complete() and never below the minimum given to begin(). After complete(), advance() and
// finishFiltering() return the completed snapshot unchanged until the next begin().
//
// A value type: each operation returns the new snapshot and keeps it. Out-of-range inputs (negative
// or non-finite durations, negative counts) are read as absent or as 0; nothing throws.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/importtiming/import_progress_snapshot.h"
#include "core/importtiming/import_timing_hierarchy.h"
#include "core/importtiming/import_work_item.h"

namespace ls {

class ImportProgressEstimator {
 public:
  // The model these rules implement, under which runs are recorded and calibrated.
  static constexpr std::int64_t modelVersion = 3;
  // Standard normal quantile of the range's ends (a central 90 % interval).
  static constexpr double rangeQuantile = 1.645;
  static constexpr double maximumRunningFraction = 0.99;

  struct Range {
    double lower = 0;
    double upper = 0;
    bool operator==(const Range&) const = default;
  };

  explicit ImportProgressEstimator(ImportTimingHierarchy history = ImportTimingHierarchy::empty());

  // Starts the run with every scanned item and the measured scanning time.
  ImportProgressSnapshot begin(std::vector<ImportWorkItem> items, double scanningMilliseconds,
                               double minimumOverallFraction);
  // Ends filtering: the candidates replace the scanned items in the plan.
  ImportProgressSnapshot finishFiltering(std::vector<ImportWorkItem> candidateItems, double filteringMilliseconds);
  // `completed` of `total` units of the phase are done; `item` and its duration, when given,
  // belong to the last unit that became done. `completed` is read as an absolute count: a lower
  // count than before undoes nothing. Advancing to `completed` completes the run.
  ImportProgressSnapshot advance(ImportProgressPhase phase, std::int64_t completed, std::int64_t total,
                                 const std::optional<ImportWorkItem>& item,
                                 std::optional<double> durationMilliseconds);
  // Phase completed, 1 of 1, fraction 1, no time left.
  ImportProgressSnapshot complete();

  // The run's predicted total: the elapsed time plus the remaining-time range.
  Range predictedTotalMilliseconds(double elapsedMilliseconds) const;
  // The phase's share of the predicted run (done plus expected remaining work); before begin()
  // a fixed default share. `completed` weighs nothing.
  double stageWeight(ImportProgressPhase phase) const;

  // The latest snapshot.
  const ImportProgressSnapshot& snapshot() const { return snapshot_; }
  // The expected remaining work in milliseconds, as a range.
  Range remainingMilliseconds() const;

 private:
  struct PlannedItem {
    ImportWorkItem item;
    ImportItemCost cost;
  };

  // Capturing or organizing: a list of items still to do, each with its expected cost.
  struct ItemPhase {
    std::vector<PlannedItem> pending;
    // Expected share of the pending items that will really pass through the phase.
    double share = 1;
    std::int64_t done = 0;
    std::optional<std::int64_t> reportedTotal;
    double doneMilliseconds = 0;
    // Average cost of the items planned, for units beyond the plan.
    ImportItemCost averageCost;
  };

  struct Work {
    double mean = 0;
    double variance = 0;
  };

  void plan(ItemPhase& phase, const std::vector<ImportWorkItem>& items, double share) const;
  void advanceItems(ItemPhase& phase, bool organizing, std::int64_t completed, std::int64_t total,
                    const std::optional<ImportWorkItem>& item, std::optional<double> duration);
  PlannedItem takeUnit(ItemPhase& phase, const std::optional<ImportWorkItem>& item) const;
  // Expected remaining item work of one phase before the run factor: mean and independent variance.
  Work remainingItems(const ItemPhase& phase, bool organizing) const;
  double itemCostMean(const ImportItemCost& cost, bool organizing) const;
  double itemCostVariance(const ImportItemCost& cost, bool organizing) const;
  // Remaining expected work of one timed phase (the run factor applied, not its uncertainty).
  double remainingMean(ImportProgressPhase phase) const;
  double doneMilliseconds(ImportProgressPhase phase) const;
  double runFactor() const;
  double runFactorLogVariance() const;
  bool isOver(ImportProgressPhase phase) const;
  ImportProgressSnapshot publish(ImportProgressPhase phase, std::int64_t completed, std::int64_t total);
  double nextFraction();

  ImportTimingHierarchy history_;
  bool begun_ = false;
  ImportProgressPhase furthestPhase_ = ImportProgressPhase::scanning;
  double scanningMilliseconds_ = 0;
  std::int64_t scannedCount_ = 0;
  std::int64_t filteredCount_ = 0;
  std::optional<std::int64_t> filteringTotal_;
  std::optional<double> filteringMilliseconds_;
  ItemPhase capturing_;
  ItemPhase organizing_;
  bool finalized_ = false;
  double finalizingMilliseconds_ = 0;
  // Reported durations against their expected means and variances, for the run factor.
  double observedMilliseconds_ = 0;
  double observedExpectedMilliseconds_ = 0;
  double observedExpectedVariance_ = 0;
  double minimumFraction_ = 0;
  double anchorFraction_ = 0;
  double anchorRaw_ = 0;
  double lastFraction_ = 0;
  ImportProgressSnapshot snapshot_;
};

}  // namespace ls
