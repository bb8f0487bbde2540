/*
 * Reads and saves the single note of an article. Saving replaces the row and learns in the same
 * transaction whether the old note had text; after the commit, that answer and the new body decide
 * whether the ingest runs.
 */
#include "core/storage/note_store.h"

#include <string_view>
#include <utility>

#include "core/db/database_writer.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/knowledge_ingesting.h"
#include "core/storage/stored_values.h"
#include "core/text/text.h"
#include "core/time/timestamp.h"

namespace ls {
namespace {

std::string textOf(const Row& row, std::string_view column) {
  return storage::textOrBlob(row.value(column)).value_or(std::string());
}

}  // namespace

NoteStore::NoteStore(const DezavIdazirod& database, std::shared_ptr<KnowledgeIngesting> ingestor,
                     std::shared_ptr<const Clock> clock)
    : NoteStore(database.dbWriter(), std::move(ingestor), std::move(clock)) {}

NoteStore::NoteStore(std::shared_ptr<DatabaseWriter> dbWriter, std::shared_ptr<KnowledgeIngesting> ingestor,
                     std::shared_ptr<const Clock> clock)
    : dbWriter_(std::move(dbWriter)), ingestor_(std::move(ingestor)), clock_(std::move(clock)) {}

std::optional<Note> NoteStore::get(std::int64_t articleId) const {
  std::optional<Row> row = dbWriter_->read([&](Connection& db) {
    return db.fetchOne("SELECT article_id AS articleId, body, updated_at AS updatedAt FROM notes WHERE article_id = ?",
                       {articleId});
  });
  if (!row) return std::nullopt;
  Note note;
  note.articleId = articleId;
  // The requested id stands in when the stored column does not hold an integer.
  if (const std::int64_t* stored = row->value("articleId").integer()) note.articleId = *stored;
  note.body = textOf(*row, "body");
  // The fallback is the clock's time, so a note with an unreadable time can show a different time
  // on each read.
  note.updatedAt = parseTimestamp(textOf(*row, "updatedAt")).value_or(clock_->now());
  return note;
}

Note NoteStore::upsert(std::int64_t articleId, const std::string& body) const {
  const std::string now = lsIso(clock_->now());
  const bool hadText = dbWriter_->write([&](Connection& db) {
    // Has to run before the upsert, which overwrites the old body; sharing the transaction keeps
    // other writes from coming between the two.
    const std::optional<Row> previous = db.fetchOne("SELECT body FROM notes WHERE article_id = ?", {articleId});
    db.execute(
        "INSERT INTO notes (article_id, body, updated_at) VALUES (?, ?, ?)\n"
        "ON CONFLICT(article_id) DO UPDATE SET body = excluded.body, updated_at = excluded.updated_at",
        {articleId, body, now});
    // False for a first note and for one that was already blank. Replacing "abc" with "" gives
    // true, so the ingest still runs although the new body is blank.
    return previous && !text::isBlank(textOf(*previous, "body"));
  });
  // A note cleared to blank is ingested too: the ingest drops the old text's chunk, its index row
  // and its preview section, which would otherwise stay searchable.
  if (KnowledgeIngesting::shouldTriggerIngest(false, body) || hadText)
    ingestAfterCommit(ingestor_.get(), articleId, "note upsert");
  return Note{articleId, body, clock_->now()};
}

}  // namespace ls
