/*
 * Runs the operations on an article's stored AI conversation as pool jobs and returns what they
 * give back. Qt strings become std::string before a job starts, so the job works on copies of its
 * own. Setting feedback does one thing more: once a positive rating is stored, it schedules a
 * delayed re-export of the article.
 */
#include <QPointer>

#include "app/services/ai_conversation_operations.h"
#include "app/services/app_services.h"
#include "app/services/pool_task.h"

namespace ls {

namespace {
// Another positive rating within these 30 seconds stops the pending wait and starts a new one, so
// a burst of ratings ends in one re-export.
constexpr std::chrono::seconds kReExportDebounce{30};
}  // namespace

QCoro::Task<std::string> AppServices::exportAiConversation(std::int64_t articleId) {
  auto pending = runOnPool([graph = graph_, articleId] { return ls::exportAiConversation(*graph, articleId); });
  co_return co_await std::move(pending);
}

QCoro::Task<bool> AppServices::clearAiConversation(std::int64_t articleId) {
  auto pending = runOnPool([graph = graph_, articleId] { return ls::clearAiConversation(*graph, articleId); });
  co_return co_await std::move(pending);
}

QCoro::Task<AiConversation> AppServices::recordAiUserQuestion(std::int64_t articleId, QString question,
                                                              std::optional<QString> selectedText,
                                                              Timestamp occurredAt) {
  std::optional<std::string> selection;
  // No selection stays nullopt, while an empty selected text is passed on as a present but empty
  // string.
  if (selectedText) selection = selectedText->toStdString();
  auto pending = runOnPool([graph = graph_, articleId, question = question.toStdString(), selection, occurredAt] {
    return ls::recordAiUserQuestion(*graph, articleId, question, selection, occurredAt);
  });
  co_return co_await std::move(pending);
}

QCoro::Task<AiConversation> AppServices::recordAiAssistantAnswer(std::int64_t articleId, QString answer,
                                                                 Timestamp occurredAt,
                                                                 std::optional<std::int64_t> usageTokens) {
  auto pending = runOnPool([graph = graph_, articleId, answer = answer.toStdString(), occurredAt, usageTokens] {
    return ls::recordAiAssistantAnswer(*graph, articleId, answer, occurredAt, usageTokens);
  });
  co_return co_await std::move(pending);
}

QCoro::Task<AiConversation> AppServices::replaceAiMessagesFrom(std::int64_t articleId, std::int64_t fromIndex,
                                                               std::vector<AiConversationMessage> messages) {
  auto pending = runOnPool([graph = graph_, articleId, fromIndex, messages = std::move(messages)] {
    return ls::replaceAiMessagesFrom(*graph, articleId, fromIndex, messages);
  });
  co_return co_await std::move(pending);
}

QCoro::Task<AiConversation> AppServices::setAiMessageFeedback(std::int64_t articleId, std::int64_t index,
                                                              std::optional<AiMessageFeedback> feedback) {
  QPointer<AppServices> self(this);
  // Has to be read before the next statement, which moves feedback into the job.
  const bool positive = feedback && feedback->isPositive;
  auto pending = runOnPool([graph = graph_, articleId, index, feedback = std::move(feedback)] {
    return ls::setAiMessageFeedback(*graph, articleId, index, feedback);
  });
  AiConversation conversation = co_await std::move(pending);
  // Not reached when the job throws, so a rating that failed to store triggers no export. The
  // services object may have been destroyed during the wait, hence the test of self.
  if (positive && self) self->scheduleReExportIfExported(articleId, kReExportDebounce);
  co_return conversation;
}

}  // namespace ls
