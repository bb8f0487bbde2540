/*
 * Works out repairs of session and article rows in memory and shows what the rows and the
 * statistics would be after them; nothing here touches the database. The clamp plan comes first,
 * because the overlap planner and simulateSessions both take session ends from it. Plans are keyed
 * by row id and carry times as text, so the simulation parses back what lsIso wrote.
 * computeWeeklyMetricsSnapshot takes plain rows, so it gives comparable figures for loaded rows
 * and for simulated ones.
 */
#include "core/metrics/reading_stats_cleanup_plan.h"

#include <algorithm>
#include <unordered_map>

#include "core/metrics/reading_metrics_policy.h"
#include "core/metrics/reading_stats.h"

namespace ls {
namespace {

using P = ReadingMetricsPolicy;

// The end a session has once the clamps apply. Without a clamp, or when its text does not parse,
// the stored end stands, and an open session stays without one.
std::optional<Timestamp> plannedEnd(const CleanupSessionRow& session, const DurationClampPlan& clampPlan) {
  auto it = clampPlan.endedAtBySessionId.find(session.id);
  if (it == clampPlan.endedAtBySessionId.end()) return session.endedAt;
  if (auto parsed = parseTimestamp(it->second)) return parsed;
  return session.endedAt;
}

}  // namespace

DurationClampPlan planAbnormalDurationClamps(std::span<const CleanupSessionRow> sessions,
                                             std::span<const ReadingEvent> events) {
  std::unordered_map<std::int64_t, Timestamp> lastEvent;
  for (const ReadingEvent& event : events) {
    auto [it, inserted] = lastEvent.try_emplace(event.sessionId, event.occurredAt);
    if (!inserted) it->second = std::max(it->second, event.occurredAt);
  }
  DurationClampPlan plan;
  for (const CleanupSessionRow& session : sessions) {
    // An open session has no length to judge, and the dereference of endedAt below relies on this
    // check.
    if (!session.endedAt) continue;
    if (!P::isImplausibleSession(P::secondsBetween(session.startedAt, session.endedAt))) continue;
    auto it = lastEvent.find(session.id);
    // For a session stored as 09:00 to 18:00 whose last event came at 10:15, the end becomes
    // 10:15; with no event it becomes 09:00, a session of zero length.
    Timestamp end = it == lastEvent.end() ? session.startedAt : it->second;
    // A clamp only ever shortens: an event stamped after the stored end must not lengthen it.
    end = std::min(end, *session.endedAt);
    plan.sessionIds.push_back(session.id);
    plan.endedAtBySessionId[session.id] = lsIso(end);
  }
  std::sort(plan.sessionIds.begin(), plan.sessionIds.end());
  return plan;
}

OverlapRemovalPlan planOverlappingSessionRemoval(std::span<const CleanupSessionRow> sessions,
                                                 const DurationClampPlan& clampPlan) {
  struct Span {
    std::int64_t id;
    Timestamp start;
    Timestamp end;
  };
  std::map<std::int64_t, std::vector<Span>> byArticle;
  for (const CleanupSessionRow& session : sessions) {
    const std::optional<Timestamp> end = plannedEnd(session, clampPlan);
    // Open sessions stay out of the sweep: they neither cover time nor get trimmed or merged.
    if (end) byArticle[session.articleId].push_back({session.id, session.startedAt, *end});
  }
  OverlapRemovalPlan plan;
  for (auto& [articleId, spans] : byArticle) {
    // Longest first among equal starts means the shorter one falls inside the cover and is merged.
    // The stable sort keeps load order for identical spans, so the first loaded survives.
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
      if (a.start != b.start) return a.start < b.start;
      return a.end > b.end;
    });
    const Span* owner = nullptr;  // the session that covers up to coverEnd
    Timestamp coverEnd{};
    // With 9:00-10:00, 9:30-9:50 and 9:40-10:30, the second is merged into the first, and the
    // third is trimmed to 10:00-10:30 and becomes the owner.
    for (const Span& span : spans) {
      // A session that starts exactly at coverEnd does not overlap.
      if (owner && span.start < coverEnd) {
        if (span.end <= coverEnd) {
          plan.sessionIds.push_back(span.id);
          // An owner is itself never merged away, because whatever becomes owner was kept or
          // trimmed; so the map holds no chains and one lookup finds the surviving session.
          plan.mergedIntoBySessionId[span.id] = owner->id;
        } else {
          plan.trimmedSessionIds.push_back(span.id);
          plan.startedAtBySessionId[span.id] = lsIso(coverEnd);
          owner = &span;
          coverEnd = span.end;
        }
      } else if (span.end > span.start) {
        // A zero-length session, such as one clamped to its start, covers nothing, so it does not
        // become owner here.
        owner = &span;
        coverEnd = span.end;
      }
    }
  }
  std::sort(plan.sessionIds.begin(), plan.sessionIds.end());
  std::sort(plan.trimmedSessionIds.begin(), plan.trimmedSessionIds.end());
  return plan;
}

