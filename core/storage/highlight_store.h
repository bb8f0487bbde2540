#pragma once

// Highlights, their export rows and the highlight library, over the tables highlights, exports
// and articles. A new highlight has the knowledge ingestor (when there is one) rebuild its
// article's chunks after the commit.
//
// Database errors reach the caller unchanged (a foreign-key violation for an unknown article,
// session or highlight among them). Rows are read leniently: an empty or unreadable creation time
// reads as the time of the read, and a value of the wrong type as the field's default.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/records/export_record.h"
#include "core/records/highlight.h"
#include "core/records/highlight_library_item.h"
#include "core/time/clock.h"

namespace ls {

class DatabaseWriter;
class DezavIdazirod;
class KnowledgeIngesting;

class HighlightStore {
 public:
  struct Input {
    std::int64_t articleId = 0;
    std::optional<std::int64_t> sessionId;
    std::string excerpt;
    std::string note;
    std::string topic;
    std::string usage;
    std::optional<std::int64_t> pageNumber;
  };

  // The library's export filter.
  enum class ExportState { all, pending, exported };

  // `ingestor` may be null: no ingest then.
  HighlightStore(const DezavIdazirod& database, std::shared_ptr<KnowledgeIngesting> ingestor,
                 std::shared_ptr<const Clock> clock = SystemClock::shared());
  HighlightStore(std::shared_ptr<DatabaseWriter> dbWriter, std::shared_ptr<KnowledgeIngesting> ingestor,
                 std::shared_ptr<const Clock> clock = SystemClock::shared());

  // Stores the highlight, reads it back after the commit, then runs the ingest. An ingest that
  // fails is logged and does not fail the call: the highlight is stored, and an error here would
  // only lead to a retry that stores it twice. Throws RadovIruzi::internalInconsistency when the
  // new row is gone before it could be read back (its article deleted in between).
  Highlight create(const Input& input) const;
  std::optional<Highlight> get(std::int64_t id) const;
  // Oldest first; equal times by ascending id.
  std::vector<Highlight> list(std::int64_t articleId) const;
  // Newest first (equal times by descending id), with the article's title, address and topic and
  // the latest export. Kept: the highlight's own topic equals `topic` exactly (an empty topic
  // keeps all), the export state matches, and the query (trimmed, any letter case) occurs in the
  // highlight's excerpt, note, topic or usage or its article's topic, title or address.
  // Highlights whose article row is missing are not listed.
  std::vector<HighlightLibraryItem> listLibrary(const std::string& query, const std::string& topic,
                                                ExportState exportState) const;
  // Adds an export row for the highlight; the returned record carries the full-precision time of
  // the return.
  ExportRecord recordExport(std::int64_t highlightId, const std::string& filePath) const;

 private:
  std::shared_ptr<DatabaseWriter> dbWriter_;
  std::shared_ptr<KnowledgeIngesting> ingestor_;
  std::shared_ptr<const Clock> clock_;
};

}  // namespace ls
