/*
 * Turns query text into FTS5 patterns and substring terms, then filters, orders and groups the
 * hits. Both query builders start from tokens and share the quoting helpers. The result steps are
 * separate calls whose order matters: dedupeResults gathers chunks by article and so undoes a
 * ranking, while groupByTopic keeps input order inside each group, so sortForDisplay belongs
 * between them. The only state kept between calls is a regex and a collator, each built on first
 * use.
 */
#include "core/knowledge/knowledge_search.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls {
namespace {

const Regex& whitespaceRun() {
  static const Regex regex("\\s+");
  return regex;
}

std::string quoted(std::string_view token) { return "\"" + KnowledgeSearch::escapeFTSToken(token) + "\""; }

std::string joinQuoted(const std::vector<std::string>& tokens) {
  std::string out;
  for (const std::string& token : tokens) {
    // A quoted token holds at least its two quotes, so out is empty only before the first one.
    if (!out.empty()) out += " AND ";
    out += quoted(token);
  }
  return out;
}

// Working byte by byte is sound in UTF-8 for an ASCII target, since every byte of a multi-byte
// character is 0x80 or above.
std::string replaceEvery(std::string_view text, char target, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == target) {
      out += replacement;
    } else {
      out += c;
    }
  }
  return out;
}

// Case and width differences are tertiary in ICU, so secondary strength ignores both; numeric
// collation compares digit runs by value. Built once; comparing on a const collator is
// thread-safe.
const icu::Collator* topicCollator() {
  // The default locale is read on the first call only; a later change of it has no effect. If the
  // root locale fails too, the null is kept and compareTopicNames falls back to byte order.
  static const std::unique_ptr<icu::Collator> collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !made) {
      // ICU calls return at once when handed a failed status, so it must be cleared before the
      // second try.
      status = U_ZERO_ERROR;
      made.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
      if (U_FAILURE(status)) made.reset();
    }
    if (made) {
      made->setStrength(icu::Collator::SECONDARY);
      status = U_ZERO_ERROR;
      made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    }
    return made;
  }();
  return collator.get();
}

}  // namespace

std::vector<std::string> KnowledgeSearch::tokens(std::string_view query) {
  const std::string trimmed = text::trimWhitespace(query);
  std::vector<std::string> out;
  if (trimmed.empty()) return out;
  for (std::string& piece : whitespaceRun().split(trimmed))
    if (!piece.empty()) out.push_back(std::move(piece));
  if (out.empty()) out.push_back(trimmed);
  return out;
}

// Unlike plan, this keeps tokens below minimumIndexedTermLength in the pattern.
std::optional<std::string> KnowledgeSearch::ftsMatchPattern(std::string_view query) {
  const std::vector<std::string> all = tokens(query);
  if (all.empty()) return std::nullopt;
  return joinQuoted(all);
}

KnowledgeSearch::QueryPlan KnowledgeSearch::plan(std::string_view query) {
  QueryPlan plan;
  std::vector<std::string> indexed;
  for (std::string& token : tokens(query)) {
    // Counted in scalars, not bytes: "学习" is six bytes but two scalars, so "学习 model" gives the
    // pattern "model" in quotes and the short term 学习.
    if (text::scalarCount(token) >= minimumIndexedTermLength) {
      indexed.push_back(std::move(token));
    } else {
      plan.shortTerms.push_back(std::move(token));
    }
  }
  if (!indexed.empty()) plan.matchPattern = joinQuoted(indexed);
  return plan;
}

std::string KnowledgeSearch::escapeFTSToken(std::string_view token) { return replaceEvery(token, '"', "\"\""); }

std::string KnowledgeSearch::escapeTrigramLiteral(std::string_view text) { return replaceEvery(text, '\'', "''"); }

