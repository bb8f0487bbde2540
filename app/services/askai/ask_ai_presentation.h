#pragma once

// The small rules behind the Ask-AI texts and limits: the context badge's explanation, the empty
// state's hint, quick prompts for a selection, line limits of quoted selections, the key of an
// answer saved as an excerpt, the quota texts, and the layout of an answer appended to
// the note.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/askai/ask_ai_route.h"
#include "core/ai/ai_proxy_error.h"
#include "core/ai/answer_markers.h"
#include "core/ai/ask_context.h"

namespace ls {

struct AskAiPrompt {
  std::string label;
  std::string question;
  friend bool operator==(const AskAiPrompt&, const AskAiPrompt&) = default;
};

// The reader's text size and leading, which answers follow.
struct AskAiAnswerTypography {
  double fontSize = 19.0;
  double lineHeightMultiple = 1.88;
  friend bool operator==(const AskAiAnswerTypography&, const AskAiAnswerTypography&) = default;
};

struct AskAiContextBadgePresentation {
  static std::string popoverBody(AskContextBudget::ContextBadgeMode mode);
};

struct AiAnswerNoteFormatter {
  static std::string appendedBody(const std::optional<std::string>& existing, std::string_view question,
                                  std::string_view answer);

 private:
  static std::string entry(std::string_view question, std::string_view answer);
};

struct AskAiEmptyStatePresentation {
  static std::string hint(std::string_view selectedText);
};

struct AskAiSelectedContextPresentation {
  static std::optional<int> lineLimit(std::string_view selectedText);
};

struct AskAiMessageQuotePresentation {
  static std::optional<int> lineLimit(std::string_view selectedText);
};

struct AskAiPromptLibrary {
  static std::vector<AskAiPrompt> prompts(std::string_view selectedText);
};

struct AiSnippetActionPresentation {
  // The answer with every run of white space made one blank, trimmed; equal for answers that
  // differ only in white space.
  static std::string key(std::string_view answer);
};

struct AskAiQuotaOverflowPresentation {
  static std::optional<std::string> remainingItem(const std::optional<AiQuotaStatus>& quota, AskAiRequestRoute route);
  static std::string quotaDetailsNotice(const std::optional<AiQuotaStatus>& quota, AskAiRequestRoute route);
};

}  // namespace ls
