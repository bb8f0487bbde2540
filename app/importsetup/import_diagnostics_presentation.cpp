/*
 * Works out what the diagnostics panel shows from stored import attempts. Each attempt is first
 * classed as a page, a lost image or a failed source, and that class decides which figures it
 * enters. Pages are limited and given their counted result before cards and site rows are made
 * from them; failures are reworded before they are counted, so that patterns form by the words
 * shown. The functions share no mutable state, and the ones taking a limit rely on the caller's
 * newest-first order.
 */
#include "app/importsetup/import_diagnostics_presentation.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "app/ui/import_outcome_policies.h"
#include "app/ui/beta_sample_content.h"
#include "core/importing/import_failure_taxonomy.h"
#include "core/text/text.h"
#include "core/time/calendar.h"

namespace ls::ImportDiagnosticsPresentation {
namespace {

// With no attempts the rate is 0, not a division by zero.
double rate(std::int64_t ok, std::int64_t total) {
  return total == 0 ? 0.0 : static_cast<double>(ok) / static_cast<double>(total);
}

// A built-in sample's address ("ls-sample://<slug>") has its slug where a site's host would be:
// the records name it by its title instead.
std::string shownDomain(const std::string& domain) {
  if (domain.empty()) return std::string(unknownDomain);
  // The comparison is exact, so an ordinary site falls through the catalogue and is shown under
  // its own domain.
  for (const auto& sample : BetaSampleContent::catalog())
    if (domain == sample.slug) return std::string(sample.title);
  return domain;
}

bool isFailure(ImportAttemptResult result) {
  return result == ImportAttemptResult::systemDiagnostic || result == ImportAttemptResult::sourceFailed ||
         result == ImportAttemptResult::failed;
}

// The sources the batch import records under their bundle identifiers, by the names the user knows.
std::optional<std::string> sourceName(const std::string& domain) {
  // Lowered because the identifiers below are in lower case while a recorded one may have
  // capitals.
  const std::string id = text::toLower(domain);
  if (id == "com.google.chrome") return std::string("浏览器扩展");
  if (id == "com.tencent.xinwechat") return std::string("微信窗口");
  if (id == "local.nessamo.refresh") return std::string("微信数据库刷新");
  return std::nullopt;
}

// There is no default case, so a compiler can warn when a new code lacks a text. Until then it
// reads as "其他原因".
std::string classReason(ImportFailureCode code) {
  switch (code) {
    case ImportFailureCode::network: return "网络连接失败";
    case ImportFailureCode::timeout: return "超时未响应";
    case ImportFailureCode::parseFailed: return "页面解析失败";
    case ImportFailureCode::emptyContent: return "没有提取到正文";
    case ImportFailureCode::sourceUnauthorized: return "需要登录或没有权限";
    case ImportFailureCode::bridgeDisconnected: return "浏览器扩展未连接";
    case ImportFailureCode::unknown: break;
  }
  return "其他原因";
}

}  // namespace

// A lost image needs all three signs: a failure result, the reason prefix and the missingImages
// warning. An article that merely carries the warning stays a page, as does any successful
// attempt.
RecordKind recordKind(const ImportAttempt& attempt) {
  if (attempt.result == ImportAttemptResult::sourceFailed) return RecordKind::sourceFailure;
  // The image localisation writes one record per image host of an article, beside the article's.
  if (isFailure(attempt.result) && attempt.failureReason.starts_with("image_localization_") &&
      std::find(attempt.warnings.begin(), attempt.warnings.end(), ImportWarning::missingImages) != attempt.warnings.end())
    return RecordKind::lostImage;
  return RecordKind::page;
}

ImportAttemptResult countedResult(const ImportAttempt& attempt) {
  // Only a system diagnostic with stored text can change its result; the others count as logged.
  if (attempt.result != ImportAttemptResult::systemDiagnostic || attempt.isFunctionalSurface ||
      attempt.contentLength <= 0)
    return attempt.result;
  // A stored article whose warning held it back was written as a system diagnostic whose reason
  // is that warning; a failed capture stores no text.
  const auto blocking = std::find_if(attempt.warnings.begin(), attempt.warnings.end(),
                                     [](ImportWarning warning) { return isBlocking(warning); });
  // The reason must equal the first blocking warning in the list. A diagnostic with any other
  // reason remains a failure even if it has text and a blocking warning.
  if (blocking != attempt.warnings.end() && attempt.failureReason == toRaw(*blocking))
    return ImportAttemptResult::needsReview;
  return attempt.result;
}

std::vector<ImportAttempt> recentPages(const std::vector<ImportAttempt>& attempts, std::int64_t limit) {
  std::vector<ImportAttempt> pages;
  for (const ImportAttempt& attempt : attempts) {
    // The limit counts pages kept, not attempts looked at: with a limit of 2, the sequence page,
    // lost image, page gives both pages. A limit of zero or less gives none.
    if (static_cast<std::int64_t>(pages.size()) >= limit) break;
    if (recordKind(attempt) != RecordKind::page) continue;
    pages.push_back(attempt);
    // Written into the copy, so that the cards and the site statistics, which are both built from
    // this list, use the same result.
    pages.back().result = countedResult(attempt);
  }
  return pages;
}

std::string readableFailureReason(const ImportAttempt& attempt) {
  const std::string reason = text::toLower(attempt.failureReason);
  // Searches for the code anywhere in the lowered reason, so text around it does not matter.
  const auto says = [&reason](std::string_view code) { return text::contains(reason, code); };
  // These texts name the exact cause and are tried before the broader failure code, which would
  // otherwise hide them.
  if (says("chrome_not_running")) return "浏览器没有运行";
  if (says("chrome_extension_bridge_unavailable")) return "浏览器扩展未连接";
  if (says("chrome_extension_bridge_failed")) return "浏览器扩展响应异常";
  if (says("wechat_accessibility_denied") || says("wechat_ax_window_enumeration_failed")) return "无法读取微信窗口";
  if (says("wechat_decrypted_db_refresh")) return "微信数据库刷新失败";
  if (says("feed_not_a_feed")) return "RSS 地址不是订阅源";
  if (says("feed_fetch_failed")) return "RSS 订阅源无法获取";
  // A stored code wins. Without one the reason is classified as a plain failure, and if that
  // yields nothing the code is unknown.
  const ImportFailureCode code =
      attempt.failureCode ? *attempt.failureCode
                          : ImportFailureTaxonomy::classify(ImportAttemptResult::failed, attempt.failureReason, attempt.warnings)
                                .value_or(ImportFailureCode::unknown);
  return classReason(code);
}

ImportDiagnosticsSummary readableFailurePatterns(const std::vector<ImportAttempt>& attempts, std::int64_t days,
                                                 Timestamp now) {
  // Each failure restated as the pattern query counts them: where, and why in words.
  std::vector<ImportAttempt> failures;
  for (const ImportAttempt& attempt : attempts) {
    const RecordKind kind = recordKind(attempt);
    // The counted result is tested, not the logged one, so an article held back for review does
    // not appear as a failure. Lost images have their own line in the panel.
    if (kind == RecordKind::lostImage || !isFailure(countedResult(attempt))) continue;
    ImportAttempt restated = attempt;
    restated.result = ImportAttemptResult::failed;
    // A source without a known name, such as a feed, falls back to its recorded domain.
    restated.domain = kind == RecordKind::sourceFailure ? sourceName(attempt.domain).value_or(shownDomain(attempt.domain))
                                                        : shownDomain(attempt.domain);
    // Different codes with the same wording now count as one pattern:
    // "wechat_accessibility_denied" and "wechat_ax_window_enumeration_failed" from one source both
    // become "无法读取微信窗口".
    restated.failureReason = readableFailureReason(attempt);
    failures.push_back(std::move(restated));
  }
  return ImportDiagnosticsSummaryQuery::failurePatterns(failures, days, now);
}

ImportLostImages lostImages(const std::vector<ImportAttempt>& attempts, std::int64_t days, Timestamp now) {
  Timestamp start = now;
  try {
    // The clamp makes the narrowing to int safe and turns zero or negative days into one day.
    start = calendar::addDays(now, -static_cast<int>(std::clamp<std::int64_t>(days, 1, 36500)));
  } catch (const std::exception&) {
    // A start the calendar cannot compute leaves the window at `now`, as the failure patterns do.
  }
  ImportLostImages lost;
  std::set<std::string> hosts;
  for (const ImportAttempt& attempt : attempts) {
    // Both ends of the window are included.
    if (recordKind(attempt) != RecordKind::lostImage || attempt.occurredAt < start || attempt.occurredAt > now) continue;
    // Images add up over records, hosts count once: records of 3 and 2 images from one host give 5
    // images and 1 host.
    lost.imageCount += attempt.imageCounts.discovered();
    hosts.insert(attempt.domain);
  }
  lost.hostCount = static_cast<std::int64_t>(hosts.size());
  return lost;
}

ImportDiagnosticsSummaryCards summaryCards(const std::vector<ImportAttempt>& attempts, std::int64_t limit) {
  ImportDiagnosticsSummaryCards cards;
  // Clamped before the cast, because a negative limit would become a huge unsigned count. A limit
  // of 50 over 12 attempts takes 12.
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
  // Skipped and held-back imports stay in the divisor: 8 successes, 1 skip and 1 failure give 0.8.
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
    // The same three results the cards count as failed, so both places agree.
    row.failedCount = stat.systemDiagnosticCount + stat.sourceFailedCount + stat.failedCount;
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

// 2 of 3 gives 66.67 and so "67%".
std::string successRateLabel(double value) {
  // std::round goes half away from zero.
  return std::to_string(static_cast<long long>(std::round(value * 100))) + "%";
}

std::string warningLabel(ImportWarning warning) { return ImportWarningPresentation::label(warning); }

// Compares the exact rate, not the rounded label: 39 of 49 is about 0.796, which reads "80%" but
// is still "warning".
const char* rateColorToken(double value) {
  if (value >= 0.8) return "success";
  if (value >= 0.5) return "warning";
  return "danger";
}

}  // namespace ls::ImportDiagnosticsPresentation
