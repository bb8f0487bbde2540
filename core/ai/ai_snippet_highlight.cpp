/*
 * Turns an AI answer into a highlight and keeps one copy per article. Saving normalises the
 * answer, looks through the article's highlights for an equal AI excerpt, and creates a new one
 * only if none matches.
 */
#include "core/ai/ai_snippet_highlight.h"

#include "core/storage/highlight_store.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls {
namespace {

// Trimmed, then every run of white space one blank (line breaks included).
std::string normalized(std::string_view answer) {
  static const Regex whitespace(R"(\s+)");
  return whitespace.replaceAll(text::trimWhitespace(answer), " ");
}

}  // namespace

AiSnippetError::AiSnippetError(Kind kind) : std::runtime_error("AI 回答为空，无法保存为摘抄"), kind_(kind) {}

bool AiSnippetHighlight::isAiSnippet(const Highlight& highlight) {
  return highlight.note.starts_with(notePrefix) && highlight.topic == topic;
}

AiSnippetHighlight::DedupOutcome AiSnippetHighlight::saveDedup(std::int64_t articleId, const std::string& answerText,
                                                               const std::optional<std::string>& question,
                                                               const HighlightStore& store) {
  const std::string answer = normalized(answerText);
  if (answer.empty()) throw AiSnippetError(AiSnippetError::Kind::emptyAnswer);
  for (const Highlight& existing : store.list(articleId)) {
    // The stored excerpt is normalised as well, so a difference in white space alone still counts
    // as a duplicate. A highlight with the same text but another note prefix or topic does not.
    if (isAiSnippet(existing) && normalized(existing.excerpt) == answer) {
      return {DedupOutcome::Kind::alreadyExists, existing};
    }
  }
  HighlightStore::Input input;
  input.articleId = articleId;
  input.excerpt = answer;
  // A question of nothing but white space is treated like no question, leaving the bare prefix.
  const std::string asked = question ? text::trimWhitespace(*question) : std::string();
  input.note = asked.empty() ? std::string(notePrefix) : std::string(notePrefix) + " 提问：" + asked;
  input.topic = std::string(topic);
  input.usage = "待补";
  return {DedupOutcome::Kind::created, store.create(input)};
}

}  // namespace ls
