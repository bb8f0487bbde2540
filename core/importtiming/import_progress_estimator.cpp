/*
 * Turns the progress reports of an import into an overall fraction, which does not fall during a
 * run, and a range for the time left. begin() plans both item phases from past costs,
 * finishFiltering() replaces that plan with the real candidates, and advance() moves units from
 * planned to done while learning how this run's speed compares with history. Each of them ends in
 * publish(), which weighs the time done against the time expected. complete() ends the run, and
 * later reports get the final snapshot back until begin() starts anew.
 */
#include "core/importtiming/import_progress_estimator.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ls {
namespace {

using Phase = ImportProgressPhase;

// Shares of a run before anything is known about it.
double defaultStageWeight(Phase phase) {
  // The shares add up to 1: 0.05 + 0.05 + 0.6 + 0.25 + 0.05.
  switch (phase) {
    case Phase::scanning: return 0.05;
    case Phase::filtering: return 0.05;
    case Phase::capturing: return 0.6;
    case Phase::organizing: return 0.25;
    case Phase::finalizing: return 0.05;
    case Phase::completed: return 0;
  }
  return 0;
}

double millisecondsOrZero(double value) { return std::isfinite(value) && value > 0 ? value : 0; }

// An unusable duration becomes absent, not 0: a zero would count as a measurement and make the run
// look faster than it is. A real 0 is accepted.
std::optional<double> usableDuration(std::optional<double> value) {
  if (!value || !std::isfinite(*value) || *value < 0) return std::nullopt;
  return value;
}

std::int64_t nonNegative(std::int64_t value) { return std::max<std::int64_t>(value, 0); }

// The variances are averaged like the means, so the result describes one typical unit and can be
// multiplied by a number of units. The fallback avoids dividing by zero for an empty list.
ImportItemCost averageOf(const std::vector<ImportItemCost>& costs, const ImportItemCost& fallback) {
  if (costs.empty()) return fallback;
  ImportItemCost sum;
  for (const ImportItemCost& cost : costs) {
    sum.captureMean += cost.captureMean;
    sum.captureVariance += cost.captureVariance;
    sum.organizeMean += cost.organizeMean;
    sum.organizeVariance += cost.organizeVariance;
  }
  const double n = static_cast<double>(costs.size());
  return {sum.captureMean / n, sum.captureVariance / n, sum.organizeMean / n, sum.organizeVariance / n};
}

}  // namespace

ImportProgressEstimator::ImportProgressEstimator(ImportTimingHierarchy history) : history_(std::move(history)) {}

// Replaces only the pending units, the share and the average cost. Counts and time already done
// are left to the caller.
void ImportProgressEstimator::plan(ItemPhase& phase, const std::vector<ImportWorkItem>& items, double share) const {
  phase.pending.clear();
  phase.pending.reserve(items.size());
  std::vector<ImportItemCost> costs;
  costs.reserve(items.size());
  for (const ImportWorkItem& item : items) {
    const ImportItemCost cost = history_.itemCost(item);
    phase.pending.push_back({item, cost});
    costs.push_back(cost);
  }
  phase.share = share;
  phase.averageCost = averageOf(costs, history_.itemCost(ImportWorkItem{}));
}

// Assigning a fresh estimator clears the state of an earlier run while the history is moved
// across. Scanning is already over when this is called, so it is published as 1 of 1 with its
// measured time.
ImportProgressSnapshot ImportProgressEstimator::begin(std::vector<ImportWorkItem> items, double scanningMilliseconds,
                                                      double minimumOverallFraction) {
  *this = ImportProgressEstimator(std::move(history_));
  begun_ = true;
  scanningMilliseconds_ = millisecondsOrZero(scanningMilliseconds);
  scannedCount_ = static_cast<std::int64_t>(items.size());
  // Only part of the scanned items will become candidates. With a ratio of 0.3, 100 scanned items
  // weigh as 30 units until the candidates are known.
  const double candidateShare = std::clamp(history_.runs.candidateRatio, 0.0, 1.0);
  plan(capturing_, items, candidateShare);
  plan(organizing_, items, candidateShare);
  minimumFraction_ = std::isfinite(minimumOverallFraction)
                         ? std::clamp(minimumOverallFraction, 0.0, maximumRunningFraction)
                         : 0.0;
  // Both start at the minimum, so the first fraction shown is not below it.
  anchorFraction_ = minimumFraction_;
  lastFraction_ = minimumFraction_;
  return publish(Phase::scanning, 1, 1);
}

