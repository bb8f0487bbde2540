#pragma once

// The conversation as the Ask-AI view shows it: the questions as turns of the rail, an answer
// split from the follow-up questions the model appends, the question an answer replies to, the
// rail's relative jumps, the answer's text sizes and the prompts offered before the first
// question. Pure; the view model calls them on every change.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/askai/ask_ai_presentation.h"
#include "app/ui/markdown_renderer.h"
#include "core/records/ai_conversation.h"

namespace ls {

struct AskAiTurnJump {
  int id = 0;       // index of the question in the conversation's messages
  int ordinal = 1;  // 1-based among the questions
  std::string title;

  static constexpr std::size_t titleLimit = 18;

  // One turn per user message, in message order; a blank question is "问题 <ordinal>", a long one
  // its first 18 characters and "…".
  static std::vector<AskAiTurnJump> turns(const std::vector<AiConversationMessage>& messages);
  // The turn delta steps away from the current one (the last turn when none is current or the
  // current one is gone), clamped to the first and last turn; none without turns.
  static std::optional<int> relativeTarget(const std::vector<AskAiTurnJump>& turns, std::optional<int> current,
                                           int delta);

  friend bool operator==(const AskAiTurnJump&, const AskAiTurnJump&) = default;
};

struct AskAiTranscript {
  // The nearest question before the index, trimmed; none when it is blank or there is none.
  static std::optional<std::string> precedingUserQuestion(int index, const std::vector<AiConversationMessage>& messages);
};

// A stored answer's Markdown sizes: one point under the reader's size (at least 15), the reader's
// leading.
struct AskAiAnswerMarkdownTypography {
  static MarkdownTypography forAnswer(const AskAiAnswerTypography& typography);
};

struct AskAiStreamingTypography {
  // The streaming text's extra space between lines: the reader's leading at its full size.
  static double lineSpacing(const AskAiAnswerTypography& typography);
};

struct AskAiPromptIcon {
  static std::string icon(std::string_view label);
  static constexpr std::string_view generic = "sparkles";
};

struct AskAiArticlePrompts {
  // The quick start when there is no selection.
  static const std::vector<AskAiPrompt>& prompts();
  // Those for a selection when it is not blank, else the article's.
  static std::vector<AskAiPrompt> quickStart(std::string_view selectedText);
  static std::string heading(std::string_view selectedText);
};

}  // namespace ls
