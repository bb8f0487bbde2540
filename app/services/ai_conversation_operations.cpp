/*
 * Carries out the operations on an article's AI conversation, each a blocking call that checks its
 * input and then hands over to the conversation store. Empty text is a bad request, and an unknown
 * article is reported as not found before the conversation is touched. Export is the one that
 * leaves the store: it renders the messages as Markdown and writes them into the vault.
 */
#include "app/services/ai_conversation_operations.h"

#include "app/services/service_graph.h"
#include "core/knowledge/obsidian_exporter.h"
#include "core/knowledge/vault_note_path.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/ai_conversation_store.h"
#include "core/storage/article_store.h"
#include "core/text/text.h"

namespace ls {

namespace {

// The article, or a notFound error. Most callers want just the error and drop the article, so that
// nothing is written for an id that does not exist.
Article checkedArticle(const ServiceGraph& graph, std::int64_t articleId) {
  std::optional<Article> article = graph.articles->get(articleId);
  if (!article) throw RadovIruzi::notFound("article " + std::to_string(articleId));
  return std::move(*article);
}

}  // namespace

std::string exportAiConversation(const ServiceGraph& graph, std::int64_t articleId) {
  const Article article = checkedArticle(graph, articleId);
  const std::optional<AiConversation> conversation = graph.ai->get(articleId);
  // A conversation without messages counts as none, so no empty file is written.
  if (!conversation || conversation->messages.empty()) {
    throw RadovIruzi::notFound("ai_conversation for article " + std::to_string(articleId));
  }
  const std::string markdown =
      ObsidianExporter::renderAiConversationMarkdown(article.title, article.sourceUrl, conversation->messages);
  const std::string root = graph.exportRoot();
  // The time comes from the graph's clock, not straight from the system, so a graph with a fixed
  // clock gives a repeatable name.
  const std::string name = ObsidianExporter::safePathPartOr(article.title, ObsidianExporter::untitledArticle) +
                           "-AI对话-" + ObsidianExporter::timestampSlug(*graph.clock) + ".md";
  return VaultNotePath::write(root, VaultNotePath::join(root, {"AI对话"}, name), markdown);
}

bool clearAiConversation(const ServiceGraph& graph, std::int64_t articleId) {
  checkedArticle(graph, articleId);
  // The result is the store's own answer, passed on as it is.
  return graph.ai->clear(articleId);
}

AiConversation recordAiUserQuestion(const ServiceGraph& graph, std::int64_t articleId, std::string_view question,
                                    const std::optional<std::string>& selectedText, Timestamp occurredAt) {
  // The trimmed text is what gets stored: "  why? " is recorded as "why?", and a question of
  // blanks alone is refused before any store is read.
  const std::string trimmed = text::trimWhitespace(question);
  if (trimmed.empty()) throw RadovIruzi::badRequest("AI 问题为空，无法记录");
  checkedArticle(graph, articleId);
  AiConversationMessage message;
  message.role = AiConversationMessage::Role::user;
  message.content = trimmed;
  // A selection of blanks alone is recorded as no selection; unlike an empty question it is no
  // error.
  if (selectedText) {
    std::string selection = text::trimWhitespace(*selectedText);
    if (!selection.empty()) message.selectedText = std::move(selection);
  }
  message.occurredAt = occurredAt;
  return graph.ai->append(articleId, message);
}

AiConversation recordAiAssistantAnswer(const ServiceGraph& graph, std::int64_t articleId, std::string_view answer,
                                       Timestamp occurredAt, std::optional<std::int64_t> usageTokens) {
  const std::string trimmed = text::trimWhitespace(answer);
  if (trimmed.empty()) throw RadovIruzi::badRequest("AI 回答为空，无法记录");
  checkedArticle(graph, articleId);
  AiConversationMessage message;
  message.role = AiConversationMessage::Role::assistant;
  message.content = trimmed;
  message.occurredAt = occurredAt;
  // Kept as given, so an answer without a token count stays without one.
  message.usageTokens = usageTokens;
  return graph.ai->append(articleId, message);
}

AiConversation replaceAiMessagesFrom(const ServiceGraph& graph, std::int64_t articleId, std::int64_t fromIndex,
                                     const std::vector<AiConversationMessage>& messages) {
  checkedArticle(graph, articleId);
  // The index goes to the store unchanged; its range is the store's to judge.
  return graph.ai->replaceFrom(articleId, fromIndex, messages);
}

AiConversation setAiMessageFeedback(const ServiceGraph& graph, std::int64_t articleId, std::int64_t index,
                                    const std::optional<AiMessageFeedback>& feedback) {
  checkedArticle(graph, articleId);
  // An empty feedback is passed on too, not treated as an error.
  return graph.ai->setMessageFeedback(articleId, index, feedback);
}

}  // namespace ls
