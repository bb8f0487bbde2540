#pragma once

// The phases of an import run, in the order a batch goes through them.

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "core/records/raw_value.h"

namespace ls {

enum class ImportProgressPhase { scanning, filtering, capturing, organizing, finalizing, completed };

// The five phases that take time; `completed` is a state, not a phase with a duration.
inline constexpr std::array<ImportProgressPhase, 5> importTimedPhases = {
    ImportProgressPhase::scanning, ImportProgressPhase::filtering, ImportProgressPhase::capturing,
    ImportProgressPhase::organizing, ImportProgressPhase::finalizing};

std::string_view toRaw(ImportProgressPhase phase);
template <> std::optional<ImportProgressPhase> fromRaw<ImportProgressPhase>(std::string_view raw);
template <> std::span<const ImportProgressPhase> allCases<ImportProgressPhase>();

}  // namespace ls
