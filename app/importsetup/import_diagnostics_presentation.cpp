#include "app/importsetup/import_diagnostics_presentation.h"

#include <algorithm>
#include <cmath>

#include "app/library/import_outcome_policies.h"
#include "app/onboarding/beta_sample_content_seeder.h"

namespace ls::ImportDiagnosticsPresentation {
namespace {

double rate(std::int64_t ok, std::int64_t total) {
  return total == 0 ? 0.0 : static_cast<double>(ok) / static_cast<double>(total);
}

// A built-in sample's address ("ls-sample://<slug>") has its slug where a site's host would be:
// the records name it by its title instead.
std::string shownDomain(const std::string& domain) {
  if (domain.empty()) return std::string(unknownDomain);
  for (const auto& sample : BetaSampleContent::catalog())
    if (domain == sample.slug) return std::string(sample.title);
  return domain;
}

}  // namespace

ImportDiagnosticsSummaryCards summaryCards(const std::vector<ImportAttempt>& attempts, std::int64_t limit) {
  ImportDiagnosticsSummaryCards cards;
  const auto taken = static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 0, static_cast<std::int64_t>(attempts.size())));
  for (std::size_t i = 0; i < taken; ++i) {
    switch (attempts[i].result) {
      case ImportAttemptResult::ok: ++cards.okCount; break;
      case ImportAttemptResult::needsReview: ++cards.needsReviewCount; break;
      case ImportAttemptResult::skipped: ++cards.skippedCount; break;
      case ImportAttemptResult::systemDiagnostic:
      case ImportAttemptResult::sourceFailed:
      case ImportAttemptResult::failed: ++cards.failedCount; break;
    }
  }
  cards.total = static_cast<std::int64_t>(taken);
  cards.successRate = rate(cards.okCount, cards.total);
  return cards;
}

std::vector<ImportDomainRow> domainRows(const std::vector<DomainCaptureStat>& stats) {
  std::vector<ImportDomainRow> rows;
  rows.reserve(stats.size());
  for (const auto& stat : stats) {
    ImportDomainRow row;
    row.domain = shownDomain(stat.domain);
    row.total = stat.total;
    row.successRate = rate(stat.okCount, stat.total);
    row.okCount = stat.okCount;
    row.needsReviewCount = stat.needsReviewCount;
    row.skippedCount = stat.skippedCount;
    row.failedCount = stat.failedCount;
    row.fallbackCount = stat.fallbackCount;
    if (stat.topWarning) row.topWarningLabel = warningLabel(*stat.topWarning);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<ImportFailureRow> failureRows(const ImportDiagnosticsSummary& summary) {
  std::vector<ImportFailureRow> rows;
  rows.reserve(summary.patterns.size());
  for (const auto& pattern : summary.patterns) {
    rows.push_back({shownDomain(pattern.domain), pattern.failureReason, pattern.count});
  }
  return rows;
}

std::string successRateLabel(double value) {
  // std::round goes half away from zero.
  return std::to_string(static_cast<long long>(std::round(value * 100))) + "%";
}

std::string warningLabel(ImportWarning warning) { return ImportWarningPresentation::label(warning); }

const char* rateColorToken(double value) {
  if (value >= 0.8) return "success";
  if (value >= 0.5) return "warning";
  return "danger";
}

}  // namespace ls::ImportDiagnosticsPresentation
