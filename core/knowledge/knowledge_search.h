#pragma once

// The pure rules of knowledge search: how the user's text becomes a query of the trigram index,
// which hits are redundant, the order hits are shown in, and their grouping by topic.
//
// Every token goes to FTS5 as a quoted string, never as query syntax, so text such as "GPT-4",
// "C++" or "it's" searches for itself instead of failing. The trigram index cannot find a token
// of fewer than three characters (most Chinese words are two), so such tokens are searched by a
// scan of the chunk texts instead (see QueryPlan).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/knowledge/knowledge_chunk.h"

namespace ls {

struct KnowledgeSearch {
  // The one name of the topic of articles without one.
  static constexpr std::string_view unclassifiedTopic = "未分类";

  struct TopicGroup {
    std::string topic;
    std::vector<KnowledgeChunk> chunks;
    friend bool operator==(const TopicGroup&, const TopicGroup&) = default;
  };

  // How one query is searched: the tokens of three or more characters as one FTS5 pattern, every
  // one of them required, and the shorter tokens as substrings each chunk text must also hold.
  // Both empty for a blank query.
  struct QueryPlan {
    std::optional<std::string> matchPattern;
    std::vector<std::string> shortTerms;
    bool empty() const { return !matchPattern && shortTerms.empty(); }
  };

  // The query trimmed and split at every run of Unicode white space.
  static std::vector<std::string> tokens(std::string_view query);
  // Every token quoted (escapeFTSToken) and joined with " AND "; nothing for a blank query.
  static std::optional<std::string> ftsMatchPattern(std::string_view query);
  static QueryPlan plan(std::string_view query);
  // Characters as the trigram tokenizer counts them (Unicode scalars); fewer than three and the
  // index cannot find the token.
  static constexpr std::size_t minimumIndexedTermLength = 3;

  // Every double quote doubled (no surrounding quotes added).
  static std::string escapeFTSToken(std::string_view token);
  // Every apostrophe doubled.
  static std::string escapeTrigramLiteral(std::string_view text);
  // A LIKE pattern ("%term%", ESCAPE '\') that matches the term as a substring.
  static std::string likeSubstringPattern(std::string_view term);

  // Drops an article's summary chunks when its body chunk is among the hits. Articles come in the
  // order of their first hit, each article's chunks in input order.
  static std::vector<KnowledgeChunk> dedupeResults(const std::vector<KnowledgeChunk>& chunks);
  // Stable: rank ascending (0 when missing), then highlight, note, AI exchange, body, summary,
  // then newer source time first, then larger id first.
  static std::vector<KnowledgeChunk> sortForDisplay(std::vector<KnowledgeChunk> chunks,
                                                    const std::map<std::int64_t, double>& rankById);
  // 0 for highlights up to 4 for summaries.
  static int displayPriority(KnowledgeChunkKind kind);
  // Groups by the article's topic as stored, a blank or missing one as "未分类"; groups ordered by
  // the locale's list order for names (case and width ignored, digit runs by value), exact ties
  // by code point.
  static std::vector<TopicGroup> groupByTopic(const std::vector<KnowledgeChunk>& chunks,
                                              const std::map<std::int64_t, std::string>& topicByArticleId);
  // The comparison groupByTopic orders by: negative, zero or positive.
  static int compareTopicNames(std::string_view a, std::string_view b);
};

}  // namespace ls
