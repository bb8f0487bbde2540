/*
 * Finds saved excerpts from other articles that relate to a given one. Candidates come from a text
 * search for each weighted term and from a query for recent excerpts under the same topic; their
 * scores are summed per chunk. Topic agreement then shifts the scores, the list is sorted,
 * filtered and cut to the limit, and titles are looked up for the survivors. Database reads go
 * through the shared writer object, and every step after the candidate collection works in memory.
 */
#include "core/knowledge/echo_service.h"

#include <algorithm>
#include <unordered_map>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/knowledge/echo_query.h"
#include "core/knowledge/knowledge_chunk_row.h"
#include "core/knowledge/sql_placeholders.h"
#include "core/storage/dezav_idazirod.h"
#include "core/text/text.h"

namespace ls {
namespace {

using Kind = KnowledgeChunkKind;

bool isExcerptKind(Kind kind) { return kind == Kind::highlight || kind == Kind::note || kind == Kind::aiQA; }

constexpr double kTopicExcerptBonus = 4;
constexpr double kSameTopicBonus = 5;
// Together with the minimum below, this means an excerpt from another topic needs at least 10
// points before the penalty to be shown: 10 - 6 = 4.
constexpr double kOtherTopicPenalty = -6;
constexpr double kOtherTopicMinimum = 4;

}  // namespace

EchoService::EchoService(const DezavIdazirod& database, FocusSanctuaryFeatureFlags flags,
                         std::shared_ptr<const Clock> clock)
    : dbWriter_(database.dbWriter()),
      chunks_(dbWriter_, clock),
      articles_(database, clock),
      flags_(flags),
      clock_(std::move(clock)) {}

// Gives an empty list when the feature is off, the limit is not positive, the article is missing,
// or nothing matches.
std::vector<EchoMatch> EchoService::echoMatches(std::int64_t articleId, int limit) const {
  if (!flags_.echoEnabled || limit <= 0) return {};
  const std::optional<Article> article = articles_.get(articleId);
  if (!article) return {};
  const std::vector<EchoQuery::WeightedTerm> terms =
      EchoQuery::weightedTerms(*article, bodyKeywordCount, titleKeywordCount);
  const std::string topic = text::trimWhitespace(article->topic);
  if (terms.empty() && topic.empty()) return {};
  // Fetches four times the wanted number per query, because later steps drop hits from the same
  // article, of other kinds or of other topics.
  const int candidateLimit = 4 * limit;

  std::vector<ScoredChunk> candidates;
  std::unordered_map<std::int64_t, std::size_t> indexById;
  // Adds to a chunk's running total, creating it at 0 when first seen, so an excerpt found by
  // several terms rises. The map stores positions and not pointers, since a growing vector moves
  // its elements.
  const auto addScore = [&](const KnowledgeChunk& chunk, double score) {
    auto [it, inserted] = indexById.try_emplace(chunk.id, candidates.size());
    if (inserted) candidates.push_back({chunk, 0});
    candidates[it->second].score += score;
  };
  for (const EchoQuery::WeightedTerm& term : terms) {
    const std::vector<KnowledgeChunk> hits = chunks_.search(term.term, std::nullopt, candidateLimit);
    for (std::size_t i = 0; i < hits.size(); ++i) {
      const KnowledgeChunk& hit = hits[i];
      if (hit.articleId == articleId || !isExcerptKind(hit.kind)) continue;
      // The rank part shrinks with position: 1 for the first hit, 0.5 for the second. A first hit
      // for the topic term (weight 3) with an overlap of 2 adds 3 + 1 + 2 = 6. Skipped hits still
      // take up a rank.
      addScore(hit, term.weight + 1.0 / static_cast<double>(i + 1) + EchoQuery::overlapScore(hit.content, terms));
    }
  }
  // An excerpt the search already found gets this on top of its search score; others enter the
  // list here.
  for (const KnowledgeChunk& chunk : fetchTopicAffinityExcerpts(articleId, topic, candidateLimit))
    addScore(chunk, kTopicExcerptBonus + EchoQuery::overlapScore(chunk.content, terms));
  if (candidates.empty()) return {};

  std::set<std::int64_t> sourceIds;
  for (const ScoredChunk& candidate : candidates) sourceIds.insert(candidate.chunk.articleId);
  const std::map<std::int64_t, std::string> topics = fetchArticleTexts(sourceIds, false);
  const auto topicOf = [&topics](std::int64_t id) {
    auto it = topics.find(id);
    return it == topics.end() ? std::string() : it->second;
  };
  // Source articles with no topic, or with no row found, keep their score: only a known, different
  // topic is penalised.
  if (!topic.empty()) {
    for (ScoredChunk& candidate : candidates) {
      const std::string source = topicOf(candidate.chunk.articleId);
      if (source == topic) {
        candidate.score += kSameTopicBonus;
      } else if (!source.empty()) {
        candidate.score += kOtherTopicPenalty;
      }
    }
  }
  // Higher scores come first, then newer sources, then larger ids. Each chunk id occurs once in
  // the list, so the order is fully determined.
  std::stable_sort(candidates.begin(), candidates.end(), [](const ScoredChunk& a, const ScoredChunk& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.chunk.sourceCreatedAt != b.chunk.sourceCreatedAt) return a.chunk.sourceCreatedAt > b.chunk.sourceCreatedAt;
    return a.chunk.id > b.chunk.id;
  });

