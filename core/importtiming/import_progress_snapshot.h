#pragma once

// What a running import shows: where it is, how far the whole run has come, and how long it may
// still take.

#include <cstdint>
#include <optional>

#include "core/importtiming/import_progress_phase.h"

namespace ls {

struct ImportProgressSnapshot {
  ImportProgressPhase phase = ImportProgressPhase::scanning;
  std::int64_t phaseCompleted = 0;
  std::int64_t phaseTotal = 0;
  // 0 to 1; never lower than an earlier snapshot of the same estimator.
  double overallFraction = 0;
  // Whole seconds still to go, as a range; absent when nothing is known yet.
  std::optional<std::int64_t> remainingLowerSeconds;
  std::optional<std::int64_t> remainingUpperSeconds;

  bool operator==(const ImportProgressSnapshot&) const = default;
};

}  // namespace ls
