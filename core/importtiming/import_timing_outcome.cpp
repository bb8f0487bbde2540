/*
 * Translates timing outcomes to and from their stored text and folds the outcomes of a run's items
 * into one. The switch in toRaw holds the only spellings; fromRaw searches them through kAll, so
 * both directions agree.
 */
#include "core/importtiming/import_timing_outcome.h"

#include <algorithm>
#include <array>

namespace ls {
namespace {

using O = ImportTimingOutcome;

// A new enumerator has to be added here by hand; left out, fromRaw rejects its text and allCases
// omits it.
constexpr std::array<O, 6> kAll = {O::succeeded, O::partiallySucceeded, O::failed,
                                   O::timedOut,  O::cancelled,          O::skipped};

}  // namespace

std::string_view toRaw(ImportTimingOutcome outcome) {
  switch (outcome) {
    case O::succeeded: return "succeeded";
    case O::partiallySucceeded: return "partial";
    case O::failed: return "failed";
    case O::timedOut: return "timed_out";
    case O::cancelled: return "cancelled";
    case O::skipped: return "skipped";
  }
  return "failed";
}

template <>
std::optional<ImportTimingOutcome> fromRaw<ImportTimingOutcome>(std::string_view raw) {
  for (O outcome : kAll) {
    if (toRaw(outcome) == raw) return outcome;
  }
  return std::nullopt;
}

template <>
std::span<const ImportTimingOutcome> allCases<ImportTimingOutcome>() {
  return kAll;
}

ImportTimingOutcome runOutcome(std::span<const ImportTimingOutcome> itemOutcomes, bool cancelled, bool batchAborted) {
  if (cancelled) return O::cancelled;
  if (batchAborted) return O::failed;
  const auto any = [&](std::initializer_list<O> wanted) {
    return std::any_of(itemOutcomes.begin(), itemOutcomes.end(), [&](O outcome) {
      return std::find(wanted.begin(), wanted.end(), outcome) != wanted.end();
    });
  };
  // For example, succeeded with timedOut gives partiallySucceeded, while timedOut with failed
  // gives failed.
  if (any({O::partiallySucceeded, O::failed, O::timedOut})) {
    if (any({O::succeeded, O::partiallySucceeded})) return O::partiallySucceeded;
    if (any({O::failed})) return O::failed;
    return O::timedOut;
  }
  // Cancelled items inside a run that was not itself cancelled fall through to here and count like
  // skipped ones.
  return any({O::succeeded}) ? O::succeeded : O::skipped;
}

// kMeasuredItems in the store excludes the same two outcomes by their raw text, so both places
// change together.
bool isMeasuredTimingOutcome(ImportTimingOutcome outcome) {
  return outcome != O::timedOut && outcome != O::cancelled;
}

}  // namespace ls