std::string KnowledgeSearch::likeSubstringPattern(std::string_view term) {
  std::string out = "%";
  for (char c : term) {
    // The backslash is escaped as well, or one in the term would swallow the character after it.
    // 50%_a becomes %50\%\_a%; an empty term becomes %%, which matches any text.
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  out += '%';
  return out;
}

std::vector<KnowledgeChunk> KnowledgeSearch::dedupeResults(const std::vector<KnowledgeChunk>& chunks) {
  // Collected in a pass of its own because a summary may come before its article's body.
  std::unordered_set<std::int64_t> articlesWithBody;
  for (const KnowledgeChunk& chunk : chunks)
    if (chunk.kind == KnowledgeChunkKind::articleBody) articlesWithBody.insert(chunk.articleId);

  std::vector<std::int64_t> articleOrder;
  // Points into the caller's vector, which outlives the map; the map has no order of its own,
  // hence articleOrder.
  std::unordered_map<std::int64_t, std::vector<const KnowledgeChunk*>> byArticle;
  for (const KnowledgeChunk& chunk : chunks) {
    auto [it, inserted] = byArticle.try_emplace(chunk.articleId);
    if (inserted) articleOrder.push_back(chunk.articleId);
    it->second.push_back(&chunk);
  }
  std::vector<KnowledgeChunk> kept;
  kept.reserve(chunks.size());
  for (std::int64_t articleId : articleOrder) {
    const bool hasBody = articlesWithBody.count(articleId) > 0;
    for (const KnowledgeChunk* chunk : byArticle[articleId])
      if (!(hasBody && chunk->kind == KnowledgeChunkKind::articleSummary)) kept.push_back(*chunk);
  }
  return kept;
}

int KnowledgeSearch::displayPriority(KnowledgeChunkKind kind) {
  switch (kind) {
    case KnowledgeChunkKind::highlight: return 0;
    case KnowledgeChunkKind::note: return 1;
    case KnowledgeChunkKind::aiQA: return 2;
    case KnowledgeChunkKind::articleBody: return 3;
    case KnowledgeChunkKind::articleSummary: return 4;
  }
  return 4;
}

std::vector<KnowledgeChunk> KnowledgeSearch::sortForDisplay(std::vector<KnowledgeChunk> chunks,
                                                            const std::map<std::int64_t, double>& rankById) {
  // Hits without a rank count as 0, so they follow negative ranks and precede positive ones. Ranks
  // must not be NaN, which would break the ordering the sort relies on.
  const auto rankOf = [&rankById](const KnowledgeChunk& chunk) {
    auto it = rankById.find(chunk.id);
    return it == rankById.end() ? 0.0 : it->second;
  };
  std::stable_sort(chunks.begin(), chunks.end(), [&](const KnowledgeChunk& a, const KnowledgeChunk& b) {
    const double rankA = rankOf(a), rankB = rankOf(b);
    if (rankA != rankB) return rankA < rankB;
    const int priorityA = displayPriority(a.kind), priorityB = displayPriority(b.kind);
    if (priorityA != priorityB) return priorityA < priorityB;
    if (a.sourceCreatedAt != b.sourceCreatedAt) return a.sourceCreatedAt > b.sourceCreatedAt;
    return a.id > b.id;
  });
  return chunks;
}

int KnowledgeSearch::compareTopicNames(std::string_view a, std::string_view b) {
  if (const icu::Collator* collator = topicCollator()) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                              icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    // Equal is not final here: "AI" and "ai" collate as equal and go on to the byte comparison.
    if (U_SUCCESS(status) && result != UCOL_EQUAL) return result == UCOL_LESS ? -1 : 1;
  }
  // Byte order of UTF-8 is code point order, so "AI" comes before "ai". Zero means identical
  // bytes, which gives distinct topics one fixed order even under the unstable sort in
  // groupByTopic.
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::vector<KnowledgeSearch::TopicGroup> KnowledgeSearch::groupByTopic(
    const std::vector<KnowledgeChunk>& chunks, const std::map<std::int64_t, std::string>& topicByArticleId) {
  std::vector<TopicGroup> groups;
  std::unordered_map<std::string, std::size_t> indexByTopic;
  for (const KnowledgeChunk& chunk : chunks) {
    auto found = topicByArticleId.find(chunk.articleId);
    std::string topic = found == topicByArticleId.end() ? std::string() : found->second;
    // Blank topics join any group stored under the placeholder name. Other names are not trimmed,
    // so " AI" and "AI" stay apart.
    if (text::isBlank(topic)) topic = std::string(unclassifiedTopic);
    // The size before the push is the index the new group will get. Indexes survive the growth of
    // groups, where pointers would not.
    auto [it, inserted] = indexByTopic.try_emplace(topic, groups.size());
    if (inserted) groups.push_back(TopicGroup{topic, {}});
    groups[it->second].chunks.push_back(chunk);
  }
  // Must follow the loop, since sorting makes the positions in indexByTopic stale.
  std::sort(groups.begin(), groups.end(),
            [](const TopicGroup& a, const TopicGroup& b) { return compareTopicNames(a.topic, b.topic) < 0; });
  return groups;
}

}  // namespace ls
