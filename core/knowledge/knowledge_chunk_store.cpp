/*
 * Stores knowledge chunks in a table beside a full-text index and searches them. Writes go through
 * writeChunk and deleteOrphanRows, which change both tables inside the transaction their caller
 * opens. A search first turns its query into a plan: with a match pattern it ranks ids by bm25 and
 * then loads their rows; with short terms alone it scans with LIKE, narrowed by the gram index
 * when one is set and no article is given. Rows become chunks in knowledgeChunkFromRow, and hits
 * are deduplicated before they are sorted for display.
 */
#include "core/knowledge/knowledge_chunk_store.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/knowledge/knowledge_chunk_row.h"
#include "core/knowledge/knowledge_gram_index.h"
#include "core/knowledge/knowledge_schema.h"
#include "core/knowledge/sql_placeholders.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/dezav_idazirod.h"

namespace ls {
namespace {

const std::string kGetSql = std::string(kKnowledgeChunkColumns) + "\nFROM knowledge_chunks k WHERE k.id = ?";
const std::string kListSql = std::string(kKnowledgeChunkColumns) +
                             "\nFROM knowledge_chunks k\nWHERE k.article_id = ?\n"
                             "ORDER BY k.source_created_at ASC, k.id ASC";

// Ends inside its WHERE clause: search() appends the LIKE terms, the article condition and the
// limit, and binds their values in that order after the pattern. bm25 gives better matches lower
// values, so ascending order puts the best first.
constexpr std::string_view kRankedMatch =
    "SELECT k.id, bm25(knowledge_chunks_fts) AS rank\n"
    "FROM knowledge_chunks_fts\n"
    "JOIN knowledge_chunks k ON k.id = knowledge_chunks_fts.rowid\n"
    "WHERE knowledge_chunks_fts MATCH ?";

// The index rowid is the chunk's id, as writeChunk inserts it, so ranking can name chunks without
// a join.
constexpr std::string_view kRankedIndexOnly =
    "SELECT rowid, bm25(knowledge_chunks_fts) AS rank\n"
    "FROM knowledge_chunks_fts\n"
    "WHERE knowledge_chunks_fts MATCH ?\n"
    "ORDER BY rank ASC, rowid ASC\nLIMIT ?";

// Without a rank to order by, the scan keeps the rows that display order would show first.
constexpr std::string_view kScanFrom = "\nFROM knowledge_chunks k\nWHERE 1";
// The gram index repeats this order in displayPriority and shownBefore. The two must change
// together, or scanIndexed would stop at candidates that are not the first ones shown.
constexpr std::string_view kScanOrder =
    "\nORDER BY CASE k.chunk_kind WHEN 'highlight' THEN 0 WHEN 'note' THEN 1 WHEN 'ai_qa' THEN 2\n"
    "         WHEN 'article_body' THEN 3 ELSE 4 END ASC,\n"
    "         k.source_created_at DESC, k.id DESC\nLIMIT ?";

// Each condition begins with AND, so the statement must already have a WHERE clause; that is why
// kScanFrom ends in WHERE 1. Placeholders are positional, so each value is appended together with
// its condition.
void appendShortTerms(std::string& sql, std::vector<DatabaseValue>& values, const std::vector<std::string>& terms) {
  for (const std::string& term : terms) {
    sql += " AND k.content LIKE ? ESCAPE '\\'";
    values.emplace_back(KnowledgeSearch::likeSubstringPattern(term));
  }
}

// The rows with these ids, in this order.
std::vector<Row> rowsInOrder(Connection& db, const std::vector<std::int64_t>& ids) {
  if (ids.empty()) return {};
  // IN promises no row order, so the map below takes each id to its place in `found` and the last
  // loop restores the order asked for.
  std::vector<Row> found = db.fetchAll(
      std::string(kKnowledgeChunkColumns) + "\nFROM knowledge_chunks k WHERE k.id IN (" + sqlPlaceholders(ids.size()) + ")",
      sqlArguments(ids));
  std::map<std::int64_t, std::size_t> at;
  for (std::size_t i = 0; i < found.size(); ++i) at[found[i].get<std::int64_t>("id")] = i;
  std::vector<Row> rows;
  // An id without a row is left out, and search() notices that by comparing sizes. Rows are moved
  // out, so the ids must be distinct: a repeated one would push a moved-from row.
  for (std::int64_t id : ids)
    if (auto it = at.find(id); it != at.end()) rows.push_back(std::move(found[it->second]));
  return rows;
}

// The scan of short terms over the chunks the gram index names, first ones first: the index may
// name chunks that LIKE then refuses, so a short take is followed by a longer one, up to what one
// statement may bind. Nothing when the index cannot answer.
std::optional<std::vector<Row>> scanIndexed(Connection& db, KnowledgeGramIndex& index,
                                            const std::vector<std::string>& terms, int limit) {
  const auto wanted = static_cast<std::size_t>(limit);
  // A limit of 50 takes 100, 400, 1600 and 6400 ids; the next step, 25600, is over the bound, so
  // the caller gets nothing and scans the whole table. A limit above 8192 ends there at once.
  for (std::size_t take = wanted * 2; take <= 16384; take *= 4) {
    std::optional<std::vector<std::int64_t>> ids = index.candidates(db, terms, take);
    if (!ids) return std::nullopt;
    if (ids->empty()) return std::vector<Row>{};
    std::string sql(kKnowledgeChunkColumns);
    sql += kScanFrom;
    sql += " AND k.id IN (" + sqlPlaceholders(ids->size()) + ")";
    std::vector<DatabaseValue> values(ids->begin(), ids->end());
    appendShortTerms(sql, values, terms);
    sql += kScanOrder;
    values.emplace_back(limit);
    std::vector<Row> rows = db.fetchAll(sql, StatementArguments(std::move(values)));
    // Candidates come in display order, so once `limit` of them pass LIKE, no later one can belong
    // before them. Fewer ids than asked for means the index has named all it has, so even a short
    // result is complete.
    if (rows.size() >= wanted || ids->size() < take) return rows;
  }
  return std::nullopt;
}

// Gives nothing for a column that holds no text, so the caller's fallback also covers nulls and
// numbers.
std::optional<Timestamp> readTime(const Row& row, std::string_view column) {
  const DatabaseValue& value = row.value(column);
  if (const std::string* text = value.text()) return parseTimestamp(*text);
  return std::nullopt;
}

// One chunk and its index row, inside the caller's write transaction; returns the row id.
std::int64_t writeChunk(Connection& db, const KnowledgeChunkStore::UpsertInput& input, const std::string& ingestedAt) {
  const std::string kind(toRaw(input.kind));
  // A known stable key updates its row in place. Neither id nor stable_key is in the update list,
  // so the row id stays and still leads to the index row.
  db.execute(
      "INSERT INTO knowledge_chunks (\n"
      "    article_id, chunk_kind, content, source_url,\n"
      "    highlight_id, message_index, stable_key,\n"
      "    source_created_at, ingested_at\n"
      ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
      "ON CONFLICT(stable_key) DO UPDATE SET\n"
      "    article_id = excluded.article_id,\n"
      "    chunk_kind = excluded.chunk_kind,\n"
      "    content = excluded.content,\n"
      "    source_url = excluded.source_url,\n"
      "    highlight_id = excluded.highlight_id,\n"
      "    message_index = excluded.message_index,\n"
      "    source_created_at = excluded.source_created_at,\n"
      "    ingested_at = excluded.ingested_at",
      {input.articleId, kind, input.content, input.sourceUrl, input.highlightId, input.messageIndex, input.stableKey,
       lsIso(input.sourceCreatedAt), ingestedAt});
  // Looked up by key because SQLite leaves the last inserted rowid alone when a conflict turns the
  // insert into an update; it could then name a different row.
  const std::int64_t rowId =
      db.fetchScalar<std::int64_t>("SELECT id FROM knowledge_chunks WHERE stable_key = ?", {input.stableKey})
          .value_or(db.lastInsertedRowID());
  // The index row is deleted and inserted anew, so a rewritten chunk keeps one index row and its
  // old text no longer matches.
  db.execute("DELETE FROM knowledge_chunks_fts WHERE rowid = ?", {rowId});
  db.execute(
      "INSERT INTO knowledge_chunks_fts(rowid, content, chunk_kind, article_id)\n"
      "VALUES (?, ?, ?, ?)",
      {rowId, input.content, kind, input.articleId});
  return rowId;
}

// Needs the caller's write transaction: the chunks go first and their index rows last, and a
// failure in between must undo both.
void deleteOrphanRows(Connection& db, std::int64_t articleId, const std::set<std::string>& keeping) {
  std::vector<std::int64_t> doomed;
  if (keeping.empty()) {
    // The ids are read before the delete, since afterwards the table can no longer tell which
    // index rows belonged to the article.
    doomed = db.fetchColumn<std::int64_t>("SELECT id FROM knowledge_chunks WHERE article_id = ?", {articleId});
    db.execute("DELETE FROM knowledge_chunks WHERE article_id = ?", {articleId});
  } else {
    const std::string placeholders = sqlPlaceholders(keeping.size());
    // The article's placeholder stands before the key list, so its id must be bound ahead of the
    // keys. Both statements share these arguments and must keep the same condition.
    const StatementArguments arguments =
        sqlArguments(std::vector<std::string>(keeping.begin(), keeping.end()), {articleId});
    doomed = db.fetchColumn<std::int64_t>(
        "SELECT id FROM knowledge_chunks\nWHERE article_id = ? AND stable_key NOT IN (" + placeholders + ")", arguments);
    db.execute("DELETE FROM knowledge_chunks\nWHERE article_id = ? AND stable_key NOT IN (" + placeholders + ")",
               arguments);
  }
  KnowledgeSchema::deleteFTS(db, doomed);
}

}  // namespace

KnowledgeChunk knowledgeChunkFromRow(const Row& row, Timestamp now) {
  // Columns are read by the aliases in kKnowledgeChunkColumns, so a statement whose rows come here
  // has to select that list.
  KnowledgeChunk chunk;
  chunk.id = row.get<std::int64_t>("id");
  chunk.articleId = row.get<std::int64_t>("articleId");
  chunk.kind = fromRawOrDefault<KnowledgeChunkKind>(row.get<std::string>("chunkKind"));
  chunk.content = row.get<std::string>("content");
  chunk.sourceUrl = row.get<std::string>("sourceUrl");
  chunk.highlightId = row.get<std::optional<std::int64_t>>("highlightId");
  chunk.messageIndex = row.get<std::optional<std::int64_t>>("messageIndex");
  chunk.stableKey = row.get<std::string>("stableKey");
  // The fallback is not written back, so a chunk with an unreadable time gets a new one at every
  // read.
  chunk.sourceCreatedAt = readTime(row, "sourceCreatedAt").value_or(now);
  chunk.ingestedAt = readTime(row, "ingestedAt").value_or(now);
  return chunk;
}

// Passes no gram index, so a store made this way answers searches of short terms with the full
// scan.
KnowledgeChunkStore::KnowledgeChunkStore(const DezavIdazirod& database, std::shared_ptr<const Clock> clock)
    : KnowledgeChunkStore(database.dbWriter(), std::move(clock)) {}

KnowledgeChunkStore::KnowledgeChunkStore(std::shared_ptr<DatabaseWriter> dbWriter, std::shared_ptr<const Clock> clock,
                                         std::shared_ptr<KnowledgeGramIndex> gramIndex)
    : dbWriter_(std::move(dbWriter)), clock_(std::move(clock)), gramIndex_(std::move(gramIndex)) {
  KnowledgeSchema::ensureTables(*dbWriter_);
}

KnowledgeChunk KnowledgeChunkStore::upsert(const UpsertInput& input) const {
  const std::string ingestedAt = lsIso(clock_->now());
  const std::int64_t id = dbWriter_->write([&](Connection& db) { return writeChunk(db, input, ingestedAt); });
  std::optional<KnowledgeChunk> stored = get(id);
  if (!stored) throw RadovIruzi::notFound("knowledge chunk " + std::to_string(id));
  return *stored;
}

// All chunks of one call share one ingestion time. Two inputs with the same key write one row: the
// later content wins, and that chunk is returned twice. Without inputs `keeping` is empty and the
// article loses all its chunks.
std::vector<KnowledgeChunk> KnowledgeChunkStore::replaceArticleChunks(std::int64_t articleId,
                                                                      const std::vector<UpsertInput>& inputs) const {
  const Timestamp now = clock_->now();
  const std::string ingestedAt = lsIso(now);
  std::set<std::string> keeping;
  for (const UpsertInput& input : inputs) keeping.insert(input.stableKey);
  return dbWriter_->write([&](Connection& db) {
    std::vector<std::int64_t> ids;
    for (const UpsertInput& input : inputs) ids.push_back(writeChunk(db, input, ingestedAt));
    deleteOrphanRows(db, articleId, keeping);
    std::vector<KnowledgeChunk> chunks;
    for (std::int64_t id : ids)
      if (std::optional<Row> row = db.fetchOne(kGetSql, {id})) chunks.push_back(knowledgeChunkFromRow(*row, now));
    return chunks;
  });
}

std::optional<KnowledgeChunk> KnowledgeChunkStore::get(std::int64_t id) const {
  std::optional<Row> row = dbWriter_->read([&](Connection& db) { return db.fetchOne(kGetSql, {id}); });
  if (!row) return std::nullopt;
  return knowledgeChunkFromRow(*row, clock_->now());
}

std::vector<KnowledgeChunk> KnowledgeChunkStore::list(std::int64_t articleId) const {
  std::vector<Row> rows = dbWriter_->read([&](Connection& db) { return db.fetchAll(kListSql, {articleId}); });
  const Timestamp now = clock_->now();
  std::vector<KnowledgeChunk> chunks;
  chunks.reserve(rows.size());
  for (const Row& row : rows) chunks.push_back(knowledgeChunkFromRow(row, now));
  return chunks;
}

std::vector<KnowledgeChunk> KnowledgeChunkStore::search(std::string_view query, std::optional<std::int64_t> articleId,
                                                        int limit) const {
  // SQLite reads a negative LIMIT as no limit, and scanIndexed casts the value to an unsigned
  // size, so anything below 1 has to end here.
  if (limit < 1) return {};
  const KnowledgeSearch::QueryPlan plan = KnowledgeSearch::plan(query);
  if (plan.empty()) return {};

  std::optional<std::vector<Row>> rows;
  std::map<std::int64_t, double> rankById;
  // A pattern can come with short terms: MATCH then finds and ranks, while LIKE conditions in the
  // same statement filter.
  if (plan.matchPattern) {
    std::string sql(kRankedMatch);
    std::vector<DatabaseValue> values{*plan.matchPattern};
    appendShortTerms(sql, values, plan.shortTerms);
    if (articleId) {
      sql += " AND k.article_id = ?";
      values.emplace_back(*articleId);
    }
    sql += "\nORDER BY rank ASC, k.id ASC\nLIMIT ?";
    values.emplace_back(limit);
    const StatementArguments arguments(std::move(values));
    const bool indexOnly = plan.shortTerms.empty() && !articleId;
    rows = dbWriter_->read([&](Connection& db) {
      // Ranked first, read whole after: sorting every match with its text costs more than the rank.
      const auto ranked = [&](const std::string& statement, const StatementArguments& bound) {
        std::vector<std::int64_t> ids;
        // This can run twice in one search; without the clear, ranks from the first run would
        // remain for ids the second does not return.
        rankById.clear();
        auto step = db.cachedStatement(statement);
        step->setArguments(bound);
        while (step->step()) {
          ids.push_back(step->get<std::int64_t>(0));
          rankById[ids.back()] = step->get<std::optional<double>>(1).value_or(0.0);
        }
        return ids;
      };
      // Without a condition on the chunk row, the index alone ranks (joining every match to its
      // chunk costs several times the ranking); an index row whose chunk is gone sends it back to
      // the join, which leaves such rows out.
      if (indexOnly) {
        const std::vector<std::int64_t> ids =
            ranked(std::string(kRankedIndexOnly), {*plan.matchPattern, limit});
        std::vector<Row> found = rowsInOrder(db, ids);
        // If 20 ids were ranked and one has no chunk, 19 rows come back, the sizes differ and the
        // join below ranks again, so that the stale index row takes no place within the limit.
        if (found.size() == ids.size()) return found;
      }
      return rowsInOrder(db, ranked(sql, arguments));
    });
  } else if (gramIndex_ && !articleId) {
    // An empty optional from here leads to the full scan below, while an empty list is final and
    // means no hits.
    rows = dbWriter_->read([&](Connection& db) { return scanIndexed(db, *gramIndex_, plan.shortTerms, limit); });
  }
  if (!rows) {
    std::string sql(kKnowledgeChunkColumns);
    sql += kScanFrom;
    std::vector<DatabaseValue> values;
    appendShortTerms(sql, values, plan.shortTerms);
    if (articleId) {
      sql += " AND k.article_id = ?";
      values.emplace_back(*articleId);
    }
    sql += kScanOrder;
    values.emplace_back(limit);
    const StatementArguments arguments(std::move(values));
    rows = dbWriter_->read([&](Connection& db) { return db.fetchAll(sql, arguments); });
  }

  const Timestamp now = clock_->now();
  std::vector<KnowledgeChunk> hits;
  hits.reserve(rows->size());
  for (const Row& row : *rows) hits.push_back(knowledgeChunkFromRow(row, now));
  // The dedupe follows the LIMIT, so fewer than `limit` chunks may return even when more rows
  // matched. After a scan rankById is empty, as LIKE gives no rank.
  return KnowledgeSearch::sortForDisplay(KnowledgeSearch::dedupeResults(hits), rankById);
}

std::vector<KnowledgeSearch::TopicGroup> KnowledgeChunkStore::searchGroupedByTopic(
    std::string_view query, std::optional<std::int64_t> articleId, int limit) const {
  std::vector<KnowledgeChunk> hits = search(query, articleId, limit);
  if (hits.empty()) return {};
  // Takes each article once, in the order of its first hit.
  std::vector<std::int64_t> ids;
  for (const KnowledgeChunk& chunk : hits)
    if (std::find(ids.begin(), ids.end(), chunk.articleId) == ids.end()) ids.push_back(chunk.articleId);
  std::vector<Row> rows = dbWriter_->read([&](Connection& db) {
    return db.fetchAll("SELECT id, topic FROM articles WHERE id IN (" + sqlPlaceholders(ids.size()) + ")",
                       sqlArguments(ids));
  });
  // Topics come from a later read than the hits, so an article deleted in between has no entry
  // here; its hits are still passed on for grouping.
  std::map<std::int64_t, std::string> topicByArticleId;
  for (const Row& row : rows) topicByArticleId[row.get<std::int64_t>("id")] = row.get<std::string>("topic");
  return KnowledgeSearch::groupByTopic(hits, topicByArticleId);
}

void KnowledgeChunkStore::deleteOrphans(std::int64_t articleId, const std::set<std::string>& keeping) const {
  // Opens the transaction deleteOrphanRows relies on; replaceArticleChunks calls that helper
  // directly because it is already inside one.
  dbWriter_->write([&](Connection& db) { deleteOrphanRows(db, articleId, keeping); });
}

std::int64_t KnowledgeChunkStore::count(std::int64_t articleId) const {
  return dbWriter_
      ->read([&](Connection& db) {
        return db.fetchScalar<std::int64_t>("SELECT COUNT(*) FROM knowledge_chunks WHERE article_id = ?", {articleId});
      })
      .value_or(0);
}

}  // namespace ls
