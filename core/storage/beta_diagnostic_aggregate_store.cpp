/*
 * Counts articles, highlights, sessions and import attempts for diagnostics in a single SELECT of
 * scalar subqueries. snapshot() runs it through the shared writer and picks each count by its
 * column alias, and the snapshot's constructor raises negative values to 0.
 */
#include "core/storage/beta_diagnostic_aggregate_store.h"

#include <optional>
#include <string_view>
#include <utility>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/storage/dezav_idazirod.h"

namespace ls {

namespace {

// The aliases must match the names snapshot() asks for. An unset completed_at is an empty string,
// while ended_at may be NULL or empty; NULLIF folds both into NULL so that neither counts as
// ended.
constexpr std::string_view kSnapshot =
    "SELECT\n"
    "    (SELECT COUNT(*) FROM articles) AS articleCount,\n"
    "    (SELECT COUNT(*) FROM articles WHERE completed_at <> '') AS completedCount,\n"
    "    (SELECT COUNT(*) FROM highlights) AS highlightCount,\n"
    "    (SELECT COUNT(*) FROM reading_sessions\n"
    "        WHERE NULLIF(ended_at, '') IS NOT NULL) AS sessionCount,\n"
    "    (SELECT COUNT(*) FROM import_attempts) AS importAttemptCount,\n"
    "    (SELECT COUNT(*) FROM import_attempts\n"
    "        WHERE result IN ('failed', 'source_failed', 'system_diagnostic')) AS failedImportCount";

}  // namespace

BetaDiagnosticAggregateStore::BetaDiagnosticAggregateStore(const DezavIdazirod& database)
    : writer_(database.dbWriter()) {}

BetaDiagnosticAggregateStore::BetaDiagnosticAggregateStore(std::shared_ptr<DatabaseWriter> writer)
    : writer_(std::move(writer)) {}

BetaDiagnosticAggregateSnapshot BetaDiagnosticAggregateStore::snapshot() const {
  return writer_->read([](Connection& db) {
    const auto row = db.fetchOne(kSnapshot);
    // A missing row or a NULL column reads as 0, so the report gets a number in every field.
    const auto count = [&row](std::string_view name) -> std::int64_t {
      if (!row) return 0;
      return row->get<std::optional<std::int64_t>>(name).value_or(0);
    };
    return BetaDiagnosticAggregateSnapshot(count("articleCount"), count("completedCount"),
                                           count("highlightCount"), count("sessionCount"),
                                           count("importAttemptCount"), count("failedImportCount"));
  });
}

}  // namespace ls
