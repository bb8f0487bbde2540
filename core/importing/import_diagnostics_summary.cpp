/*
 * Counts failed attempts per domain and reason within a recent window and orders the result for
 * display. One pass filters the attempts and fills an ordered map, which is then flattened and
 * sorted by count. Nothing is kept between calls, and the current time comes from the caller.
 */
#include "core/importing/import_diagnostics_summary.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <map>
#include <utility>

#include "core/json/json.h"
#include "core/records/json_fields.h"
#include "core/text/text.h"
#include "core/time/calendar.h"

namespace ls {

void to_json(Json& out, const ImportFailurePattern& pattern) {
  out = Json::object();
  out["domain"] = pattern.domain;
  out["failureReason"] = pattern.failureReason;
  out["count"] = pattern.count;
}

void from_json(const Json& in, ImportFailurePattern& pattern) {
  using namespace json_fields;
  requireObject(in, "an import failure pattern");
  // The temporary is complete before it is assigned, so a missing or malformed key leaves the
  // target pattern untouched.
  pattern = ImportFailurePattern{readString(in, "domain"), readString(in, "failureReason"), readInt64(in, "count")};
}

namespace ImportDiagnosticsSummaryQuery {
namespace {

Timestamp windowStart(std::int64_t days, Timestamp now, std::string_view timeZoneId) {
  // Must precede the cast below, since a larger number would not fit the int that is negated.
  if (days > INT_MAX) return now;
  try {
    return calendar::addDays(now, -static_cast<int>(days), timeZoneId);
  } catch (const std::exception&) {
    return now;
  }
}

}  // namespace

ImportDiagnosticsSummary failurePatterns(std::span<const ImportAttempt> attempts, std::int64_t withinLastDays,
                                         Timestamp now, std::string_view timeZoneId) {
  // Zero and negative requests become one day, and the summary reports this corrected number.
  const std::int64_t days = std::max<std::int64_t>(withinLastDays, 1);
  const Timestamp start = windowStart(days, now, timeZoneId);

  ImportDiagnosticsSummary summary;
  summary.windowDays = days;
  // Keyed by the pair itself, so a domain holding U+001F is not cut where the reason starts.
  std::map<std::pair<std::string, std::string>, std::int64_t> counts;
  for (const ImportAttempt& attempt : attempts) {
    if (attempt.result != ImportAttemptResult::failed) continue;
    // Attempts stamped later than now are left out too, for instance after the clock was set back.
    if (attempt.occurredAt < start || attempt.occurredAt > now) continue;
    std::string reason = text::trimWhitespace(attempt.failureReason);
    if (reason.empty()) reason = "(unknown)";
    // A new key starts at 0, so its first failure makes it 1. The total rises in step and equals
    // the sum of all pattern counts.
    ++counts[{attempt.domain, std::move(reason)}];
    ++summary.totalFailures;
  }

  for (auto& [key, count] : counts) summary.patterns.push_back({key.first, key.second, count});
  // The map already orders by domain, then reason; a stable sort by count keeps that order.
  std::stable_sort(summary.patterns.begin(), summary.patterns.end(),
                   [](const ImportFailurePattern& a, const ImportFailurePattern& b) { return a.count > b.count; });
  return summary;
}

}  // namespace ImportDiagnosticsSummaryQuery
}  // namespace ls
