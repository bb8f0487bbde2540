/*
 * Derives what the conversation view shows from plain values: the turns and their neighbours, the
 * question behind an answer, text sizes, and the prompts with their icons and heading. The
 * functions are static and keep no state beyond two constant tables built on first use. A turn's
 * id is its message index, so the turns have to be built again when the message list changes,
 * before relativeTarget is asked for a neighbour.
 */
#include "app/ai/ask_ai_transcript.h"

#include <algorithm>
#include <map>

#include "core/text/text.h"

namespace ls {

std::vector<AskAiTurnJump> AskAiTurnJump::turns(const std::vector<AiConversationMessage>& messages) {
  std::vector<AskAiTurnJump> out;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (messages[i].role != AiConversationMessage::Role::user) continue;
    // For question, answer, question the ids are 0 and 2, the ordinals 1 and 2.
    const int ordinal = static_cast<int>(out.size()) + 1;
    const auto trimmed = text::trimWhitespace(messages[i].content);
    std::string title;
    if (trimmed.empty())
      title = "问题 " + std::to_string(ordinal);
    else if (text::graphemeCount(trimmed) > titleLimit)
      title = text::graphemePrefix(trimmed, titleLimit) + "…";
    else
      title = trimmed;
    out.push_back({static_cast<int>(i), ordinal, std::move(title)});
  }
  return out;
}

std::optional<int> AskAiTurnJump::relativeTarget(const std::vector<AskAiTurnJump>& turns, std::optional<int> current,
                                                 int delta) {
  if (turns.empty()) return std::nullopt;
  const int currentId = current.value_or(turns.back().id);
  const auto it = std::find_if(turns.begin(), turns.end(), [&](const AskAiTurnJump& t) { return t.id == currentId; });
  // A current id that is gone gives the last turn itself; delta is not applied to it.
  if (it == turns.end()) return turns.back().id;
  const auto last = static_cast<long>(turns.size()) - 1;
  // With ids 0, 2, 4 and current 4, delta -1 gives position 1 and so id 2, while +1 is clamped and
  // stays on 4.
  const long position = std::clamp(static_cast<long>(it - turns.begin()) + delta, 0L, last);
  return turns[static_cast<std::size_t>(position)].id;
}

std::optional<std::string> AskAiTranscript::precedingUserQuestion(int index,
                                                                  const std::vector<AiConversationMessage>& messages) {
  for (int i = std::min(index, static_cast<int>(messages.size())) - 1; i >= 0; --i) {
    const auto& message = messages[static_cast<std::size_t>(i)];
    if (message.role != AiConversationMessage::Role::user) continue;
    auto trimmed = text::trimWhitespace(message.content);
    // A blank nearest question ends the search, so the answer is not paired with an older
    // question.
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
  }
  return std::nullopt;
}

MarkdownTypography AskAiAnswerMarkdownTypography::forAnswer(const AskAiAnswerTypography& typography) {
  // Size 18 with multiple 1.6 gives a body of 17 and a spacing of 0.45 * 17 = 7.65; sizes up to 16
  // all give 15.
  const double bodySize = std::max(typography.fontSize - 1, 15.0);
  return {bodySize, std::max((typography.lineHeightMultiple - 1.15) * bodySize, 4.0), 18, 22, 10, 10};
}

double AskAiStreamingTypography::lineSpacing(const AskAiAnswerTypography& typography) {
  return std::max(0.0, typography.fontSize * (typography.lineHeightMultiple - 1.15));
}

std::string AskAiPromptIcon::icon(std::string_view label) {
  static const std::map<std::string, std::string, std::less<>> table = {
      {"总结", "text.alignleft"},
      {"提炼观点", "arrow.triangle.branch"},
      {"找风险", "exclamationmark.triangle"},
      {"解释", "text.magnifyingglass"},
      {"说人话", "bubble.left.and.bubble.right"},
      {"未言前提", "questionmark.bubble"},
      {"反方证据", "exclamationmark.bubble"},
      {"补背景", "books.vertical"},
  };
  // The table's std::less<> lets a string_view be looked up without building a string. Labels have
  // to match byte for byte, else the generic icon is used.
  const auto it = table.find(label);
  return it == table.end() ? std::string(generic) : it->second;
}

const std::vector<AskAiPrompt>& AskAiArticlePrompts::prompts() {
  static const std::vector<AskAiPrompt> list = {
      {"未言前提", "这篇文章没说出口的前提是什么？"},
      {"反方证据", "有哪些反方证据作者没提？"},
      {"补背景", "理解本文我还需要补什么背景？"},
      {"总结", "请用 5 个要点总结这篇文章的核心内容。"},
  };
  return list;
}

std::vector<AskAiPrompt> AskAiArticlePrompts::quickStart(std::string_view selectedText) {
  return text::isBlank(selectedText) ? prompts() : AskAiPromptLibrary::prompts(selectedText);
}

// Uses the same blank test as quickStart, so heading and prompts switch together.
std::string AskAiArticlePrompts::heading(std::string_view selectedText) {
  return text::isBlank(selectedText) ? "试试这样问" : "针对选中文本";
}

}  // namespace ls
