#pragma once

// The one-time job that localises the images of articles stored before their images were kept
// locally (or whose images could not be stored then): every article whose HTML still loads an
// image from http(s) goes through the image localiser, and the rewritten HTML is written back
// only over the exact state the job read (ArticleStore::updateImageLocalizationRepair), so an
// import or edit made meanwhile wins.
//
// The version it completed under is kept in the settings table under
// "stored_article_image_backfill.completed_version"; a run records it only when nothing failed,
// so images that could not be stored are tried again at a later start. The job never throws:
// everything that fails is a failure of its report.

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/raw_value.h"
#include "core/storage/dezav_idazirod.h"
#include "import/images/article_image_localization.h"

namespace ls {

class ArticleImageLocalizing;
class Logger;

inline constexpr std::string_view kStoredArticleImageBackfillVersionKey =
    "stored_article_image_backfill.completed_version";
inline constexpr std::string_view kStoredArticleImageBackfillVersion = "u7_stored_article_image_backfill_v1";

enum class StoredArticleImageBackfillDiagnosticCode {
  completionStateReadFailed,
  imageLocalizationFailed,   // no image of the article could be stored
  localizationIncomplete,    // some could; the others stay remote
  persistenceFailed,         // the articles or an article could not be read or written
  staleWrite,                // the article changed while its images were stored
  completionStateWriteFailed,
};

std::string_view toRaw(StoredArticleImageBackfillDiagnosticCode value);
template <>
std::optional<StoredArticleImageBackfillDiagnosticCode> fromRaw<StoredArticleImageBackfillDiagnosticCode>(
    std::string_view raw);
template <>
std::span<const StoredArticleImageBackfillDiagnosticCode> allCases<StoredArticleImageBackfillDiagnosticCode>();

struct StoredArticleImageBackfillFailure {
  std::optional<std::int64_t> articleId;  // nothing for a failure of the job as a whole
  StoredArticleImageBackfillDiagnosticCode code = StoredArticleImageBackfillDiagnosticCode::persistenceFailed;
  std::vector<ArticleImageLocalizationFailure> imageFailures;
  std::string message;  // the error's description, for database and settings failures

  friend bool operator==(const StoredArticleImageBackfillFailure&, const StoredArticleImageBackfillFailure&) = default;
};

struct StoredArticleImageBackfillReport {
  std::int64_t totalArticles = 0;
  std::int64_t candidateArticles = 0;   // articles with an image still loading from http(s)
  std::int64_t processedArticles = 0;   // candidates that went through the localiser
  std::int64_t repairedArticles = 0;    // candidates whose HTML was rewritten
  std::int64_t localizedImages = 0;     // images made local in rewritten articles
  std::int64_t failedImages = 0;        // images of processed candidates that stayed remote
  std::vector<std::int64_t> changedArticleIds;
  std::vector<std::int64_t> unresolvedArticleIds;  // candidates with an image still remote
  std::vector<StoredArticleImageBackfillFailure> failures;
  bool completionRecorded = false;
  bool skippedCompletedVersion = false;

  friend bool operator==(const StoredArticleImageBackfillReport&, const StoredArticleImageBackfillReport&) = default;
};

struct StoredArticleImageBackfillLog {
  // Subsystem "com.orvesk.larkspan", category "stored-article-image-backfill".
  static const Logger& logger();
};

class StoredArticleImageBackfill {
 public:
  // Cannot fail.
  StoredArticleImageBackfill(const DezavIdazirod& database, std::shared_ptr<const ArticleImageLocalizing> localizer);

  // Skips (skippedCompletedVersion) when the stored version is current; otherwise runs. Blocking
  // (network, database); once `stop` is requested it ends after the article at hand and records
  // nothing.
  StoredArticleImageBackfillReport backfillIfNeeded(std::string_view reason, std::stop_token stop = {}) const;
  // Runs whatever the stored version.
  StoredArticleImageBackfillReport backfill(std::string_view reason, std::stop_token stop = {}) const;

 private:
  // Adds to the report; records completion only when the report holds no failure yet.
  void run(StoredArticleImageBackfillReport& report, std::string_view reason, std::stop_token stop) const;

  DezavIdazirod database_;
  std::shared_ptr<const ArticleImageLocalizing> localizer_;
};

}  // namespace ls
