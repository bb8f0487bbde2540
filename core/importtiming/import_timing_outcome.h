#pragma once

// How one timed item or one timed run ended, as stored with its timing sample.

#include <optional>
#include <span>
#include <string_view>

#include "core/records/raw_value.h"

namespace ls {

enum class ImportTimingOutcome { succeeded, partiallySucceeded, failed, timedOut, cancelled, skipped };

// "succeeded", "partial", "failed", "timed_out", "cancelled", "skipped".
std::string_view toRaw(ImportTimingOutcome outcome);
template <> std::optional<ImportTimingOutcome> fromRaw<ImportTimingOutcome>(std::string_view raw);
template <> std::span<const ImportTimingOutcome> allCases<ImportTimingOutcome>();

// The outcome of a whole run from its items': a cancelled run is cancelled and an aborted one
// failed; otherwise any partial, failed or timed-out item makes the run partial when something
// succeeded at least in part, else failed when an item failed, else timed out; a run without such
// items succeeded when one item did, and was skipped otherwise (also when it had no items).
ImportTimingOutcome runOutcome(std::span<const ImportTimingOutcome> itemOutcomes, bool cancelled, bool batchAborted);

// Whether the sample's durations measured the work: a timed-out or cancelled item was cut off
// and its recorded durations say nothing about how long it would have taken.
bool isMeasuredTimingOutcome(ImportTimingOutcome outcome);

}  // namespace ls
