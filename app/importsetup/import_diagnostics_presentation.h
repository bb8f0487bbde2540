#pragma once

// The values of the import diagnostics panel from the import log: summary counts over the most
// recent imports of pages, one row per site of those pages, one per failure pattern in words a
// reader understands, the images that could not be kept, and the percentage text of a success
// rate. A lost image is a note on a readable article, not an import of its own; a failed browser
// source is no site. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/importing/domain_capture_stat.h"
#include "core/importing/import_attempt.h"
#include "core/importing/import_diagnostics_summary.h"
#include "core/time/timestamp.h"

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
  // systemDiagnostic, sourceFailed and failed together, as on the cards.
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

// The images that could not be kept in the failure window, and how many image hosts they came from.
struct ImportLostImages {
  std::int64_t imageCount = 0;
  std::int64_t hostCount = 0;
  bool operator==(const ImportLostImages&) const = default;
};

namespace ImportDiagnosticsPresentation {

inline constexpr const char* unknownDomain = "（未知来源）";

// What one stored attempt is to the records: the import of a page, an image of a page that could
// not be kept (written with the image host as its domain), or a source that failed as a whole (a
// browser or WeChat source under its bundle identifier, a feed under its address).
enum class RecordKind { page, lostImage, sourceFailure };
RecordKind recordKind(const ImportAttempt& attempt);
// The result a page's import counts as: an article that was stored but held back by a warning is
// 需复审, as the library marks it, even where the log wrote it down as a system diagnostic.
ImportAttemptResult countedResult(const ImportAttempt& attempt);
// The newest `limit` imports of pages among the attempts (newest first), each with its counted
// result.
std::vector<ImportAttempt> recentPages(const std::vector<ImportAttempt>& attempts, std::int64_t limit);

// The first `limit` attempts as given (the panel gives recentPages).
ImportDiagnosticsSummaryCards summaryCards(const std::vector<ImportAttempt>& attempts, std::int64_t limit);
std::vector<ImportDomainRow> domainRows(const std::vector<DomainCaptureStat>& stats);
std::vector<ImportFailureRow> failureRows(const ImportDiagnosticsSummary& summary);
// The failed pages and sources of the last `days` days before `now`, counted by where they failed
// (a page's site, or the source's name) and by a reason in words.
ImportDiagnosticsSummary readableFailurePatterns(const std::vector<ImportAttempt>& attempts, std::int64_t days,
                                                 Timestamp now);
ImportLostImages lostImages(const std::vector<ImportAttempt>& attempts, std::int64_t days, Timestamp now);
// A failed attempt's reason as a reader says it ("浏览器扩展未连接", "网络连接失败" …).
std::string readableFailureReason(const ImportAttempt& attempt);
// Rounded half away from zero: 0.125 gives "13%".
std::string successRateLabel(double rate);
std::string warningLabel(ImportWarning warning);
// The colour token of a domain's rate: "success" from 0.8, "warning" from 0.5, else "danger".
const char* rateColorToken(double rate);

}  // namespace ImportDiagnosticsPresentation
}  // namespace ls
