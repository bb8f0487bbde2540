/*
 * Learns from recorded samples what an item costs to capture and organize, and prices items by
 * layers: the route's estimate, then the source's profile, then the domain's, each blended over
 * the layer before it. fromSamples builds the domain profiles first, pools the same trimmed
 * samples by source, and then derives the run-level values. The spread of run speed comes last,
 * because it measures each run against itemCost, which needs the finished profiles.
 */
#include "core/importtiming/import_timing_hierarchy.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/importing/import_source_definition.h"

namespace ls {
namespace {

// A standard deviation of 0.05 in the logarithm, or about 5 % in speed. It is the floor for the
// measured run variance, which could otherwise fall to zero or below once item noise is
// subtracted.
constexpr double kMinimumRunFactorLogVariance = 0.05 * 0.05;

double finiteOrZero(double value) { return std::isfinite(value) ? value : 0; }

// Looked up once and kept for the life of the process; without a definition the normal web route
// stands in.
const ImportRoute& weChatRoute() {
  static const ImportRoute route = [] {
    const auto definition = importSourceDefinition(ImportSourceKind::wechat);
    return definition ? definition->route : normalWebImportRoute();
  }();
  return route;
}

// Persistence time is counted as organizing, so the two parts of a profile cover the same three
// durations that fromSamples adds up per run.
ImportItemTimingProfile profileOf(std::span<const ImportTimingItemSample* const> samples) {
  std::vector<double> capture;
  std::vector<double> organize;
  capture.reserve(samples.size());
  organize.reserve(samples.size());
  for (const ImportTimingItemSample* sample : samples) {
    capture.push_back(sample->captureMilliseconds);
    organize.push_back(sample->organizeMilliseconds + sample->persistenceMilliseconds);
  }
  return {ImportDurationMoments::of(capture), ImportDurationMoments::of(organize)};
}

ImportItemTimingProfile blended(const ImportItemTimingProfile& level, const ImportItemTimingProfile& prior, double weight) {
  return {level.capture.blendedWith(prior.capture, weight), level.organize.blendedWith(prior.organize, weight)};
}

// Blends a run-level mean toward its default.
ImportDurationMoments runMoments(const std::vector<double>& values, const ImportDurationMoments& fallback) {
  return ImportDurationMoments::of(values).blendedWith(fallback, ImportTimingHierarchy::runPriorWeight);
}

// The prior weight must be above 0: with no usable runs it is the whole denominator of both ratios
// below, which then come out as the defaults.
ImportRunTimingProfile runProfileOf(std::span<const ImportTimingRunSample> runSamples,
                                    const std::map<std::string, double>& itemOrganizeMillisecondsByRun) {
  ImportRunTimingProfile profile;
  const ImportRunTimingProfile defaults;
  std::vector<double> filtering;
  std::vector<double> finalizing;
  std::vector<double> wallRatios;
  double scanned = 0;
  double candidates = 0;
  for (const ImportTimingRunSample& run : runSamples) {
    // A cancelled run stopped somewhere in the middle; its phases are not whole.
    if (run.outcome == ImportTimingOutcome::cancelled) continue;
    ++profile.runCount;
    if (run.scannedCount > 0) {
      filtering.push_back(run.milliseconds(ImportProgressPhase::filtering) / static_cast<double>(run.scannedCount));
      scanned += static_cast<double>(run.scannedCount);
      // The cap keeps a run from adding more candidates than scanned items. Counts are pooled, so
      // large runs weigh more: 10 of 20 and 90 of 100 give 100 of 120 before the prior is added.
      candidates += static_cast<double>(std::min(run.candidateCount, run.scannedCount));
    }
    finalizing.push_back(run.milliseconds(ImportProgressPhase::finalizing));
    const auto itemSum = itemOrganizeMillisecondsByRun.find(run.runID);
    const double wall = run.milliseconds(ImportProgressPhase::organizing);
    // A run without a positive item sum or wall time has no ratio and is skipped. Items that
    // overlap push the ratio below 1: 30 s of wall time for 60 s of item time gives 0.5.
    if (itemSum != itemOrganizeMillisecondsByRun.end() && itemSum->second > 0 && wall > 0) {
      wallRatios.push_back(wall / itemSum->second);
    }
  }
  profile.filteringPerScannedItem = runMoments(filtering, defaults.filteringPerScannedItem);
  profile.finalizing = runMoments(finalizing, defaults.finalizing);
  const double weight = ImportTimingHierarchy::runPriorWeight;
  profile.candidateRatio = (candidates + weight * defaults.candidateRatio) / (scanned + weight);
  const auto ratios = ImportDurationMoments::of(wallRatios);
  profile.organizingWallRatio =
      std::clamp((ratios.count * ratios.mean + weight * defaults.organizingWallRatio) / (ratios.count + weight), 0.05, 4.0);
  return profile;
}

}  // namespace

// Non-finite values are left out of the count as well as the sum. One value gives a mean but
// leaves the variance at its default; from two on it is the sample variance, so 2 and 4 give mean
// 3 and variance 2.
ImportDurationMoments ImportDurationMoments::of(std::span<const double> values) {
  ImportDurationMoments moments;
  double sum = 0;
  for (double value : values) {
    if (!std::isfinite(value)) continue;
    moments.count += 1;
    sum += value;
  }
  if (moments.count == 0) return moments;
  moments.mean = sum / moments.count;
  if (moments.count < 2) return moments;
  double squares = 0;
  for (double value : values) {
    if (std::isfinite(value)) squares += (value - moments.mean) * (value - moments.mean);
  }
  moments.variance = squares / (moments.count - 1);
  return moments;
}

ImportDurationMoments ImportDurationMoments::blendedWith(const ImportDurationMoments& prior, double pseudoCount) const {
  const double weight = std::max(pseudoCount, 0.0);
  if (count + weight <= 0) return prior;
  ImportDurationMoments result;
  // The pseudo-count shapes the mean and variance but is not added here, so count goes on meaning
  // real samples.
  result.count = count + prior.count;
  result.mean = (count * mean + weight * prior.mean) / (count + weight);
  // The spread of the blend keeps each side's own spread and adds how far the two means lie apart,
  // so a domain that differs from its source is not taken as more certain than either.
  const double total = count + weight;
  // With count 4, weight 4 and means of 100 and 200, the blended mean is 150 and this term is 16 /
  // 64 * 10000 = 2500.
  const double between = count * weight / (total * total) * (mean - prior.mean) * (mean - prior.mean);
  result.variance = (count * variance + weight * prior.variance) / (count + weight) + between;
  return result;
}

const ImportTimingHierarchy& ImportTimingHierarchy::empty() {
  static const ImportTimingHierarchy hierarchy;
  return hierarchy;
}

ImportItemTimingProfile ImportTimingHierarchy::routeProfile(const ImportWorkItem& item) {
  const ImportRoute route =
      item.sourceKey == "wechat" ? weChatRoute() : resolveImportRoute("https://" + item.domain + "/");
  // A negative estimate is read as 0. Organizing takes what capture leaves, so the two means add
  // up to the whole estimate.
  const double total = static_cast<double>(std::max<std::int64_t>(route.estimatedSeconds, 0)) * 1000;
  const double capture = total * routeCaptureShare;
  const double organize = total - capture;
  const auto moments = [](double mean) {
    const double spread = mean * routeCoefficientOfVariation;
    // Count 0 marks a guess without samples; as a prior it still weighs in through the
    // pseudo-count.
    return ImportDurationMoments{0, mean, spread * spread};
  };
  return {moments(capture), moments(organize)};
}

// The order of the layers matters: each blend takes the result so far as its prior, so the most
// specific level has the last word. A domain with n samples gets the share n / (n +
// domainPriorWeight), and an item with neither profile keeps the route's estimate.
ImportItemCost ImportTimingHierarchy::itemCost(const ImportWorkItem& item) const {
  ImportItemTimingProfile profile = routeProfile(item);
  if (const auto source = sourceProfiles.find(item.sourceKey); source != sourceProfiles.end()) {
    profile = blended(source->second, profile, sourcePriorWeight);
  }
  if (const auto domain = domainProfiles.find(item); domain != domainProfiles.end()) {
    profile = blended(domain->second, profile, domainPriorWeight);
  }
  return {finiteOrZero(profile.capture.mean), finiteOrZero(profile.capture.variance),
          finiteOrZero(profile.organize.mean), finiteOrZero(profile.organize.variance)};
}

ImportTimingHierarchy ImportTimingHierarchy::fromSamples(std::span<const ImportTimingItemSample> itemSamples,
                                                         std::span<const ImportTimingRunSample> runSamples,
                                                         const std::map<std::string, double>& itemOrganizeMillisecondsByRun) {
  std::map<ImportWorkItem, std::vector<const ImportTimingItemSample*>> byDomain;
  for (const ImportTimingItemSample& sample : itemSamples) {
    // Outcomes that do not count as measured would distort the profiles, so they are dropped
    // before any grouping.
    if (!isMeasuredTimingOutcome(sample.outcome)) continue;
    byDomain[ImportWorkItem{sample.sourceKey, sample.domain}].push_back(&sample);
  }

  ImportTimingHierarchy hierarchy;
  std::map<std::string, std::vector<const ImportTimingItemSample*>> bySource;
  for (auto& [key, samples] : byDomain) {
    // Newest first, with the higher id winning a tie, so the cut below keeps the latest samples
    // and does not depend on input order when ids differ.
    std::stable_sort(samples.begin(), samples.end(), [](const auto* a, const auto* b) {
      return a->occurredAt != b->occurredAt ? a->occurredAt > b->occurredAt : a->id > b->id;
    });
    // Shortens the list in byDomain itself, so the source profiles and the run sums further down
    // see the same trimmed samples, and one busy domain cannot swamp its source.
    if (samples.size() > maximumSamplesPerDomain) samples.resize(maximumSamplesPerDomain);
    hierarchy.domainProfiles[key] = profileOf(samples);
    auto& source = bySource[key.sourceKey];
    source.insert(source.end(), samples.begin(), samples.end());
  }
  for (const auto& [key, samples] : bySource) hierarchy.sourceProfiles[key] = profileOf(samples);

  // Replaces the whole run profile, so it must come before runFactorLogVariance is set at the end.
  hierarchy.runs = runProfileOf(runSamples, itemOrganizeMillisecondsByRun);

  // How fast each run went against the profiles just built: the spread of that speed over runs,
  // less the part its items' own variation explains, is the uncertainty that stays however many
  // items a run has.
  struct RunSums {
    double observed = 0;
    double expected = 0;
    double variance = 0;
    int items = 0;
  };
  std::map<std::string, RunSums> byRun;
  for (const auto& [key, samples] : byDomain) {
    const ImportItemCost cost = hierarchy.itemCost(key);
    for (const ImportTimingItemSample* sample : samples) {
      RunSums& sums = byRun[sample->runID];
      sums.observed += sample->captureMilliseconds + sample->organizeMilliseconds + sample->persistenceMilliseconds;
      sums.expected += cost.mean();
      sums.variance += cost.captureVariance + cost.organizeVariance;
      ++sums.items;
    }
  }
  std::vector<double> logRatios;
  double itemNoise = 0;
  for (const auto& [runID, sums] : byRun) {
    // Runs with fewer than three kept items say too little about speed, and the logarithm and the
    // division need positive sums.
    if (sums.items < 3 || sums.observed <= 0 || sums.expected <= 0) continue;
    logRatios.push_back(std::log(sums.observed / sums.expected));
    // The log-normal variance that matches the run's relative item variance: an expected 10000 ms
    // with variance 4000000 gives log1p(0.04), about 0.039.
    itemNoise += std::log1p(sums.variance / (sums.expected * sums.expected));
  }
  const auto spread = ImportDurationMoments::of(logRatios);
  // One run has no spread to measure, so below two the default variance stays.
  if (spread.count >= 2) {
    // Subtracts the average item noise per run: a spread of 0.05 with an average noise of 0.03
    // leaves 0.02 for the run itself.
    const double runVariance = std::max(spread.variance - itemNoise / spread.count, kMinimumRunFactorLogVariance);
    const double weight = runPriorWeight;
    hierarchy.runs.runFactorLogVariance =
        (spread.count * runVariance + weight * ImportRunTimingProfile{}.runFactorLogVariance) / (spread.count + weight);
  }
  return hierarchy;
}

}  // namespace ls
