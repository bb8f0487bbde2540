#pragma once

// The one gateway to the knowledge tables: chunks written by stable key with their index row in
// the same transaction, read back by id or article, searched with bm25 ranking (or, for tokens
// too short for the trigram index, by a scan, which a gram index may narrow), grouped by topic,
// and pruned per article.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/knowledge/knowledge_chunk.h"
#include "core/knowledge/knowledge_search.h"
#include "core/time/clock.h"

namespace ls {

class DatabaseWriter;
class DezavIdazirod;
class KnowledgeGramIndex;

class KnowledgeChunkStore {
 public:
  struct UpsertInput {
    std::int64_t articleId = 0;
    KnowledgeChunkKind kind = KnowledgeChunkKind::articleSummary;
    std::string content;
    std::string sourceUrl;
    std::optional<std::int64_t> highlightId;
    std::optional<std::int64_t> messageIndex;
    std::string stableKey;
    Timestamp sourceCreatedAt{};
    friend bool operator==(const UpsertInput&, const UpsertInput&) = default;
  };

  // Makes sure the tables exist (KnowledgeSchema::ensureTables) and throws its error. The clock
  // stamps ingestion times and stands in for unreadable stored times.
  explicit KnowledgeChunkStore(const DezavIdazirod& database,
                               std::shared_ptr<const Clock> clock = SystemClock::shared());
  // With a gram index, a search of short terms only over all articles asks it which chunks to
  // check instead of reading every chunk; the results are the same.
  explicit KnowledgeChunkStore(std::shared_ptr<DatabaseWriter> dbWriter,
                               std::shared_ptr<const Clock> clock = SystemClock::shared(),
                               std::shared_ptr<KnowledgeGramIndex> gramIndex = nullptr);

  // Writes the chunk (an existing key keeps its row id) and its index row in one transaction,
  // then reads it back. Throws the database's errors, and RadovIruzi::notFound when another
  // writer removed the row (its article went) between the write and the read-back.
  KnowledgeChunk upsert(const UpsertInput& input) const;
  // An article's whole set of chunks in one write transaction: every input upserted as upsert()
  // does, then the article's other chunks deleted (deleteOrphans with the inputs' keys). Returns
  // the written chunks in input order, read back inside the transaction.
  std::vector<KnowledgeChunk> replaceArticleChunks(std::int64_t articleId, const std::vector<UpsertInput>& inputs) const;
  std::optional<KnowledgeChunk> get(std::int64_t id) const;
  // Oldest source item first, ties by id.
  std::vector<KnowledgeChunk> list(std::int64_t articleId) const;
  // At most `limit` rows (before the summary dedupe) in display order; empty without a statement
  // for a blank query or a limit below 1.
  std::vector<KnowledgeChunk> search(std::string_view query, std::optional<std::int64_t> articleId,
                                     int limit) const;
  std::vector<KnowledgeSearch::TopicGroup> searchGroupedByTopic(std::string_view query,
                                                                std::optional<std::int64_t> articleId,
                                                                int limit) const;
  // Deletes the article's chunks whose key is not kept, with their index rows, in one transaction;
  // an empty set deletes all of them.
  void deleteOrphans(std::int64_t articleId, const std::set<std::string>& keeping) const;
  std::int64_t count(std::int64_t articleId) const;

  const std::shared_ptr<DatabaseWriter>& dbWriter() const { return dbWriter_; }

 private:
  std::shared_ptr<DatabaseWriter> dbWriter_;
  std::shared_ptr<const Clock> clock_;
  std::shared_ptr<KnowledgeGramIndex> gramIndex_;
};

}  // namespace ls
