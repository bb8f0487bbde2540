#pragma once

// The application's schema: fifteen named migrations, applied in order and each once in the
// life of a database file. Tables owned by other modules (import attempts, timing samples,
// knowledge-base entries, export templates) are created here too, so that one list says what a
// database at a given version holds. Knowledge chunks and their full-text index are not here:
// the knowledge base creates those itself.

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <stop_token>
#include <string_view>

#include "core/db/database_migrator.h"

namespace ls {

class Connection;

inline constexpr std::array<std::string_view, 15> kDatabaseMigrationNames{
    "v1_create_tables",
    "v2_ai_usage_tokens",
    "v3_knowledge_base",
    "v4_import_attempts",
    "v5_import_attempt_diagnostics",
    "v6_three_state_terminal_removed",
    "v7_import_timing_profiles",
    "v8_article_relevance",
    "v9_article_author",
    "v10_article_translation",
    "v11_cleanup_orphan_idle_events",
    "v12_article_source_url_dedup",
    "v13_import_diagnostic_events",
    "v14_article_score_components",
    "v15_article_long_texts_last",
};

// What a long migration (the rebuild of the articles table) tells and heeds while it runs.
struct MigrationReporting {
  // The articles moved so far of all, from (0, all) on; called on the migrating thread.
  std::function<void(std::int64_t done, std::int64_t total)> progress;
  // Once requested, the migration under way throws MigrationStopped between two batches, and its
  // transaction is rolled back whole: the next opening does it again.
  std::stop_token stop;
};

struct MigrationStopped : std::runtime_error {
  MigrationStopped() : std::runtime_error("the library update was stopped") {}
};

// A migrator with the fifteen migrations registered in order. migrate(writer) brings any
// database up to date; migrate(writer, name) stops after the named one (older-schema fixtures).
DatabaseMigrator makeDatabaseMigrator(MigrationReporting reporting = {});

// The orphan pruning of "v6_three_state_terminal_removed": deletes or detaches every row that
// points at an article, session or highlight that no longer exists. Runs inside the migration's
// transaction with enforcement off, so nothing cascades; the statements themselves reach every
// dependant, in an order that lets later ones see what earlier ones removed.
void pruneOrphanArticleReferences(Connection& db);

}  // namespace ls
