#pragma once

// Recomputation of the import quality (status and warnings) of stored articles from their stored
// content, through the quality gate and the rule for stored content (stored_quality_assessment.h),
// so that articles judged under older rules read like new ones. A versioned one-time job: the
// version it last completed under is kept in the settings table, and the "if needed" form does
// nothing while that version is current.
//
// Each article is read and judged outside any transaction, and the changed ones are rewritten a few
// at a time, each only while it still holds what was judged, so the job can run beside imports
// and edits without overwriting them or holding their writes up; updated_at is kept, so the
// library's order does not move. An empty gate changes nothing and records nothing; a stopped run
// records nothing either and is done again at the next start.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/storage/import_quality_gate.h"

namespace ls {

class DatabaseWriter;

inline constexpr std::string_view kStoredImportQualityRecomputationVersionKey =
    "stored_import_quality_recomputation.completed_version";
inline constexpr std::string_view kStoredImportQualityRecomputationVersion =
    "u7_stored_import_quality_recomputation_v1";

enum class StoredImportQualityRecomputationMode { dryRun, apply };

struct StoredImportQualityRecomputationFailure {
  std::int64_t articleId = 0;
  std::string message;  // the database error's description

  friend bool operator==(const StoredImportQualityRecomputationFailure&,
                         const StoredImportQualityRecomputationFailure&) = default;
};

struct StoredImportQualityRecomputationReport {
  StoredImportQualityRecomputationMode mode = StoredImportQualityRecomputationMode::apply;
  std::string reason;
  bool gateAvailable = true;
  std::int64_t totalArticles = 0;      // articles listed
  std::int64_t processedArticles = 0;  // articles judged (rewritten where they changed)
  // Articles whose status or warnings differ from the stored ones (rewritten in apply mode).
  std::vector<std::int64_t> changedArticleIds;
  std::vector<StoredImportQualityRecomputationFailure> failures;
  bool completionRecorded = false;

  friend bool operator==(const StoredImportQualityRecomputationReport&,
                         const StoredImportQualityRecomputationReport&) = default;
};

// Judges every stored article; in apply mode rewrites the changed ones and, when none failed,
// records the current version. An article that vanishes meanwhile is skipped; a database error on
// one article is listed and the job goes on. Throws the database's errors for the listing and
// for the version's write.
StoredImportQualityRecomputationReport recomputeStoredImportQuality(DatabaseWriter& writer,
                                                                   const ImportQualityGate& gate,
                                                                   StoredImportQualityRecomputationMode mode,
                                                                   std::string_view reason,
                                                                   std::stop_token stop = {});

// Nothing when the stored version is current; otherwise the apply run above.
std::optional<StoredImportQualityRecomputationReport> recomputeStoredImportQualityIfNeeded(
    DatabaseWriter& writer, const ImportQualityGate& gate, std::string_view reason, std::stop_token stop = {});

// The apply run for one article, recording no version. Nothing when there is no such article;
// throws the database's errors.
std::optional<StoredImportQualityRecomputationReport> recomputeStoredImportQualityOfArticle(
    DatabaseWriter& writer, const ImportQualityGate& gate, std::int64_t id, std::string_view reason);

}  // namespace ls
