/*
 * Fills the reader pane's service struct from the service graph: the stores, the clock and the
 * write barrier are handed over as they are, and four operations become closures over the graph's
 * address. Loading an article and starting a session both try to attach a session summary, and
 * both treat it as optional.
 */
#include "app/shell/reader_services.h"

#include <exception>

#include "app/services/article_maintenance.h"
#include "app/services/reading_flow.h"
#include "app/services/service_graph.h"
#include "core/storage/article_store.h"
#include "core/storage/note_store.h"
#include "core/storage/reading_session_store.h"

namespace ls {

namespace {

// Turns an exception from the summary into nullopt, so the article still loads or the session
// still starts, only without its figures.
std::optional<SessionSummary> measured(const ServiceGraph& graph, std::int64_t sessionId, const Article& article) {
  try {
    return sessionSummary(graph, sessionId, article);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

ReaderArticleLoad loadArticleForReading(const ServiceGraph& graph, std::int64_t articleId,
                                        const std::optional<ReadingSession>& continuing) {
  ReaderArticleLoad load;
  load.article = graph.articles->get(articleId);
  // A note that cannot be read leaves load.note empty and the article still opens. The reads of
  // the article, the settings and the scroll position have no such cover: their errors reach the
  // caller.
  try {
    if (auto stored = graph.notes->get(articleId)) load.note = std::move(stored->body);
  } catch (const std::exception&) {
  }
  load.readingSettings = ReadingSettings::load(*graph.settings);
  load.scrollPosition = scrollPosition(graph, articleId);
  // Needs both a found article and a session being continued; a new session gets its summary from
  // startReadingSession instead.
  if (load.article && continuing) load.sessionSummary = measured(graph, continuing->id, *load.article);
  return load;
}

StartedReading startReadingSession(const ServiceGraph& graph, const Article& article) {
  // The session comes first because the summary is measured by its id. When only the measuring
  // fails, the started session is still returned.
  StartedReading started{graph.sessions->start(article.id), std::nullopt};
  started.summary = measured(graph, started.session.id, article);
  return started;
}

}  // namespace

ReaderServices readerServicesOf(const ServiceGraph& graph) {
  ReaderServices services;
  services.articles = graph.articles;
  services.highlights = graph.highlights;
  services.sessions = graph.sessions;
  services.sanctuary = graph.sanctuary;
  services.clock = graph.clock;
  services.localDataWriteBarrier = graph.localDataWriteBarrier;
  // Capturing the reference by value would copy the whole graph into each closure; a pointer
  // copies just the address.
  const ServiceGraph* from = &graph;
  services.loadArticle = [from](std::int64_t articleId, const std::optional<ReadingSession>& continuing) {
    return loadArticleForReading(*from, articleId, continuing);
  };
  services.startReadingSession = [from](const Article& article) { return startReadingSession(*from, article); };
  services.setScrollPosition = [from](double position, std::int64_t articleId) {
    setScrollPosition(*from, position, articleId);
  };
  services.completeArticleAndChooseNext = [from](std::int64_t articleId, std::optional<std::int64_t> sessionId) {
    return completeArticleAndChooseNext(*from, articleId, sessionId);
  };
  return services;
}

}  // namespace ls
