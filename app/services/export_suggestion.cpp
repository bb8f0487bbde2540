/*
 * Gathers an article's stored records into one export package and lets the assistant improve its
 * metadata. The package is filled completely from the article and its knowledge entry first, so
 * each later way out returns a whole one: without AI as it stands, after an AI answer with the
 * metadata replaced, after an AI failure with at most the topic replaced. The two resolvers decide
 * at each call between the graph's own provider and a default. What a call leaves behind is the
 * suggestion stored in the knowledge base and the log lines.
 */
#include "app/services/export_suggestion.h"

#include <algorithm>
#include <exception>

#include <QUuid>

#include "app/services/ai_settings.h"
#include "app/services/service_graph.h"
#include "core/ai/ai_proxy_client.h"
#include "core/cleaning/html_to_markdown.h"
#include "core/knowledge/ai_export_assistant.h"
#include "core/knowledge/export_assistant.h"
#include "core/knowledge/knowledge_base_store.h"
#include "core/knowledge/rule_based_topic_classifier.h"
#include "core/log/log.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/ai_conversation_store.h"
#include "core/storage/article_store.h"
#include "core/storage/highlight_store.h"
#include "core/storage/note_store.h"
#include "core/text/markdown_text.h"
#include "core/text/text.h"

namespace ls {

namespace {

std::string newPackageId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); }

// Stored tags come first in their own order, and an article tag is appended only when no exactly
// equal one is there: stored {a, b} with article {b, c} gives {a, b, c}.
std::vector<std::string> mergedTags(const std::vector<std::string>& stored, const std::vector<std::string>& article) {
  std::vector<std::string> merged = stored;
  for (const auto& tag : article)
    if (std::find(merged.begin(), merged.end(), tag) == merged.end()) merged.push_back(tag);
  return merged;
}

}  // namespace

std::shared_ptr<const ExportAssisting> resolveExportAssistant(const ServiceGraph& graph) {
  if (graph.exportAssistantProvider) return graph.exportAssistantProvider();
  return std::make_shared<const AiExportAssistant>(std::shared_ptr<const AiProxyClient>(makeAiProxyClient(graph)));
}

std::shared_ptr<const RuleBasedTopicClassifying> resolveTopicClassifier(const ServiceGraph& graph) {
  if (graph.topicClassifierProvider) return graph.topicClassifierProvider();
  return std::make_shared<const RuleBasedTopicClassifier>();
}

ObsidianExportPackage suggestExportPackage(const ServiceGraph& graph, std::int64_t articleId, bool useAI,
                                           std::stop_token stop) {
  // Errors of these four reads go to the caller, unlike those of the knowledge entry below, which
  // the export can do without.
  const std::optional<Article> article = graph.articles->get(articleId);
  if (!article) throw RadovIruzi::notFound("article " + std::to_string(articleId));
  const std::optional<Note> note = graph.notes->get(articleId);
  const std::vector<Highlight> highlights = graph.highlights->list(articleId);
  const std::optional<AiConversation> conversation = graph.ai->get(articleId);
  KnowledgeBaseEntry entry;
  entry.articleId = articleId;
  entry.updatedAt = graph.clock->now();
  try {
    // With no stored entry, or one that cannot be read, the entry prepared above stands in and the
    // article's own tags are still used.
    if (auto stored = graph.knowledgeBase->get(articleId)) entry = std::move(*stored);
  } catch (const std::exception&) {
  }

  ObsidianExportPackage package;
  package.packageId = newPackageId();
  package.articleId = articleId;
  package.title = article->title;
  package.sourceUrl = article->sourceUrl;
  package.topic = entry.suggestedTopic.empty() ? std::string(RuleBasedTopicClassifier::unclassifiedTopic)
                                               : entry.suggestedTopic;
  package.tags = mergedTags(entry.suggestedTags, article->tags);
  package.articleSummary = entry.articleSummary;
  package.articleUsage = entry.suggestedUsage;
  package.articleBody = article->contentHtml.empty() ? MarkdownText::escapedText(article->content)
                                                     : HtmlToMarkdown::convert(article->contentHtml);
  package.noteBody = note ? note->body : std::string();
  package.highlights = highlights;
  package.aiConversation = conversation;
  package.relatedTopics = entry.relatedTopics;
  package.createdAt = graph.clock->now();
  if (!useAI) return package;

  ExportAssistantRequest request;
  request.articleId = articleId;
  request.title = article->title;
  request.sourceUrl = article->sourceUrl;
  // The assistant reads the article's plain content, not the Markdown body made for the note.
  request.content = article->content;
  request.noteBody = package.noteBody;
  request.highlights = highlights;
  request.aiConversation = conversation;
  try {
    const ExportAssistantResult result = resolveExportAssistant(graph)->suggest(request, stop);
    // A highlight that the answer leaves out, or answers with an empty usage, keeps the usage it
    // was stored with.
    for (Highlight& highlight : package.highlights) {
      const auto usage = result.highlightUsages.find(highlight.id);
      if (usage != result.highlightUsages.end() && !usage->second.empty()) highlight.suggestedUsage = usage->second;
    }
    // Once exported, the entry keeps what the last export chose; a suggestion only fills the form.
    try {
      // This write has its own try block because a failure here would otherwise reach the outer
      // handler and trade a good answer for the fallback. The status tested is the one read at the
      // start of the call.
      if (entry.exportStatus != KnowledgeBaseExportStatus::exported)
        graph.knowledgeBase->updateSuggestions(articleId, result.topic, result.tags, result.articleUsage,
                                               result.articleSummary, result.relatedTopics);
    } catch (const std::exception&) {
    }
    ExportAssistantLog::logger().info("AI suggest ok articleId=" + std::to_string(articleId) + " topic=" + result.topic);
    package.topic = result.topic;
    package.tags = result.tags;
    package.articleSummary = result.articleSummary;
    package.articleUsage = result.articleUsage;
    package.relatedTopics = result.relatedTopics;
    return package;
  } catch (const std::exception& error) {
    // Resolving the assistant and asking it end up here alike when they throw a std::exception,
    // and the call goes on to the classifier instead of passing the error up.
    const auto failure = ExportAssistantFailures::classify(error);
    ExportAssistantLog::logger().error("export AI suggest failed articleId=" + std::to_string(articleId) +
                                       " failure=" + std::string(ExportAssistantFailures::diagnosticLabel(failure)) +
                                       " — invoking rule-based fallback");
  }
  const RuleBasedTopicResult fallback =
      resolveTopicClassifier(graph)->classify(article->title, article->content, article->sourceUrl);
  ExportAssistantLog::logger().info("rule-based fallback articleId=" + std::to_string(articleId) +
                                    " topic=" + fallback.topic + " reason=" + fallback.reason);
  // Only the topic is taken from the classifier; tags, summary, usage and related topics stay as
  // stored. A blank topic changes nothing.
  if (!text::isBlank(fallback.topic)) package.topic = fallback.topic;
  return package;
}

}  // namespace ls