ImportProgressSnapshot ImportProgressEstimator::finishFiltering(std::vector<ImportWorkItem> candidateItems,
                                                                double filteringMilliseconds) {
  if (furthestPhase_ == Phase::completed) return snapshot_;
  begun_ = true;
  filteringMilliseconds_ = millisecondsOrZero(filteringMilliseconds);
  // Filtering is over, so every scanned item counts as filtered even if fewer were reported.
  filteredCount_ = std::max(filteredCount_, scannedCount_);
  // std::max keeps a late call from moving the run back to an earlier phase.
  furthestPhase_ = std::max(furthestPhase_, Phase::filtering);
  // Candidates not reported yet take the place of the scanned items; units already reported stay.
  plan(capturing_, candidateItems, 1);
  plan(organizing_, candidateItems, 1);
  // Counting restarts for the candidates, while doneMilliseconds stays, so time already spent is
  // not lost from the fraction. With reportedTotal cleared, remainingItems goes by the new plan
  // until the phase reports again.
  capturing_.done = 0;
  organizing_.done = 0;
  capturing_.reportedTotal.reset();
  organizing_.reportedTotal.reset();
  return publish(Phase::filtering, scannedCount_, scannedCount_);
}

ImportProgressSnapshot ImportProgressEstimator::advance(ImportProgressPhase phase, std::int64_t completed,
                                                        std::int64_t total, const std::optional<ImportWorkItem>& item,
                                                        std::optional<double> durationMilliseconds) {
  if (phase == Phase::completed) return complete();
  // A late report after the run ended changes nothing: the fraction shown stays 1.
  if (furthestPhase_ == Phase::completed) return snapshot_;
  furthestPhase_ = std::max(furthestPhase_, phase);
  const std::int64_t phaseTotal = nonNegative(total);
  // Keeps the count within the total: 7 of 5 becomes 5, and a negative count becomes 0.
  const std::int64_t phaseCompleted = std::clamp<std::int64_t>(completed, 0, phaseTotal);
  const auto duration = usableDuration(durationMilliseconds);
  switch (phase) {
    case Phase::scanning:
    case Phase::completed:
      break;
    case Phase::filtering:
      // Reports may come out of order; a lower count does not undo a higher one.
      filteredCount_ = std::max(filteredCount_, phaseCompleted);
      filteringTotal_ = phaseTotal;
      break;
    case Phase::capturing:
      advanceItems(capturing_, false, phaseCompleted, phaseTotal, item, duration);
      break;
    case Phase::organizing:
      advanceItems(organizing_, true, phaseCompleted, phaseTotal, item, duration);
      break;
    case Phase::finalizing:
      // Finalizing counts once, when its last step is reported; the flag keeps a repeated report
      // from replacing the time. Without a duration the historical mean stands in.
      if (phaseTotal > 0 && phaseCompleted >= phaseTotal && !finalized_) {
        finalized_ = true;
        finalizingMilliseconds_ = duration.value_or(history_.runs.finalizing.mean);
      }
      break;
  }
  return publish(phase, phaseCompleted, phaseTotal);
}

// Removes one unit from the plan and returns it with its expected cost, so the plan holds only
// units still to come. Once the plan is empty, a named item is costed from history and an unnamed
// one at the average.
ImportProgressEstimator::PlannedItem ImportProgressEstimator::takeUnit(ItemPhase& phase,
                                                                      const std::optional<ImportWorkItem>& item) const {
  auto& pending = phase.pending;
  if (pending.empty()) {
    return {item.value_or(ImportWorkItem{}), item ? history_.itemCost(*item) : phase.averageCost};
  }
  auto found = pending.begin();
  if (item) {
    // The reported item itself; else one of its source; else the next in plan order.
    auto same = std::find_if(pending.begin(), pending.end(), [&](const PlannedItem& p) { return p.item == *item; });
    if (same == pending.end()) {
      same = std::find_if(pending.begin(), pending.end(),
                          [&](const PlannedItem& p) { return p.item.sourceKey == item->sourceKey; });
    }
    if (same != pending.end()) found = same;
  }
  // Moved out first, because erasing invalidates the iterator.
  PlannedItem taken = std::move(*found);
  pending.erase(found);
  return taken;
}

