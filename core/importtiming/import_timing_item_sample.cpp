/*
 * Builds an item timing sample from loose values; rows read back by ImportTimingStore take the
 * same route, so stored durations are clamped like fresh ones.
 */
#include "core/importtiming/import_timing_item_sample.h"

#include <utility>

#include "core/importing/import_attempt.h"

namespace ls {

// The clamping holds only at this moment: the members stay public and assignable, so
// ImportTimingStore::record clamps the durations again before it binds them.
ImportTimingItemSample::ImportTimingItemSample(std::int64_t id, std::string runID, std::string sourceKey,
                                               std::string domain, CapturePath capturePath,
                                               double captureMilliseconds, double organizeMilliseconds,
                                               double persistenceMilliseconds, ImportTimingOutcome outcome,
                                               Timestamp occurredAt)
    : id(id),
      runID(std::move(runID)),
      sourceKey(std::move(sourceKey)),
      domain(std::move(domain)),
      capturePath(capturePath),
      captureMilliseconds(nonNegativeDuration(captureMilliseconds)),
      organizeMilliseconds(nonNegativeDuration(organizeMilliseconds)),
      persistenceMilliseconds(nonNegativeDuration(persistenceMilliseconds)),
      outcome(outcome),
      occurredAt(occurredAt) {}

}  // namespace ls
