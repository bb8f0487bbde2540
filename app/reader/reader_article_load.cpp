/*
 * Gathers what the reader needs to open one article. The article's own read may throw and end the
 * load, while the note and the session summary are extras whose failure leaves them empty.
 */
#include "app/reader/reader_article_load.h"

#include <exception>

#include "app/reader/reader_pane_rules.h"
#include "app/services/article_maintenance.h"
#include "app/services/reading_flow.h"
#include "app/services/service_graph.h"
#include "core/storage/article_store.h"
#include "core/storage/note_store.h"
#include "core/storage/reading_session_store.h"

namespace ls {

ReaderArticleLoad loadArticleForReading(const ServiceGraph& graph, std::int64_t articleId,
                                        const std::optional<ReadingSession>& continuing) {
  ReaderArticleLoad load;
  load.article = graph.articles->get(articleId);
  try {
    if (auto stored = graph.notes->get(articleId)) load.note = std::move(stored->body);
  } catch (const std::exception&) {
  }
  load.readingSettings = ReadingSettings::load(*graph.settings);
  load.scrollPosition = scrollPosition(graph, articleId);
  // The steps below dereference the article, so an unknown id returns here with the settings and
  // position already filled in.
  if (!load.article) return load;
  std::optional<ReadingSession> session = continuing;
  if (!continuing && ReaderReReadPresentation::shouldStartReadingSession(load.article->completedAt)) {
    load.startedSession = graph.sessions->start(articleId);
    session = load.startedSession;
  }
  if (session) {
    try {
      load.sessionSummary = sessionSummary(graph, session->id, *load.article);
    } catch (const std::exception&) {
    }
  }
  return load;
}

}  // namespace ls