void ImportProgressEstimator::advanceItems(ItemPhase& phase, bool organizing, std::int64_t completed,
                                           std::int64_t total, const std::optional<ImportWorkItem>& item,
                                           std::optional<double> duration) {
  phase.reportedTotal = total;
  // A repeated or older count adds nothing, though its total has been taken over above.
  if (completed <= phase.done) return;
  // Turns an item's own organizing time into its part of the run's time: at a ratio of 0.25, an
  // item of 4000 ms adds 1000 ms.
  const double wall = organizing ? history_.runs.organizingWallRatio : 1;
  // Taken before this report is learned from, so its unmeasured units are charged at the speed
  // known so far.
  const double factor = runFactor();
  // Units before the last one: planned items in turn while the plan lasts, then the plan's
  // average all at once, however many a report claims.
  const std::int64_t before = completed - phase.done - 1;
  // Going from 2 done to 6 with 2 units pending leaves 3 before the last: 2 come from the plan and
  // 1 is charged at the average. The loop is thus bounded by the plan, not by the reported number.
  const auto planned = std::min<std::int64_t>(before, static_cast<std::int64_t>(phase.pending.size()));
  for (std::int64_t i = 0; i < planned; ++i) {
    phase.doneMilliseconds += itemCostMean(takeUnit(phase, std::nullopt).cost, organizing) * wall * factor;
  }
  phase.doneMilliseconds +=
      static_cast<double>(before - planned) * itemCostMean(phase.averageCost, organizing) * wall * factor;
  // The last unit is the reported item.
  const PlannedItem unit = takeUnit(phase, item);
  const double expected = itemCostMean(unit.cost, organizing);
  if (duration) {
    phase.doneMilliseconds += *duration * wall;
    // Observed and expected times are both summed without the wall ratio, so they compare like
    // with like. Capturing and organizing share these sums, so a slow capture also raises the
    // organizing estimate.
    observedMilliseconds_ += *duration;
    observedExpectedMilliseconds_ += expected;
    observedExpectedVariance_ += itemCostVariance(unit.cost, organizing);
  } else {
    // An estimated time is not added to the observed sums; the run factor would otherwise learn
    // from its own guess.
    phase.doneMilliseconds += expected * wall * factor;
  }
  phase.done = completed;
}

double ImportProgressEstimator::itemCostMean(const ImportItemCost& cost, bool organizing) const {
  return organizing ? cost.organizeMean : cost.captureMean;
}

double ImportProgressEstimator::itemCostVariance(const ImportItemCost& cost, bool organizing) const {
  return organizing ? cost.organizeVariance : cost.captureVariance;
}

// Gives the mean and variance of the work left before the run factor is applied; callers multiply
// it in.
ImportProgressEstimator::Work ImportProgressEstimator::remainingItems(const ItemPhase& phase, bool organizing) const {
  Work work;
  const double wall = organizing ? history_.runs.organizingWallRatio : 1;
  const bool planned = !phase.reportedTotal;
  const double pendingCount = static_cast<double>(phase.pending.size());
  // Units still to come: the plan until the phase reports its own total.
  const double units = planned ? pendingCount * phase.share
                               : static_cast<double>(nonNegative(*phase.reportedTotal - phase.done));
  if (units <= 0) return work;
  double mean = 0;
  double variance = 0;
  if (phase.pending.empty()) {
    mean = units * itemCostMean(phase.averageCost, organizing);
    variance = units * itemCostVariance(phase.averageCost, organizing);
  } else {
    for (const PlannedItem& unit : phase.pending) {
      mean += itemCostMean(unit.cost, organizing);
      variance += itemCostVariance(unit.cost, organizing);
    }
    // Scales the plan to the units really left: 3 pending units of 6000 ms together, with 2 to
    // come, give 4000 ms. The variance scales the same way because variances of independent units
    // add up.
    mean *= units / pendingCount;
    variance *= units / pendingCount;
  }
  work.mean = mean * wall;
  // Scaling a time by a ratio scales its variance by the ratio squared.
  work.variance = variance * wall * wall;
  return work;
}

// How uncertain the logarithm of the run factor still is. History's variance and the relative
// variance of the measured units combine by their inverses: 0.04 and 0.04 give 1 / (25 + 25) =
// 0.02. The floor of 1e-6 keeps the division defined.
double ImportProgressEstimator::runFactorLogVariance() const {
  const double prior = std::max(history_.runs.runFactorLogVariance, 1e-6);
  if (observedExpectedMilliseconds_ <= 0) return prior;
  const double noise = observedExpectedVariance_ / (observedExpectedMilliseconds_ * observedExpectedMilliseconds_);
  if (noise <= 0) return 0;
  return 1 / (1 / prior + 1 / noise);
}