  // Without a topic all candidates stay. With one, excerpts of the same topic push out the others
  // entirely, whatever their scores; other topics are considered only when there is no such
  // excerpt, and then need the minimum score.
  std::vector<ScoredChunk> chosen;
  if (topic.empty()) {
    chosen = candidates;
  } else {
    for (const ScoredChunk& candidate : candidates)
      if (topicOf(candidate.chunk.articleId) == topic) chosen.push_back(candidate);
    if (chosen.empty()) {
      for (const ScoredChunk& candidate : candidates)
        if (candidate.score >= kOtherTopicMinimum) chosen.push_back(candidate);
    }
  }
  if (chosen.empty()) return {};
  // Cut only after filtering, so rejected candidates do not take places.
  if (chosen.size() > static_cast<std::size_t>(limit)) chosen.resize(static_cast<std::size_t>(limit));

  std::set<std::int64_t> chosenIds;
  for (const ScoredChunk& candidate : chosen) chosenIds.insert(candidate.chunk.articleId);
  const std::map<std::int64_t, std::string> titles = fetchArticleTexts(chosenIds, true);
  std::vector<EchoMatch> matches;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    const KnowledgeChunk& chunk = chosen[i].chunk;
    auto title = titles.find(chunk.articleId);
    // A missing article row gives an empty title and does not drop the match. Ranks count from 1
    // in sorted order.
    matches.push_back({chunk.id, chunk.content, chunk.articleId, title == titles.end() ? std::string() : title->second,
                       chunk.sourceCreatedAt, static_cast<int>(i + 1)});
  }
  return matches;
}

// Reads the newest excerpts of other articles with the same topic; a blank topic or a limit that
// is not positive gives an empty list without a query.
std::vector<KnowledgeChunk> EchoService::fetchTopicAffinityExcerpts(std::int64_t articleId, const std::string& topic,
                                                                    int limit) const {
  const std::string trimmed = text::trimWhitespace(topic);
  if (trimmed.empty() || limit <= 0) return {};
  const std::string sql = std::string(kKnowledgeChunkColumns) +
                          "\nFROM knowledge_chunks k\n"
                          "JOIN articles a ON a.id = k.article_id\n"
                          "WHERE a.topic = ? AND k.article_id != ?\n"
                          "AND k.chunk_kind IN (?, ?, ?)\n"
                          "ORDER BY k.source_created_at DESC, k.id DESC\n"
                          "LIMIT ?";
  // The values must follow the order of the question marks: topic, article, three kinds, limit.
  const StatementArguments arguments(std::vector<DatabaseValue>{
      trimmed, articleId, toRaw(Kind::highlight), toRaw(Kind::note), toRaw(Kind::aiQA), limit});
  std::vector<Row> rows = dbWriter_->read([&](Connection& db) { return db.fetchAll(sql, arguments); });
  // Taken once, so all rows are converted with the same current time.
  const Timestamp now = clock_->now();
  std::vector<KnowledgeChunk> chunks;
  for (const Row& row : rows) chunks.push_back(knowledgeChunkFromRow(row, now));
  return chunks;
}

// Maps article ids to titles or topics, as the flag says. Ids without a row are absent from the
// map, which is why callers use find. An empty set returns before any SQL is built.
std::map<std::int64_t, std::string> EchoService::fetchArticleTexts(const std::set<std::int64_t>& ids,
                                                                   bool titles) const {
  std::map<std::int64_t, std::string> out;
  if (ids.empty()) return out;
  const std::vector<std::int64_t> list(ids.begin(), ids.end());
  const std::string sql = std::string(titles ? "SELECT id, title FROM articles WHERE id IN ("
                                             : "SELECT id, topic FROM articles WHERE id IN (") +
                          sqlPlaceholders(list.size()) + ")";
  std::vector<Row> rows = dbWriter_->read([&](Connection& db) { return db.fetchAll(sql, sqlArguments(list)); });
  // The column read here has to match the one selected above, so both depend on the same flag.
  for (const Row& row : rows) out[row.get<std::int64_t>("id")] = row.get<std::string>(titles ? "title" : "topic");
  return out;
}

}  // namespace ls
