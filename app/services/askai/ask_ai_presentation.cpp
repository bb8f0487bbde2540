/*
 * Builds the wording, line limits and note Markdown for Ask-AI from static functions that keep no
 * state. Selections, questions and notes made of white space alone count as absent. For a note,
 * appendedBody decides whether the section heading is needed and leaves the question and answer
 * pair to entry.
 */
#include "app/services/askai/ask_ai_presentation.h"

#include "core/text/text.h"

namespace ls {

std::string AskAiContextBadgePresentation::popoverBody(AskContextBudget::ContextBadgeMode mode) {
  switch (mode) {
    case AskContextBudget::ContextBadgeMode::focusBlock:
      return "正在针对你选中的那一段提问。AI 只看这段和它前后各一块，定位精准，不重放全文。";
    case AskContextBudget::ContextBadgeMode::truncatedArticle: {
      const auto n = std::to_string(AskContextBudget::articleTextLimit);
      // The number comes from the budget's own constant, so the text follows when the limit
      // changes.
      return "这篇超过约 " + n + " 字。为控制延迟与费用，AI 先读正文前 " + n + " 字；更长正文会截断并提示你。";
    }
    case AskContextBudget::ContextBadgeMode::fullArticle:
      break;
  }
  return "AI 会读这篇文章的完整正文来回答你。";
}

// A blank question yields the trimmed answer alone, without the bold question line.
std::string AiAnswerNoteFormatter::entry(std::string_view question, std::string_view answer) {
  const auto q = text::trimWhitespace(question);
  const auto a = text::trimWhitespace(answer);
  if (q.empty()) return a;
  return "**问：** " + q + "\n\n" + a;
}

// Keeps one heading for many answers. With no note, question "A" and answer "B" give the heading,
// "**问：** A" and "B", parted by empty lines; a second call finds the heading and adds only its
// pair. New pairs go at the very end of the note, wherever the heading stands.
std::string AiAnswerNoteFormatter::appendedBody(const std::optional<std::string>& existing, std::string_view question,
                                                std::string_view answer) {
  constexpr std::string_view heading = "## AI 问答";
  const auto body = text::trimWhitespace(existing.value_or(std::string()));
  if (body.empty()) return std::string(heading) + "\n\n" + entry(question, answer);
  if (body.find(heading) != std::string::npos) return body + "\n\n" + entry(question, answer);
  return body + "\n\n" + std::string(heading) + "\n\n" + entry(question, answer);
}

std::string AskAiEmptyStatePresentation::hint(std::string_view selectedText) {
  return text::isBlank(selectedText) ? "针对当前文章提问。" : "针对选中文字提问。";
}

// No value means that no limit applies, as there is no selection to shorten.
std::optional<int> AskAiSelectedContextPresentation::lineLimit(std::string_view selectedText) {
  if (text::isBlank(selectedText)) return std::nullopt;
  return 3;
}

std::optional<int> AskAiMessageQuotePresentation::lineLimit(std::string_view selectedText) {
  if (text::isBlank(selectedText)) return std::nullopt;
  return 2;
}

// The selection is not consulted: the same three prompts come back for any text.
std::vector<AskAiPrompt> AskAiPromptLibrary::prompts(std::string_view) {
  return {
      {"解释", "请结合文章语境解释这段文字，讲清楚关键概念。"},
      {"总结", "请用 3 个要点总结这段文字。"},
      {"说人话", "请用更通俗、直白的话重述这段内容。"},
  };
}

std::string AiSnippetActionPresentation::key(std::string_view answer) {
  // collapsed() makes every run of white space one blank and trims, which is the key.
  return text::collapsed(answer);
}

// The route is left unnamed because the wording does not depend on it. An unknown quota yields no
// item, not a zero.
std::optional<std::string> AskAiQuotaOverflowPresentation::remainingItem(const std::optional<AiQuotaStatus>& quota,
                                                                         AskAiRequestRoute) {
  if (!quota) return std::nullopt;
  return "剩余 " + std::to_string(quota->remaining) + " 次";
}

// Without figures the notice says the limit is reached; 3 used and 7 remaining read "已问 3 次 · 还剩 7
// 次。"
std::string AskAiQuotaOverflowPresentation::quotaDetailsNotice(const std::optional<AiQuotaStatus>& quota,
                                                               AskAiRequestRoute) {
  if (!quota) return "AI 问答次数已达上限，请稍后再试。";
  return "已问 " + std::to_string(quota->used) + " 次 · 还剩 " + std::to_string(quota->remaining) + " 次。";
}

}  // namespace ls
