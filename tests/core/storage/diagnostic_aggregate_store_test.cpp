/*
 * Checks the six usage counts that the aggregate store reads from a database in one snapshot. Rows
 * go in as raw SQL, so odd values such as empty timestamps can be tried, and the result is
 * compared with a snapshot built by hand.
 */
#include <gtest/gtest.h>

#include "core/storage/beta_diagnostic_aggregate_store.h"
#include "tests/core/storage/database_test_fixture.h"

namespace ls {
namespace {

using storage_test::exec;

TEST(DiagnosticAggregateStoreTest, EmptyDatabaseCountsNothing) {
  auto database = DezavIdazirod::inMemory();
  EXPECT_EQ(BetaDiagnosticAggregateStore(database).snapshot(), BetaDiagnosticAggregateSnapshot(0, 0, 0, 0, 0, 0));
}

TEST(DiagnosticAggregateStoreTest, CountsWholeLibrary) {
  test::TempDir dir;
  DezavIdazirod database((dir / "db.sqlite").string(), ImportedHtmlStartupResanitization::skip);
  auto& writer = *database.dbWriter();
  // Article 2 is both completed and archived and still counts: three articles, two of them
  // completed. An empty completed_at is not a completion.
  exec(writer, R"sql(INSERT INTO articles (id, title, kind, created_at, updated_at, completed_at, archived_at) VALUES
      (1, 'a', 'text', 't', 't', '', ''),
      (2, 'completed and removed', 'text', 't', 't', '2024-01-01T00:00:00Z', '2024-01-02T00:00:00Z'),
      (3, 'completed', 'text', 't', 't', '2024-01-01T00:00:00Z', ''))sql");
  exec(writer, "INSERT INTO highlights (article_id, excerpt, created_at) VALUES (1, 'x', 't'), (2, 'y', 't')");
  // Only the last session counts, since a NULL or empty ended_at means it has not ended.
  exec(writer, R"sql(INSERT INTO reading_sessions (article_id, started_at, ended_at) VALUES
      (1, 't', NULL), (1, 't', ''), (1, 't', '2024-01-01T00:00:00Z'))sql");
  exec(writer, R"sql(INSERT INTO import_attempts (domain, capture_path, result, occurred_at) VALUES
      ('a', 'p', 'failed', 't'), ('a', 'p', 'source_failed', 't'), ('a', 'p', 'succeeded', 't'),
      ('a', 'p', 'Failed', 't'), ('a', 'p', 'system_diagnostic', 't'), ('a', 'p', 'needs_review', 't'))sql");
  // Failed as the import records count them: a failure the diagnostics recorded counts too.
  EXPECT_EQ(BetaDiagnosticAggregateStore(database).snapshot(), BetaDiagnosticAggregateSnapshot(3, 2, 2, 1, 6, 3));
}

TEST(DiagnosticAggregateStoreTest, NegativeCountsAreRaisedToZero) {
  // Negative and positive arguments alternate, which shows that each is raised on its own and that
  // positive ones pass unchanged.
  const BetaDiagnosticAggregateSnapshot snapshot(-1, 2, -3, 4, -5, 6);
  EXPECT_EQ(snapshot, BetaDiagnosticAggregateSnapshot(0, 2, 0, 4, 0, 6));
}

}  // namespace
}  // namespace ls