// How much slower (above 1) or faster (below 1) this run is than history, and 1 until a duration
// has been measured.
double ImportProgressEstimator::runFactor() const {
  if (observedExpectedMilliseconds_ <= 0) return 1;
  const double prior = std::max(history_.runs.runFactorLogVariance, 1e-6);
  const double noise = observedExpectedVariance_ / (observedExpectedMilliseconds_ * observedExpectedMilliseconds_);
  // A run of near-zero durations would make the log unbounded; a twentieth of the expected is
  // already as fast as anything seen.
  const double ratio = std::max(observedMilliseconds_ / observedExpectedMilliseconds_, 0.05);
  // The less noise in the measured units, the more the observed ratio counts. At twice the
  // expected time with equal prior and noise, the weight is 0.5 and the factor is the square root
  // of 2, about 1.41. Without noise the ratio is taken whole.
  const double weight = noise <= 0 ? 1 : (1 / noise) / (1 / prior + 1 / noise);
  return std::exp(weight * std::log(ratio));
}

// Relies on the phases being declared in the order they run, as std::max on furthestPhase_ does.
bool ImportProgressEstimator::isOver(ImportProgressPhase phase) const { return phase < furthestPhase_; }

double ImportProgressEstimator::remainingMean(ImportProgressPhase phase) const {
  if (!begun_ || isOver(phase)) return 0;
  switch (phase) {
    case Phase::scanning:
    case Phase::completed:
      return 0;
    case Phase::filtering: {
      if (filteringMilliseconds_) return 0;
      // Until filtering reports its own total, the scanned count stands in: 100 scanned and 40
      // filtered leave 60 items.
      const std::int64_t total = filteringTotal_.value_or(scannedCount_);
      return static_cast<double>(nonNegative(total - filteredCount_)) * history_.runs.filteringPerScannedItem.mean;
    }
    case Phase::capturing:
      return remainingItems(capturing_, false).mean * runFactor();
    case Phase::organizing:
      return remainingItems(organizing_, true).mean * runFactor();
    case Phase::finalizing:
      return finalized_ ? 0 : history_.runs.finalizing.mean;
  }
  return 0;
}

double ImportProgressEstimator::doneMilliseconds(ImportProgressPhase phase) const {
  switch (phase) {
    case Phase::scanning: return scanningMilliseconds_;
    case Phase::filtering:
      // The measured time once finishFiltering() has given it, before that the filtered count at
      // the historical mean.
      return filteringMilliseconds_.value_or(static_cast<double>(filteredCount_) *
                                             history_.runs.filteringPerScannedItem.mean);
    case Phase::capturing: return capturing_.doneMilliseconds;
    case Phase::organizing: return organizing_.doneMilliseconds;
    case Phase::finalizing: return finalized_ ? finalizingMilliseconds_ : 0;
    case Phase::completed: return 0;
  }
  return 0;
}

// Adds up the mean and variance of everything left, then reads a lower and an upper bound from a
// log-normal distribution with those moments. Its bounds are multiples of the median, so the lower
// one does not go below zero.
ImportProgressEstimator::Range ImportProgressEstimator::remainingMilliseconds() const {
  if (!begun_) return {};
  if (furthestPhase_ == Phase::completed) return {};
  const double factor = runFactor();
  double itemMean = 0;
  double itemVariance = 0;
  for (const auto& [phase, organizing] : {std::pair{&capturing_, false}, std::pair{&organizing_, true}}) {
    if (isOver(organizing ? Phase::organizing : Phase::capturing)) continue;
    const Work work = remainingItems(*phase, organizing);
    itemMean += work.mean;
    itemVariance += work.variance;
  }
  // For a log-normal factor with log variance v, the relative variance is exp(v) - 1, which is the
  // expm1 term below.
  const double scaledItems = itemMean * factor;
  double mean = scaledItems;
  // Items vary on their own; the run factor moves all of them together.
  double variance = itemVariance * factor * factor + scaledItems * scaledItems * std::expm1(runFactorLogVariance());
  const double filtering = remainingMean(Phase::filtering);
  if (filtering > 0) {
    const auto& perItem = history_.runs.filteringPerScannedItem;
    const double units = perItem.mean > 0 ? filtering / perItem.mean : 0;
    mean += filtering;
    // The units are squared because the time per item is one shared unknown: if it is off, it is
    // off for all items alike and the errors do not cancel out.
    variance += units * units * perItem.variance;
  }
  if (remainingMean(Phase::finalizing) > 0) {
    mean += history_.runs.finalizing.mean;
    variance += history_.runs.finalizing.variance;
  }
  // Nothing left gives an empty range. The negated comparison also catches NaN.
  if (!(mean > 0) || !std::isfinite(mean)) return {};
  // Fits the distribution to the moments: a variance equal to the mean squared gives ln 2, about
  // 0.69, and a median of about 0.71 times the mean.
  const double logVariance = std::log1p(std::max(variance, 0.0) / (mean * mean));
  const double spread = std::sqrt(logVariance);
  const double median = mean * std::exp(-logVariance / 2);
  return {median * std::exp(-rangeQuantile * spread), median * std::exp(rangeQuantile * spread)};
}

