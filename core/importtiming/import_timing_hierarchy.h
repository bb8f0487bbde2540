#pragma once

// What stored timing samples say about how long import work takes, from the most specific level
// to the least: one source and domain, one source, and last the route's own rough time per item
// (ImportRoute::estimatedSeconds). Each level is blended with the one below it in proportion to
// its sample count, so a domain seen twice leans on its source and a source never seen leans on
// its routes. A plain value, built by ImportTimingStore::profiles.

#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "core/importtiming/import_timing_item_sample.h"
#include "core/importtiming/import_timing_run_sample.h"
#include "core/importtiming/import_work_item.h"

namespace ls {

// Mean and variance of one duration in milliseconds over `count` samples.
struct ImportDurationMoments {
  double count = 0;
  double mean = 0;
  double variance = 0;

  // The sample mean and the unbiased sample variance (0 for fewer than two values); values that are
  // not finite are left out.
  static ImportDurationMoments of(std::span<const double> values);
  // This level's moments pulled toward `prior` as if the prior had `pseudoCount` samples of its own.
  ImportDurationMoments blendedWith(const ImportDurationMoments& prior, double pseudoCount) const;

  bool operator==(const ImportDurationMoments&) const = default;
};

// Durations of single items: capture, and organising (processing plus persistence).
struct ImportItemTimingProfile {
  ImportDurationMoments capture;
  ImportDurationMoments organize;

  bool operator==(const ImportItemTimingProfile&) const = default;
};

// What whole runs say: costs that belong to the run rather than to one item.
struct ImportRunTimingProfile {
  // Number of runs these values were read from; 0 means every value is the default.
  std::int64_t runCount = 0;
  ImportDurationMoments filteringPerScannedItem{0, 5, 25};
  ImportDurationMoments finalizing{0, 300, 300.0 * 300.0};
  // Share of scanned items that became candidates.
  double candidateRatio = 1;
  // Wall time of the organising phase over the items' own organising times added up; below 1 when
  // items are processed side by side.
  double organizingWallRatio = 1;
  // Variance of the log of a run's speed against the profiles: how much a whole run is faster or
  // slower than usual (a slow network, a busy machine), which no number of items averages away.
  double runFactorLogVariance = 0.35 * 0.35;

  bool operator==(const ImportRunTimingProfile&) const = default;
};

// The expected durations of one item, in milliseconds.
struct ImportItemCost {
  double captureMean = 0;
  double captureVariance = 0;
  double organizeMean = 0;
  double organizeVariance = 0;

  double mean() const { return captureMean + organizeMean; }
};

class ImportTimingHierarchy {
 public:
  // Pseudo-sample weight of the level below when blending: a level with this many samples of its
  // own counts as much as everything under it.
  static constexpr double sourcePriorWeight = 4;
  static constexpr double domainPriorWeight = 4;
  static constexpr double runPriorWeight = 2;
  // Most recent samples one source and domain contributes.
  static constexpr std::size_t maximumSamplesPerDomain = 100;
  // Route times are split between capture and organising in this proportion, with this spread
  // (standard deviation over mean).
  static constexpr double routeCaptureShare = 0.6;
  static constexpr double routeCoefficientOfVariation = 0.6;

  // No stored durations: every item costs its route's estimate and runs take the defaults.
  static const ImportTimingHierarchy& empty();

  // Builds the profiles from item samples and run samples. Samples whose outcome did not measure
  // the work (timed out, cancelled) are left out of item durations; each source and domain keeps
  // its newest `maximumSamplesPerDomain`. `itemOrganizeMillisecondsByRun` holds, per run, the
  // items' organising times added up, for the wall-time ratio of the organising phase.
  static ImportTimingHierarchy fromSamples(std::span<const ImportTimingItemSample> itemSamples,
                                           std::span<const ImportTimingRunSample> runSamples,
                                           const std::map<std::string, double>& itemOrganizeMillisecondsByRun = {});

  // The route's estimate for an item: the WeChat route for the "wechat" source, otherwise the
  // route of the item's domain.
  static ImportItemTimingProfile routeProfile(const ImportWorkItem& item);

  // The blended cost of one item.
  ImportItemCost itemCost(const ImportWorkItem& item) const;

  // Keyed by source key and domain.
  std::map<ImportWorkItem, ImportItemTimingProfile> domainProfiles;
  // Keyed by source key.
  std::map<std::string, ImportItemTimingProfile> sourceProfiles;
  ImportRunTimingProfile runs;

  bool operator==(const ImportTimingHierarchy&) const = default;
};

}  // namespace ls
