/*
 * Converts import phases to their text names and back. Reading walks the same list that allCases
 * hands out and compares each name from toRaw, so a name is spelled in one place only.
 */
#include "core/importtiming/import_progress_phase.h"

namespace ls {
namespace {

// A phase missing here could still be written by toRaw but not read back.
constexpr std::array<ImportProgressPhase, 6> kAll = {
    ImportProgressPhase::scanning,   ImportProgressPhase::filtering,  ImportProgressPhase::capturing,
    ImportProgressPhase::organizing, ImportProgressPhase::finalizing, ImportProgressPhase::completed};

}  // namespace

std::string_view toRaw(ImportProgressPhase phase) {
  switch (phase) {
    case ImportProgressPhase::scanning: return "scanning";
    case ImportProgressPhase::filtering: return "filtering";
    case ImportProgressPhase::capturing: return "capturing";
    case ImportProgressPhase::organizing: return "organizing";
    case ImportProgressPhase::finalizing: return "finalizing";
    case ImportProgressPhase::completed: return "completed";
  }
  // Reached only by a value outside the enum.
  return "scanning";
}

// The match is exact, case included; unknown text gives nullopt, not a default phase.
template <>
std::optional<ImportProgressPhase> fromRaw<ImportProgressPhase>(std::string_view raw) {
  for (ImportProgressPhase phase : kAll) {
    if (toRaw(phase) == raw) return phase;
  }
  return std::nullopt;
}

template <>
std::span<const ImportProgressPhase> allCases<ImportProgressPhase>() {
  return kAll;
}

}  // namespace ls
