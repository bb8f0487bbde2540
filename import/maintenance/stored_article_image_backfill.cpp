/*
 * Goes through the stored articles, has their remaining remote images localized, and writes the
 * changed HTML back with an adjusted quality status and warnings. Both entry points end in run,
 * which handles one article at a time and collects problems in the report instead of throwing
 * them. backfillIfNeeded first compares the version recorded in the settings and skips the work
 * when it matches. That version is written after a run with no failure and no stop, so an
 * unfinished job is taken up again by a later call.
 */
#include "import/maintenance/stored_article_image_backfill.h"

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/importing/readable_body_text.h"
#include "core/log/log.h"
#include "core/storage/article_store.h"
#include "core/storage/article_store_maintenance.h"
#include "core/storage/settings_store.h"
#include "import/images/article_image_localizer.h"

namespace ls {
namespace {

using Code = StoredArticleImageBackfillDiagnosticCode;

// Both fromRaw and allCases read this list, so a new code has to be added here as well as in
// toRaw, or its text would not be recognized.
constexpr std::array<Code, 6> kCodes{Code::completionStateReadFailed, Code::imageLocalizationFailed,
                                     Code::localizationIncomplete,    Code::persistenceFailed,
                                     Code::staleWrite,                Code::completionStateWriteFailed};

// Adds a failure to the report and logs it. An entry made before the end of run also keeps the
// completed version from being recorded. `articleId` is empty for failures that concern the whole
// job.
void fail(StoredArticleImageBackfillReport& report, std::optional<std::int64_t> articleId, Code code,
          std::vector<ArticleImageLocalizationFailure> imageFailures = {}, std::string message = {}) {
  StoredArticleImageBackfillLog::logger().debug(
      "backfill_failure article=" + (articleId ? std::to_string(*articleId) : std::string("none")) +
      " code=" + std::string(toRaw(code)) + (message.empty() ? std::string() : " error=" + message));
  report.failures.push_back({articleId, code, std::move(imageFailures), std::move(message)});
}

}  // namespace

std::string_view toRaw(StoredArticleImageBackfillDiagnosticCode value) {
  switch (value) {
    case Code::completionStateReadFailed: return "completion_state_read_failed";
    case Code::imageLocalizationFailed: return "image_localization_failed";
    case Code::localizationIncomplete: return "localization_incomplete";
    case Code::persistenceFailed: return "persistence_failed";
    case Code::staleWrite: return "stale_write";
    case Code::completionStateWriteFailed: return "completion_state_write_failed";
  }
  // Reached for a value that is none of the enumerators.
  return {};
}

template <>
std::optional<StoredArticleImageBackfillDiagnosticCode> fromRaw<StoredArticleImageBackfillDiagnosticCode>(
    std::string_view raw) {
  for (Code code : kCodes)
    if (toRaw(code) == raw) return code;
  return std::nullopt;
}

template <>
std::span<const StoredArticleImageBackfillDiagnosticCode> allCases<StoredArticleImageBackfillDiagnosticCode>() {
  return kCodes;
}

const Logger& StoredArticleImageBackfillLog::logger() {
  static const Logger instance("com.orvesk.larkspan", "stored-article-image-backfill");
  return instance;
}

StoredArticleImageBackfill::StoredArticleImageBackfill(const DezavIdazirod& database,
                                                       std::shared_ptr<const ArticleImageLocalizing> localizer)
    : database_(database), localizer_(std::move(localizer)) {}

StoredArticleImageBackfillReport StoredArticleImageBackfill::backfillIfNeeded(std::string_view reason,
                                                                             std::stop_token stop) const {
  StoredArticleImageBackfillReport report;
  try {
    const auto stored = SettingsStore(database_).get(std::string(kStoredArticleImageBackfillVersionKey));
    // Any other recorded value leads to a run, so changing the version constant makes the stored
    // articles be examined again.
    if (stored == kStoredArticleImageBackfillVersion) {
      report.skippedCompletedVersion = true;
      StoredArticleImageBackfillLog::logger().info("backfill_skipped reason=" + std::string(reason));
      return report;
    }
  } catch (const std::exception& error) {
    // Running again does no harm, so an unreadable version does not stop the job; the failure
    // keeps it from recording completion.
    fail(report, std::nullopt, Code::completionStateReadFailed, {}, error.what());
  }
  run(report, reason, std::move(stop));
  return report;
}

// Ignores the recorded version, but a run without failures still records it.
StoredArticleImageBackfillReport StoredArticleImageBackfill::backfill(std::string_view reason,
                                                                      std::stop_token stop) const {
  StoredArticleImageBackfillReport report;
  run(report, reason, std::move(stop));
  return report;
}

void StoredArticleImageBackfill::run(StoredArticleImageBackfillReport& report, std::string_view reason,
                                     std::stop_token stop) const {
  DatabaseWriter& writer = *database_.dbWriter();
  const ArticleStore articles(database_);
  std::vector<std::int64_t> ids;
  try {
    // Just the ids are read up front; the content follows article by article, so the HTML of all
    // articles is not in memory at once. An article may therefore have changed or gone by the time
    // its turn comes.
    ids = storedArticleIds(writer);
  } catch (const std::exception& error) {
    fail(report, std::nullopt, Code::persistenceFailed, {}, error.what());
    return;
  }
  report.totalArticles = static_cast<std::int64_t>(ids.size());

  bool stopped = false;
  for (std::int64_t id : ids) {
    if (stop.stop_requested()) {
      stopped = true;
      break;
    }
    std::optional<StoredArticleContent> stored;
    try {
      stored = readStoredArticleContent(writer, id);
    } catch (const std::exception& error) {
      fail(report, id, Code::persistenceFailed, {}, error.what());
      // A failure in one article does not end the run; the others still get their turn.
      continue;
    }
    // Passes over articles deleted since the ids were read and those with no remote image left.
    // This is what makes a repeated run cheap for articles already repaired.
    if (!stored || !hasNonLocalizedRemoteImages(stored->contentHtml)) continue;
    ++report.candidateArticles;

    const ArticleImageLocalizationReport localization =
        localizer_ ? localizer_->localizeImages(stored->contentHtml, stored->sourceUrl, stop)
                   : ArticleImageLocalizationReport{};
    // Checked again because a stop during the downloads makes images fail as cancelled. The result
    // is dropped, so those failures are neither written to the article nor reported.
    if (stop.stop_requested()) {
      stopped = true;
      break;
    }
    ++report.processedArticles;
    // With 5 remote images and 3 localized this adds 2; the lower bound keeps an inconsistent
    // report from reducing the total.
    report.failedImages += std::max<std::int64_t>(0, localization.remoteCount - localization.localizedCount);
    // The HTML has not changed, so there is nothing to write back.
    if (localization.localizedCount == 0) {
      fail(report, id, Code::imageLocalizationFailed, localization.failures);
      report.unresolvedArticleIds.push_back(id);
      continue;
    }

    // Starts from the stored status and warnings, so what the import recorded earlier feeds into
    // the new assessment.
    const ImportQualityAssessment quality =
        localization.applyingFailures({stored->qualityStatus, stored->importWarnings});
    auto outcome = ArticleStore::ImageLocalizationRepairOutcome::staleOrMissing;
    try {
      // Hands over the content, status and warnings as they were read, next to their replacements,
      // because the article may have been edited during the downloads. staleOrMissing then reports
      // that the repair was not applied.
      outcome = articles.updateImageLocalizationRepair(
          id, stored->contentHtml, stored->qualityStatus, stored->importWarnings,
          {localization.html, quality.qualityStatus, quality.importWarnings});
    } catch (const std::exception& error) {
      fail(report, id, Code::persistenceFailed, {}, error.what());
      report.unresolvedArticleIds.push_back(id);
      continue;
    }
    if (outcome == ArticleStore::ImageLocalizationRepairOutcome::staleOrMissing) {
      fail(report, id, Code::staleWrite);
      report.unresolvedArticleIds.push_back(id);
      continue;
    }
    ++report.repairedArticles;
    // Added after the write has succeeded, whereas `failedImages` is added before it, so images of
    // an article that could not be saved appear in neither total.
    report.localizedImages += localization.localizedCount;
    report.changedArticleIds.push_back(id);
    // A partly repaired article is in both lists: with 3 of 5 images localized its HTML was
    // changed, yet it remains unresolved and blocks completion.
    if (!localization.failures.empty()) {
      fail(report, id, Code::localizationIncomplete, localization.failures);
      report.unresolvedArticleIds.push_back(id);
    }
  }

  // A single failed image is enough to leave the version unrecorded. With no articles at all the
  // version is recorded, as nothing failed.
  if (report.failures.empty() && !stopped) {
    try {
      SettingsStore(database_).set(std::string(kStoredArticleImageBackfillVersionKey),
                                   std::string(kStoredArticleImageBackfillVersion));
      report.completionRecorded = true;
    } catch (const std::exception& error) {
      fail(report, std::nullopt, Code::completionStateWriteFailed, {}, error.what());
    }
  }
  // Logged after the attempt to record completion, so a failure of that write is included in the
  // count.
  StoredArticleImageBackfillLog::logger().notice(
      "backfill_run reason=" + std::string(reason) + " total=" + std::to_string(report.totalArticles) +
      " candidates=" + std::to_string(report.candidateArticles) + " repaired=" +
      std::to_string(report.repairedArticles) + " localized=" + std::to_string(report.localizedImages) +
      " failed_images=" + std::to_string(report.failedImages) + " failures=" + std::to_string(report.failures.size()));
}

}  // namespace ls