CharacterRecountPlan planCharacterCountRecalculation(std::span<const CleanupArticleRow> articles) {
  CharacterRecountPlan plan;
  for (const CleanupArticleRow& article : articles) {
    if (article.kind != ArticleKind::text) continue;
    const ArticleReadableLength length = ArticleReadableLengthPolicy::measure(article.contentHtml);
    // Articles whose two counts already match stay out, so an empty plan means there is nothing to
    // rewrite.
    if (length.characterCount == article.characterCount && length.wordCount == article.wordCount) continue;
    plan.articleIds.push_back(article.id);
    plan.lengthsByArticleId[article.id] = length;
  }
  std::sort(plan.articleIds.begin(), plan.articleIds.end());
  return plan;
}

std::vector<CleanupSessionRow> simulateSessions(std::span<const CleanupSessionRow> sessions,
                                                const OverlapRemovalPlan& overlapPlan,
                                                const DurationClampPlan& clampPlan) {
  std::vector<CleanupSessionRow> out;
  out.reserve(sessions.size());
  for (const CleanupSessionRow& session : sessions) {
    if (overlapPlan.mergedIntoBySessionId.contains(session.id)) continue;
    CleanupSessionRow row = session;
    // Takes the same end the overlap planner saw, so trimmed starts and clamped ends fit together.
    row.endedAt = plannedEnd(session, clampPlan);
    if (auto it = overlapPlan.startedAtBySessionId.find(session.id); it != overlapPlan.startedAtBySessionId.end())
      if (auto start = parseTimestamp(it->second)) row.startedAt = *start;
    out.push_back(row);
  }
  return out;
}

// Events of a merged session pass to its owner; all other events, their times and their order stay
// as they were.
std::vector<ReadingEvent> simulateEvents(std::span<const ReadingEvent> events, const OverlapRemovalPlan& overlapPlan) {
  std::vector<ReadingEvent> out(events.begin(), events.end());
  for (ReadingEvent& event : out)
    if (auto it = overlapPlan.mergedIntoBySessionId.find(event.sessionId);
        it != overlapPlan.mergedIntoBySessionId.end())
      event.sessionId = it->second;
  return out;
}

std::vector<CleanupArticleRow> simulateArticles(std::span<const CleanupArticleRow> articles,
                                                const CharacterRecountPlan& recountPlan) {
  std::vector<CleanupArticleRow> out(articles.begin(), articles.end());
  for (CleanupArticleRow& article : out) {
    auto it = recountPlan.lengthsByArticleId.find(article.id);
    if (it == recountPlan.lengthsByArticleId.end()) continue;
    article.characterCount = it->second.characterCount;
    article.wordCount = it->second.wordCount;
  }
  return out;
}

ReadingStatsCleanupMetricsSnapshot computeWeeklyMetricsSnapshot(std::span<const CleanupArticleRow> articles,
                                                                std::span<const CleanupSessionRow> sessions,
                                                                std::span<const ReadingEvent> events,
                                                                const Clock& clock, const ReadingCalendar& calendar) {
  const Timestamp now = clock.now();
  ReadingStatsInput input;
  input.referenceDate = now;
  input.articles.reserve(articles.size());
  for (const CleanupArticleRow& row : articles) {
    Article& article = input.articles.emplace_back();
    article.id = row.id;
    article.kind = row.kind;
    article.characterCount = row.characterCount;
    article.wordCount = row.wordCount;
    article.contentLength = row.characterCount;
    article.completedAt = row.completedAt;
    article.archivedAt = row.archivedAt;
    article.createdAt = now;
    article.updatedAt = now;
    article.readingStatus = row.completedAt ? ReadingStatus::closedLoop : ReadingStatus::new_;
    // The statistics never read the HTML, so it is not copied.
  }
  input.sessions.reserve(sessions.size());
  for (const CleanupSessionRow& row : sessions) {
    ReadingSession& session = input.sessions.emplace_back();
    session.id = row.id;
    session.articleId = row.articleId;
    session.startedAt = row.startedAt;
    session.endedAt = row.endedAt;
    session.currentPage = 1;
    session.pagesRead = 0;
    session.completedMinimumLoop = row.endedAt.has_value();
  }
  input.events.assign(events.begin(), events.end());
  const ReadingStatsSummary summary = ReadingStats::summarize(input, clock, calendar);
  ReadingStatsCleanupMetricsSnapshot snapshot;
  snapshot.articlesCompleted = summary.articlesCompleted;
  snapshot.averageSpeed = summary.averageSpeed;
  // Whole minutes, rounded down: 119 active seconds give 1. The last trend entry is taken as the
  // current week, and an empty trend gives 0.
  snapshot.weekActiveMinutes = summary.weeklyTrend.empty() ? 0 : summary.weeklyTrend.back().activeSeconds / 60;
  return snapshot;
}

}  // namespace ls
