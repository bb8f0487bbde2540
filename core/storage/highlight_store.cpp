/*
 * Writes highlights and their exports to the database and reads them back as records, alone, by
 * article, or joined with article and latest export for the library view. Reads go through column
 * aliases: each SELECT names its results, and the mapping functions look them up by those names,
 * putting defaults where a value is missing or has another type. The library view loads every
 * joined row and filters in memory, so the SQL alone decides order and the predicates decide
 * membership. Creating a highlight commits first, then reads the row back and only then hands the
 * article on for ingestion.
 */
#include "core/storage/highlight_store.h"

#include <string_view>
#include <utility>

#include "core/db/database_writer.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/knowledge_ingesting.h"
#include "core/storage/stored_values.h"
#include "core/text/text.h"
#include "core/time/timestamp.h"

namespace ls {
namespace {

// Ends in an open WHERE: each caller appends its condition and any ordering. The aliases must stay
// in step with the names mapHighlight looks up.
constexpr std::string_view kHighlightColumns =
    "SELECT id, article_id AS articleId, session_id AS sessionId, excerpt, note, topic,\n"
    "       usage, page_number AS pageNumber, created_at AS createdAt\n"
    "FROM highlights WHERE ";

// Exports are fetched by subquery rather than by join, so a highlight exported three times is
// still one row. Both subqueries need the same ordering, or the time and the path could come from
// different exports: with exports 4 and 7 created at the same instant, the id breaks the tie and
// both pick 7. The inner join on articles leaves out a highlight that has no article row.
constexpr std::string_view kLibrarySelect =
    "SELECT highlights.id, highlights.article_id AS articleId, highlights.session_id AS sessionId,\n"
    "       highlights.excerpt, highlights.note, highlights.topic, highlights.usage,\n"
    "       highlights.page_number AS pageNumber, highlights.created_at AS createdAt,\n"
    "       articles.title AS articleTitle,\n"
    "       articles.source_url AS articleSourceUrl,\n"
    "       articles.topic AS articleTopic,\n"
    "       (\n"
    "           SELECT exports.created_at FROM exports\n"
    "           WHERE exports.highlight_id = highlights.id\n"
    "           ORDER BY exports.created_at DESC, exports.id DESC LIMIT 1\n"
    "       ) AS exportedAt,\n"
    "       (\n"
    "           SELECT exports.file_path FROM exports\n"
    "           WHERE exports.highlight_id = highlights.id\n"
    "           ORDER BY exports.created_at DESC, exports.id DESC LIMIT 1\n"
    "       ) AS exportedFilePath\n"
    "FROM highlights\n"
    "JOIN articles ON articles.id = highlights.article_id\n"
    "ORDER BY highlights.created_at DESC, highlights.id DESC";

// The system never writes a value of another type into these columns; should one be there,
// the field takes its default rather than failing the whole read.
std::optional<std::int64_t> integerOf(const Row& row, std::string_view column) {
  if (const std::int64_t* integer = row.value(column).integer()) return *integer;
  return std::nullopt;
}

std::optional<std::string> textOf(const Row& row, std::string_view column) {
  return storage::textOrBlob(row.value(column));
}

// Leaves the fallback to the caller: a missing creation time becomes the current time, while a
// missing export time stays empty and means not exported.
std::optional<Timestamp> timeOf(const Row& row, std::string_view column) {
  if (std::optional<std::string> text = textOf(row, column)) return parseTimestamp(*text);
  return std::nullopt;
}

// `now` stands in for a creation time that is absent or can't be parsed. The caller passes it in
// so that all rows of one read share the same fallback.
Highlight mapHighlight(const Row& row, Timestamp now) {
  Highlight highlight;
  highlight.id = integerOf(row, "id").value_or(0);
  highlight.articleId = integerOf(row, "articleId").value_or(0);
  highlight.sessionId = integerOf(row, "sessionId");
  highlight.excerpt = textOf(row, "excerpt").value_or("");
  highlight.note = textOf(row, "note").value_or("");
  highlight.topic = textOf(row, "topic").value_or("");
  highlight.usage = textOf(row, "usage").value_or("");
  // Never selected, so present and empty.
  highlight.suggestedUsage = std::string();
  highlight.pageNumber = integerOf(row, "pageNumber");
  highlight.createdAt = timeOf(row, "createdAt").value_or(now);
  return highlight;
}

HighlightLibraryItem mapLibraryItem(const Row& row, Timestamp now) {
  HighlightLibraryItem item;
  item.highlight = mapHighlight(row, now);
  item.articleTitle = textOf(row, "articleTitle").value_or("");
  item.articleSourceUrl = textOf(row, "articleSourceUrl").value_or("");
  item.articleTopic = textOf(row, "articleTopic").value_or("");
  item.exportedAt = timeOf(row, "exportedAt");
  item.exportedFilePath = textOf(row, "exportedFilePath");
  // An empty stored path is reported as no path. exportedAt is left alone, so the item still
  // counts as exported.
  if (item.exportedFilePath && item.exportedFilePath->empty()) item.exportedFilePath.reset();
  return item;
}

// Looks at exportedAt alone; the file path plays no part.
bool matchesExportState(const HighlightLibraryItem& item, HighlightStore::ExportState state) {
  switch (state) {
    case HighlightStore::ExportState::all:
      return true;
    case HighlightStore::ExportState::pending:
      return !item.exportedAt;
    case HighlightStore::ExportState::exported:
      return item.exportedAt.has_value();
  }
  // Reached only by a value outside the enumerators, which filters nothing.
  return true;
}

// `search` must already be lower-cased, since only the haystack is folded here. The line breaks
// between fields keep a one-line term from matching across two of them: excerpt "red" and note
// "apple" don't match "redapple".
bool matchesSearch(const HighlightLibraryItem& item, std::string_view search) {
  if (search.empty()) return true;
  const Highlight& h = item.highlight;
  const std::string haystack = text::toLower(h.excerpt + "\n" + h.note + "\n" + h.topic + "\n" + item.articleTopic +
                                             "\n" + h.usage + "\n" + item.articleTitle + "\n" + item.articleSourceUrl);
  return text::contains(haystack, search);
}

}  // namespace

// Takes only the shared writer from the database object, so the store keeps working after that
// object is gone.
HighlightStore::HighlightStore(const DezavIdazirod& database, std::shared_ptr<KnowledgeIngesting> ingestor,
                               std::shared_ptr<const Clock> clock)
    : HighlightStore(database.dbWriter(), std::move(ingestor), std::move(clock)) {}

HighlightStore::HighlightStore(std::shared_ptr<DatabaseWriter> dbWriter, std::shared_ptr<KnowledgeIngesting> ingestor,
                               std::shared_ptr<const Clock> clock)
    : dbWriter_(std::move(dbWriter)), ingestor_(std::move(ingestor)), clock_(std::move(clock)) {}

Highlight HighlightStore::create(const Input& input) const {
  const std::string now = lsIso(clock_->now());
  const std::int64_t id = dbWriter_->write([&](Connection& db) {
    db.execute(
        "INSERT INTO highlights (article_id, session_id, excerpt, note, topic, usage,\n"
        "                        page_number, created_at)\n"
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {input.articleId, input.sessionId, input.excerpt, input.note, input.topic, input.usage, input.pageNumber, now});
    // Read inside the same write as the insert, before another write can put in a row of its own.
    return db.lastInsertedRowID();
  });
  std::optional<Highlight> highlight = get(id);
  // Runs after the commit and before the check below, so the article is handed on even when the
  // read-back finds nothing; by then the row has been written.
  ingestAfterCommit(ingestor_.get(), input.articleId, "highlight create");
  if (!highlight)
    throw RadovIruzi::internalInconsistency("highlight " + std::to_string(id) + " not found after insert");
  return std::move(*highlight);
}

std::optional<Highlight> HighlightStore::get(std::int64_t id) const {
  std::optional<Row> row =
      dbWriter_->read([&](Connection& db) { return db.fetchOne(std::string(kHighlightColumns) + "id = ?", {id}); });
  if (!row) return std::nullopt;
  return mapHighlight(*row, clock_->now());
}

std::vector<Highlight> HighlightStore::list(std::int64_t articleId) const {
  std::vector<Row> rows = dbWriter_->read([&](Connection& db) {
    // Oldest first, the reverse of the library's order, with the id settling equal times.
    return db.fetchAll(std::string(kHighlightColumns) + "article_id = ?\nORDER BY created_at ASC, id ASC", {articleId});
  });
  const Timestamp now = clock_->now();
  std::vector<Highlight> highlights;
  highlights.reserve(rows.size());
  for (const Row& row : rows) highlights.push_back(mapHighlight(row, now));
  return highlights;
}

std::vector<HighlightLibraryItem> HighlightStore::listLibrary(const std::string& query, const std::string& topic,
                                                              ExportState exportState) const {
  std::vector<Row> rows = dbWriter_->read([](Connection& db) { return db.fetchAll(kLibrarySelect); });
  const Timestamp now = clock_->now();
  // A query of blanks alone trims to nothing and so matches every item; "  Foo " searches for
  // "foo".
  const std::string search = text::toLower(text::trimWhitespace(query));
  std::vector<HighlightLibraryItem> items;
  for (const Row& row : rows) {
    HighlightLibraryItem item = mapLibraryItem(row, now);
    // The topic filter is exact and case-sensitive and looks at the highlight's own topic, whereas
    // the search also covers the article's. An empty topic turns the filter off.
    if (!topic.empty() && item.highlight.topic != topic) continue;
    if (!matchesExportState(item, exportState)) continue;
    if (!matchesSearch(item, search)) continue;
    items.push_back(std::move(item));
  }
  return items;
}

// Adds a row on every call and leaves earlier ones in place, so exporting again builds a history
// of which the library shows the newest entry.
ExportRecord HighlightStore::recordExport(std::int64_t highlightId, const std::string& filePath) const {
  const std::string now = lsIso(clock_->now());
  const std::int64_t id = dbWriter_->write([&](Connection& db) {
    db.execute("INSERT INTO exports (highlight_id, file_path, created_at) VALUES (?, ?, ?)",
               {highlightId, filePath, now});
    return db.lastInsertedRowID();
  });
  return ExportRecord{id, highlightId, std::nullopt, std::nullopt, filePath, clock_->now()};
}

}  // namespace ls