ImportProgressEstimator::Range ImportProgressEstimator::predictedTotalMilliseconds(double elapsedMilliseconds) const {
  const double elapsed = millisecondsOrZero(elapsedMilliseconds);
  const Range remaining = remainingMilliseconds();
  return {elapsed + remaining.lower, elapsed + remaining.upper};
}

// A phase's share of the whole run, done and expected time together, so it shifts as the run is
// measured. The fixed shares serve until there is a total to divide by.
double ImportProgressEstimator::stageWeight(ImportProgressPhase phase) const {
  if (phase == Phase::completed) return 0;
  if (!begun_) return defaultStageWeight(phase);
  double total = 0;
  for (Phase timed : importTimedPhases) total += doneMilliseconds(timed) + remainingMean(timed);
  if (!(total > 0) || !std::isfinite(total)) return defaultStageWeight(phase);
  return (doneMilliseconds(phase) + remainingMean(phase)) / total;
}

double ImportProgressEstimator::nextFraction() {
  double done = 0;
  double remaining = 0;
  for (Phase phase : importTimedPhases) {
    done += doneMilliseconds(phase);
    remaining += remainingMean(phase);
  }
  const double raw = done + remaining > 0 && std::isfinite(done + remaining) ? done / (done + remaining) : 0;
  double fraction = lastFraction_;
  // A larger estimate lowers the raw fraction, and showing that would move the progress backwards.
  if (raw < anchorRaw_) {
    // The estimate grew: hold the fraction and spread what is left over the new estimate.
    anchorFraction_ = lastFraction_;
    anchorRaw_ = raw;
  } else if (anchorRaw_ < 1) {
    // Maps the raw way from the anchor to 1 onto the shown way from the anchor to 1. With anchors
    // of 0.5 raw and 0.4 shown, a raw 0.75 shows 0.4 + 0.6 * 0.25 / 0.5 = 0.7.
    fraction = anchorFraction_ + (1 - anchorFraction_) * (raw - anchorRaw_) / (1 - anchorRaw_);
  }
  // Holds the last fraction when raw dips but stays above the anchor. std::clamp needs its lower
  // bound not above the upper one; the 1 set by complete() does not get here, since only begin(),
  // which resets it, publishes after that.
  lastFraction_ = std::clamp(fraction, std::max(lastFraction_, minimumFraction_), maximumRunningFraction);
  return lastFraction_;
}

ImportProgressSnapshot ImportProgressEstimator::publish(ImportProgressPhase phase, std::int64_t completed,
                                                        std::int64_t total) {
  ImportProgressSnapshot snapshot;
  snapshot.phase = phase;
  snapshot.phaseCompleted = completed;
  snapshot.phaseTotal = total;
  // Moves the anchors and the last fraction, so it runs once per report and after the phase state
  // is updated.
  snapshot.overallFraction = nextFraction();
  const Range remaining = remainingMilliseconds();
  // Far beyond any real run, and inside what the integer holds.
  constexpr double kLongestSeconds = 1e12;
  // The bounds are rounded outwards: 1.2 to 3.4 seconds becomes 1 to 4. The cap comes before the
  // cast because converting a double the integer cannot hold is undefined.
  snapshot.remainingLowerSeconds = static_cast<std::int64_t>(std::min(std::floor(remaining.lower / 1000), kLongestSeconds));
  snapshot.remainingUpperSeconds = static_cast<std::int64_t>(std::min(std::ceil(remaining.upper / 1000), kLongestSeconds));
  snapshot_ = snapshot;
  return snapshot;
}

// Writes the snapshot directly instead of through publish(), whose fraction is capped at the
// running maximum. It also works without begin(), and a second call gives the same snapshot.
ImportProgressSnapshot ImportProgressEstimator::complete() {
  begun_ = true;
  furthestPhase_ = Phase::completed;
  lastFraction_ = 1;
  snapshot_ = ImportProgressSnapshot{Phase::completed, 1, 1, 1, 0, 0};
  return snapshot_;
}

}  // namespace ls
