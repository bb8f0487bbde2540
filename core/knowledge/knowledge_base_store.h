#pragma once

// Each article's knowledge-base entry (export state and the archive metadata suggested for it),
// and the paths of its earlier vault exports.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/knowledge_base_entry.h"
#include "core/time/clock.h"

namespace ls {

class DatabaseWriter;
class DezavIdazirod;

class KnowledgeBaseStore {
 public:
  explicit KnowledgeBaseStore(const DezavIdazirod& database, std::shared_ptr<const Clock> clock = SystemClock::shared());
  explicit KnowledgeBaseStore(std::shared_ptr<DatabaseWriter> dbWriter,
                              std::shared_ptr<const Clock> clock = SystemClock::shared());

  // Writes the whole entry with the time of the write as its update time, then reads it back (the
  // given entry when the row is gone). Every operation throws the database's errors; an error of
  // the read-back is thrown although the row is stored.
  KnowledgeBaseEntry upsert(const KnowledgeBaseEntry& entry) const;
  std::optional<KnowledgeBaseEntry> get(std::int64_t articleId) const;
  // Newest first. Status and topic filter exactly in SQL (an empty topic does not filter); the
  // query, trimmed and lower-cased, must occur in the topic, usage, summary, tags or related
  // topics.
  std::vector<KnowledgeBaseEntry> list(std::string_view query, std::optional<KnowledgeBaseExportStatus> status,
                                       std::string_view topic) const;

  // Each reads the entry (the default one when there is none), changes its own fields and writes
  // it whole. A failed read is thrown and writes nothing, so a stored entry is never replaced by
  // the default one.
  KnowledgeBaseEntry markExported(std::int64_t articleId, const std::string& packageId) const;
  KnowledgeBaseEntry markDraft(std::int64_t articleId, const std::string& packageId) const;
  KnowledgeBaseEntry reset(std::int64_t articleId) const;
  KnowledgeBaseEntry updateSuggestions(std::int64_t articleId, const std::string& topic,
                                       const std::vector<std::string>& tags, const std::string& usage,
                                       const std::string& articleSummary,
                                       const std::vector<std::string>& relatedTopics) const;

  // The file of the newest export row of the package / of the article's newest package export.
  std::optional<std::string> latestExportPath(const std::string& packageId) const;
  std::optional<std::string> latestArticleExportPath(std::int64_t articleId) const;

 private:
  template <class Change>
  KnowledgeBaseEntry update(std::int64_t articleId, Change change) const;

  std::shared_ptr<DatabaseWriter> dbWriter_;
  std::shared_ptr<const Clock> clock_;
};

}  // namespace ls
