#pragma once

// Echo: for one article, short excerpts (highlights, notes, AI exchanges) from other articles
// that echo it, found through the knowledge base's search with terms from the article's topic,
// title and body, scored by rank, term weight and overlap, same-topic excerpts first. Reads only.
// Off unless the sanctuary's echo switch is on.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/knowledge/knowledge_chunk_store.h"
#include "core/sanctuary/focus_sanctuary_feature_flags.h"
#include "core/storage/article_store.h"

namespace ls {

struct EchoMatch {
  std::int64_t chunkId = 0;
  // The chunk's whole content.
  std::string excerptText;
  std::int64_t sourceArticleId = 0;
  // Empty when the article has no row.
  std::string sourceArticleTitle;
  Timestamp createdAt{};
  // 1 for the best.
  int relevanceRank = 0;

  std::int64_t id() const { return chunkId; }
  friend bool operator==(const EchoMatch&, const EchoMatch&) = default;
};

struct ScoredChunk {
  KnowledgeChunk chunk;
  double score = 0;
};

class EchoService {
 public:
  static constexpr std::size_t bodyKeywordCount = 4;
  static constexpr std::size_t titleKeywordCount = 3;

  // Checks the knowledge tables and throws their error.
  EchoService(const DezavIdazirod& database, FocusSanctuaryFeatureFlags flags,
              std::shared_ptr<const Clock> clock = SystemClock::shared());

  // At most `limit`, best first; empty without a statement while echo is off or for a limit
  // below 1. Throws the database's errors.
  std::vector<EchoMatch> echoMatches(std::int64_t articleId, int limit) const;

 private:
  std::vector<KnowledgeChunk> fetchTopicAffinityExcerpts(std::int64_t articleId, const std::string& topic,
                                                         int limit) const;
  std::map<std::int64_t, std::string> fetchArticleTexts(const std::set<std::int64_t>& ids, bool titles) const;

  std::shared_ptr<DatabaseWriter> dbWriter_;
  KnowledgeChunkStore chunks_;
  ArticleStore articles_;
  FocusSanctuaryFeatureFlags flags_;
  std::shared_ptr<const Clock> clock_;
};

}  // namespace ls
