#pragma once

// The timing of one item of an import run, as one row of the table import_timing_items.

#include <cstdint>
#include <string>

#include "core/importing/import_vocabulary.h"
#include "core/importtiming/import_timing_outcome.h"
#include "core/time/timestamp.h"

namespace ls {

struct ImportTimingItemSample {
  // Row id; 0 until stored.
  std::int64_t id = 0;
  // The run's identifier (the batch's UUID text).
  std::string runID;
  std::string sourceKey;
  // ImportDomain::normalize of the item's URL; may be empty.
  std::string domain;
  CapturePath capturePath = CapturePath::unknown;
  double captureMilliseconds = 0;
  // Processing of the captured page.
  double organizeMilliseconds = 0;
  // Writing the result to the library.
  double persistenceMilliseconds = 0;
  ImportTimingOutcome outcome = ImportTimingOutcome::succeeded;
  Timestamp occurredAt{};

  ImportTimingItemSample() = default;
  // Each duration is kept at 0 or above; NaN is 0.
  ImportTimingItemSample(std::int64_t id, std::string runID, std::string sourceKey, std::string domain,
                         CapturePath capturePath, double captureMilliseconds, double organizeMilliseconds,
                         double persistenceMilliseconds, ImportTimingOutcome outcome, Timestamp occurredAt);

  bool operator==(const ImportTimingItemSample&) const = default;
};

}  // namespace ls
