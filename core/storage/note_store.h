#pragma once

// The one free-form note of each article, over the table notes. Saving a note that is not blank,
// or blanking one that was not, has the knowledge ingestor (when there is one) rebuild its
// article's chunks after the commit.
//
// Database errors reach the caller unchanged (a foreign-key violation for an unknown article
// among them). An empty or unreadable stored time reads as the time of the read.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/records/note.h"
#include "core/time/clock.h"

namespace ls {

class DatabaseWriter;
class DezavIdazirod;
class KnowledgeIngesting;

class NoteStore {
 public:
  // `ingestor` may be null: no ingest then.
  NoteStore(const DezavIdazirod& database, std::shared_ptr<KnowledgeIngesting> ingestor,
            std::shared_ptr<const Clock> clock = SystemClock::shared());
  NoteStore(std::shared_ptr<DatabaseWriter> dbWriter, std::shared_ptr<KnowledgeIngesting> ingestor,
            std::shared_ptr<const Clock> clock = SystemClock::shared());

  std::optional<Note> get(std::int64_t articleId) const;
  // Inserts or replaces the article's note with the body as given. A blank body is stored without
  // an ingest unless it replaces one that was not blank; an ingest that fails is logged and does
  // not fail the call, since the note is stored. The returned note carries the full-precision time
  // of the return.
  Note upsert(std::int64_t articleId, const std::string& body) const;

 private:
  std::shared_ptr<DatabaseWriter> dbWriter_;
  std::shared_ptr<KnowledgeIngesting> ingestor_;
  std::shared_ptr<const Clock> clock_;
};

}  // namespace ls
