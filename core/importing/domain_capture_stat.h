#pragma once

// The totals of the stored import attempts of one domain.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/importing/import_attempt.h"
#include "core/records/article.h"
#include "core/records/json_coding.h"
#include "core/time/timestamp.h"

namespace ls {

struct DomainCaptureStat {
  std::string domain;
  std::int64_t total = 0;
  std::int64_t okCount = 0;
  std::int64_t needsReviewCount = 0;
  std::int64_t skippedCount = 0;
  std::int64_t systemDiagnosticCount = 0;
  std::int64_t sourceFailedCount = 0;
  std::int64_t failedCount = 0;
  // Attempts that used a fallback capture.
  std::int64_t fallbackCount = 0;
  // The most frequent warning; absent when no attempt had one.
  std::optional<ImportWarning> topWarning;
  std::optional<Timestamp> lastAttemptAt;

  // okCount / total, 0 when there are no attempts; never stored.
  double successRate() const { return total == 0 ? 0.0 : static_cast<double>(okCount) / static_cast<double>(total); }

  bool operator==(const DomainCaptureStat&) const = default;
};

// One statistic per domain of the attempts, by total descending, then domain ascending; a domain's
// top warning is its most frequent one, ties to the raw text that sorts first.
std::vector<DomainCaptureStat> domainCaptureStats(std::span<const ImportAttempt> attempts);

// Keys are the field names; absent optionals are left out. successRate is not part of it.
void to_json(Json& out, const DomainCaptureStat& stat);
void from_json(const Json& in, DomainCaptureStat& stat);

}  // namespace ls
