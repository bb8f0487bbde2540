#pragma once

// The values of the import diagnostics panel from the import log: summary counts over the most
// recent attempts, one row per source domain, one per failure pattern, and the percentage text of
// a success rate. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/importing/domain_capture_stat.h"
#include "core/importing/import_attempt.h"
#include "core/importing/import_diagnostics_summary.h"

namespace ls {

struct ImportDiagnosticsSummaryCards {
  std::int64_t total = 0;
  std::int64_t okCount = 0;
  std::int64_t needsReviewCount = 0;
  std::int64_t skippedCount = 0;
  // systemDiagnostic, sourceFailed and failed together.
  std::int64_t failedCount = 0;
  double successRate = 0;
  bool operator==(const ImportDiagnosticsSummaryCards&) const = default;
};

struct ImportDomainRow {
  std::string domain;
  std::int64_t total = 0;
  double successRate = 0;
  std::int64_t okCount = 0;
  std::int64_t needsReviewCount = 0;
  std::int64_t skippedCount = 0;
  // The result failed alone.
  std::int64_t failedCount = 0;
  std::int64_t fallbackCount = 0;
  std::optional<std::string> topWarningLabel;
  const std::string& id() const { return domain; }
  bool operator==(const ImportDomainRow&) const = default;
};

struct ImportFailureRow {
  std::string domain;
  std::string failureReason;
  std::int64_t count = 0;
  // domain, U+001F, reason
  std::string id() const { return domain + '\x1f' + failureReason; }
  bool operator==(const ImportFailureRow&) const = default;
};

namespace ImportDiagnosticsPresentation {

inline constexpr const char* unknownDomain = "（未知来源）";

// The first `limit` attempts as given (the store gives them newest first).
ImportDiagnosticsSummaryCards summaryCards(const std::vector<ImportAttempt>& attempts, std::int64_t limit);
std::vector<ImportDomainRow> domainRows(const std::vector<DomainCaptureStat>& stats);
std::vector<ImportFailureRow> failureRows(const ImportDiagnosticsSummary& summary);
// Rounded half away from zero: 0.125 gives "13%".
std::string successRateLabel(double rate);
std::string warningLabel(ImportWarning warning);
// The colour token of a domain's rate: "success" from 0.8, "warning" from 0.5, else "danger".
const char* rateColorToken(double rate);

}  // namespace ImportDiagnosticsPresentation
}  // namespace ls
