#pragma once

// The failure patterns of a recent window, as the import diagnostics panel shows them: how often
// each domain failed for each reason.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/importing/import_attempt.h"
#include "core/records/json_coding.h"
#include "core/time/timestamp.h"

namespace ls {

struct ImportFailurePattern {
  std::string domain;
  std::string failureReason;
  std::int64_t count = 0;

  bool operator==(const ImportFailurePattern&) const = default;
};

// {"domain", "failureReason", "count"}; decoding throws JsonError on any flaw.
void to_json(Json& out, const ImportFailurePattern& pattern);
void from_json(const Json& in, ImportFailurePattern& pattern);

struct ImportDiagnosticsSummary {
  // Most frequent first; equal counts by domain, then by reason.
  std::vector<ImportFailurePattern> patterns;
  // Failed attempts in the window.
  std::int64_t totalFailures = 0;
  // The window actually used, in days (at least 1).
  std::int64_t windowDays = 1;

  bool operator==(const ImportDiagnosticsSummary&) const = default;
};

namespace ImportDiagnosticsSummaryQuery {

// The attempts whose result is "failed" between `withinLastDays` calendar days (at least 1) before
// `now` and `now`, both ends included, counted per domain and trimmed reason ("(unknown)" for a
// blank one). Days are counted in the time zone `timeZoneId` (empty: the process's zone); a window
// start the calendar cannot compute makes the window start at `now`. Never fails.
ImportDiagnosticsSummary failurePatterns(std::span<const ImportAttempt> attempts, std::int64_t withinLastDays,
                                         Timestamp now, std::string_view timeZoneId = {});

}  // namespace ImportDiagnosticsSummaryQuery

}  // namespace ls
