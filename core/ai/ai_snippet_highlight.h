#pragma once

// Saving an AI answer as an excerpt of its article, once.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/records/highlight.h"

namespace ls {

class HighlightStore;

class AiSnippetError : public std::runtime_error {
 public:
  enum class Kind { emptyAnswer };
  explicit AiSnippetError(Kind kind);
  Kind kind() const noexcept { return kind_; }

 private:
  Kind kind_;
};

struct AiSnippetHighlight {
  static constexpr std::string_view notePrefix = "【AI 摘抄】";
  static constexpr std::string_view topic = "AI 回答";

  struct DedupOutcome {
    enum class Kind { created, alreadyExists };
    Kind kind;
    Highlight highlight;

    friend bool operator==(const DedupOutcome&, const DedupOutcome&) = default;
  };

  // A saved AI excerpt: the note begins with "【AI 摘抄】" and the topic is "AI 回答".
  static bool isAiSnippet(const Highlight& highlight);
  // Stores the answer (trimmed, white space collapsed) as an excerpt of the article, with the note
  // "【AI 摘抄】 提问：<question>" (or "【AI 摘抄】" without a question), unless an equal AI excerpt
  // of the article exists. Throws AiSnippetError for an answer that is empty after normalising;
  // the store's errors pass through.
  static DedupOutcome saveDedup(std::int64_t articleId, const std::string& answerText,
                                const std::optional<std::string>& question, const HighlightStore& store);
};

}  // namespace ls
