/*
 * Folds import attempts into one row of counts per domain and carries such rows to and from JSON.
 * domainCaptureStats walks the attempts once and gathers counters and a warning tally per domain
 * in an ordered map; it then picks the top warning for each domain and sorts the finished rows.
 * The tallies live only during that call. The six result counters split the total between them,
 * while the fallback count cuts across the results.
 */
#include "core/importing/domain_capture_stat.h"

#include <algorithm>
#include <map>
#include <utility>

#include "core/json/json.h"
#include "core/records/json_fields.h"

namespace ls {
namespace {

// The most frequent warning; ties go to the raw text that sorts first.
std::optional<ImportWarning> topWarningOf(const std::map<ImportWarning, std::int64_t>& counts) {
  std::optional<ImportWarning> top;
  std::int64_t topCount = 0;
  for (const auto& [warning, count] : counts) {
    // The map runs in enum order, which need not be the order of the raw texts, so a tie is
    // decided by comparing texts. With counts 2, 3, 3 the second 3 wins only if its text sorts
    // before that of the first.
    if (!top || count > topCount || (count == topCount && toRaw(warning) < toRaw(*top))) {
      top = warning;
      topCount = count;
    }
  }
  return top;
}

}  // namespace

std::vector<DomainCaptureStat> domainCaptureStats(std::span<const ImportAttempt> attempts) {
  struct Totals {
    DomainCaptureStat stat;
    std::map<ImportWarning, std::int64_t> warnings;
  };
  std::map<std::string, Totals> byDomain;
  for (const ImportAttempt& attempt : attempts) {
    // The first attempt of a domain creates its entry with all counters at 0. Attempts with an
    // empty domain share one entry under the empty key.
    Totals& totals = byDomain[attempt.domain];
    DomainCaptureStat& stat = totals.stat;
    ++stat.total;
    switch (attempt.result) {
      case ImportAttemptResult::ok: ++stat.okCount; break;
      case ImportAttemptResult::needsReview: ++stat.needsReviewCount; break;
      case ImportAttemptResult::skipped: ++stat.skippedCount; break;
      case ImportAttemptResult::systemDiagnostic: ++stat.systemDiagnosticCount; break;
      case ImportAttemptResult::sourceFailed: ++stat.sourceFailedCount; break;
      case ImportAttemptResult::failed: ++stat.failedCount; break;
    }
    if (attempt.usedFallback) ++stat.fallbackCount;
    // Repetitions count: an attempt that lists the same warning twice adds 2 to its tally.
    for (ImportWarning warning : attempt.warnings) ++totals.warnings[warning];
    // Attempts may come in any order; the latest time is kept.
    if (!stat.lastAttemptAt || attempt.occurredAt > *stat.lastAttemptAt) stat.lastAttemptAt = attempt.occurredAt;
  }

  std::vector<DomainCaptureStat> stats;
  stats.reserve(byDomain.size());
  for (auto& [domain, totals] : byDomain) {
    totals.stat.domain = domain;
    totals.stat.topWarning = topWarningOf(totals.warnings);
    stats.push_back(std::move(totals.stat));
  }
  // The map gave ascending domains; a stable sort by total keeps them for equal totals.
  std::stable_sort(stats.begin(), stats.end(),
                   [](const DomainCaptureStat& a, const DomainCaptureStat& b) { return a.total > b.total; });
  return stats;
}

void to_json(Json& out, const DomainCaptureStat& stat) {
  out = Json::object();
  out["domain"] = stat.domain;
  out["total"] = stat.total;
  out["okCount"] = stat.okCount;
  out["needsReviewCount"] = stat.needsReviewCount;
  out["skippedCount"] = stat.skippedCount;
  out["systemDiagnosticCount"] = stat.systemDiagnosticCount;
  out["sourceFailedCount"] = stat.sourceFailedCount;
  out["failedCount"] = stat.failedCount;
  out["fallbackCount"] = stat.fallbackCount;
  if (stat.topWarning) out["topWarning"] = toRaw(*stat.topWarning);
  json_fields::writeOptionalTime(out, "lastAttemptAt", stat.lastAttemptAt);
}

void from_json(const Json& in, DomainCaptureStat& stat) {
  using namespace json_fields;
  requireObject(in, "a domain capture stat");
  // Reads go into a local, so a throw part way leaves the caller's object as it was.
  DomainCaptureStat decoded;
  decoded.domain = readString(in, "domain");
  decoded.total = readInt64(in, "total");
  decoded.okCount = readInt64(in, "okCount");
  decoded.needsReviewCount = readInt64(in, "needsReviewCount");
  decoded.skippedCount = readInt64(in, "skippedCount");
  decoded.systemDiagnosticCount = readInt64(in, "systemDiagnosticCount");
  decoded.sourceFailedCount = readInt64(in, "sourceFailedCount");
  decoded.failedCount = readInt64(in, "failedCount");
  decoded.fallbackCount = readInt64(in, "fallbackCount");
  if (const Json* warning = present(in, "topWarning")) decoded.topWarning = toEnum<ImportWarning>(*warning, "topWarning");
  decoded.lastAttemptAt = readOptionalTime(in, "lastAttemptAt");
  stat = std::move(decoded);
}

}  // namespace ls
