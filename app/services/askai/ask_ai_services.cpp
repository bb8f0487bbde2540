/*
 * Validates a reader's question and adds it to the article's AI conversation, refusing blank text
 * before the article is looked up and leaving the write itself to the virtual
 * appendConversationMessage.
 */
#include "app/services/askai/ask_ai_services.h"

#include "core/records/radov_iruzi.h"
#include "core/text/text.h"

namespace ls {

AiConversation AskAiServices::recordAiUserQuestion(std::int64_t articleId, const std::string& question,
                                                   const std::optional<std::string>& selectedText,
                                                   Timestamp occurredAt) {
  const auto trimmed = text::trimWhitespace(question);
  if (trimmed.empty()) throw RadovIruzi::badRequest("AI 问题为空，无法记录");
  if (!hasArticle(articleId)) throw RadovIruzi::notFound("article " + std::to_string(articleId));
  AiConversationMessage message;
  message.role = AiConversationMessage::Role::user;
  message.content = trimmed;
  // A selection of whitespace alone leaves the field unset instead of storing an empty string.
  if (selectedText && !text::isBlank(*selectedText)) message.selectedText = text::trimWhitespace(*selectedText);
  message.occurredAt = occurredAt;
  return appendConversationMessage(articleId, message);
}

}  // namespace ls
