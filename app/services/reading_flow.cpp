/*
 * Joins single store calls into the reader's operations, with the graph as their shared state. The
 * session figures start from a copy of the session, closed at the clock's time if still open, and
 * then measure its events. Completing an article writes first and chooses the next one from the
 * library as it stands afterwards.
 */
#include "app/services/reading_flow.h"

#include <exception>

#include "app/services/article_library_buckets.h"
#include "app/services/service_graph.h"
#include "core/metrics/reading_calendar.h"
#include "core/metrics/reading_metrics_policy.h"
#include "core/metrics/reading_stats_loading.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/article_light_reads.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/reading_session_store.h"

namespace ls {

namespace {

// The end is filled in on the copy only, so that figures needing both ends work for an open
// session; one that has ended keeps its own time.
ReadingSession sessionEndingNow(const ServiceGraph& graph, std::int64_t sessionId) {
  std::optional<ReadingSession> session = graph.sessions->get(sessionId);
  if (!session) throw RadovIruzi::notFound("session " + std::to_string(sessionId));
  if (!session->endedAt) session->endedAt = graph.clock->now();
  return *session;
}

}  // namespace

std::vector<HighlightLibraryItem> highlightLibrary(const ServiceGraph& graph, const std::string& query,
                                                   const std::string& topic, HighlightStore::ExportState state) {
  return graph.highlights->listLibrary(query, topic, state);
}

CompleteResult completeArticleAndChooseNext(const ServiceGraph& graph, std::int64_t articleId,
                                            std::optional<std::int64_t> sessionId) {
  CompleteResult result;
  // Comes first and may throw: then the session is not ended below and no next article is chosen.
  result.completedArticle = graph.articles->complete(articleId, sessionId);
  if (sessionId) {
    try {
      graph.sessions->end(*sessionId);
    } catch (const std::exception&) {
      // The completion stands; the session is sealed at the next start.
    }
  }
  // Where each article stands, not the articles: the choice needs no text.
  std::vector<Article> places;
  // Only these four fields are filled and the rest keep their defaults, so the chooser must not
  // come to depend on a title or text.
  for (const article_light_reads::Place& place : article_light_reads::places(*graph.database->dbWriter())) {
    Article& article = places.emplace_back();
    article.id = place.id;
    article.completedAt = place.completedAt;
    article.archivedAt = place.archivedAt;
    article.qualityStatus = place.qualityStatus;
  }
  result.nextArticleId = ArticleLibraryBuckets::nextReadableInboxArticleId(articleId, places);
  return result;
}

SessionSummary sessionSummary(const ServiceGraph& graph, std::int64_t sessionId, const Article& article) {
  const ReadingSession session = sessionEndingNow(graph, sessionId);
  // The article should be the one read in the session, since its kind and counts go into the
  // figures as given.
  const SessionSummary summary = SessionMetrics::summarize(
      SessionMetricInput::from(session, graph.sessions->events(sessionId), article.kind, article.characterCount,
                               article.wordCount, false));
  if (summary.wasSanityClamped) logSessionSanityClamp(sessionId, summary.totalSeconds, summary.activeSeconds);
  return summary;
}

FocusMetrics perArticleFocusMetrics(const ServiceGraph& graph, std::int64_t sessionId) {
  const ReadingSession session = sessionEndingNow(graph, sessionId);
  const std::vector<ReadingEvent> events = graph.sessions->events(sessionId);
  const std::int64_t total = ReadingMetricsPolicy::secondsBetween(session.startedAt, session.endedAt);
  // Active time is checked against the start, the whole span and the events. Only this figure is
  // clamped; interruptions are counted from the events as they are.
  const auto clamped = ReadingMetricsPolicy::sanityClampedActiveSeconds(session.startedAt, total, events);
  if (clamped.wasClamped) logSessionSanityClamp(sessionId, total, clamped.activeSeconds);
  return {clamped.activeSeconds, ReadingMetricsPolicy::interruptionCount(events)};
}

ReadingStatsSummary readingStats(const ServiceGraph& graph) {
  // Only the columns the numbers need, in one read: an article listing would carry every text.
  return readingStats(*graph.database, *graph.clock, ReadingCalendar::current());
}

}  // namespace ls
