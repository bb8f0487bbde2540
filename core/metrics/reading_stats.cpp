/*
 * Computes the reading statistics in memory from articles, sessions and events. summarize first
 * indexes the input (idle time by session, sessions by article, articles by id) and the helpers
 * read these maps, two of which hold pointers into the input, so it must stay in place until the
 * summary is built. Session records leave out empty and implausible sessions and feed the totals
 * and the weekly trend, while average speed, bounces and the streak go back to the raw sessions.
 * The streak counts from the clock's now, the bounces and weeks from input.referenceDate.
 */
#include "core/metrics/reading_stats.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "core/metrics/article_library_bucket.h"
#include "core/metrics/interval_seconds.h"
#include "core/metrics/reading_metrics_policy.h"

namespace ls {
namespace {

using P = ReadingMetricsPolicy;

// Only qualifying idle events enter any measure here, so one pass over the events gives all a
// session needs.
struct SessionIdle {
  std::int64_t deductible = 0;
  std::int64_t interruptions = 0;
};
using IdleBySession = std::unordered_map<std::int64_t, SessionIdle>;
using SessionsByArticle = std::unordered_map<std::int64_t, std::vector<const ReadingSession*>>;

// Idles of 40, 10 and 60 in one session give deductible 100 and interruptions 2. A session without
// a qualifying idle gets no entry, which idleOf reads as zeros.
IdleBySession idleBySession(std::span<const ReadingEvent> events) {
  IdleBySession out;
  for (const ReadingEvent& event : events) {
    if (!P::isQualifyingIdle(event)) continue;
    SessionIdle& idle = out[event.sessionId];
    idle.deductible = metrics_detail::saturatingAdd(idle.deductible, event.durationSeconds);
    ++idle.interruptions;
  }
  return out;
}

SessionIdle idleOf(const IdleBySession& idle, std::int64_t sessionId) {
  auto it = idle.find(sessionId);
  return it == idle.end() ? SessionIdle{} : it->second;
}

SessionsByArticle sessionsByArticle(std::span<const ReadingSession> sessions) {
  SessionsByArticle out;
  // Stores pointers into the span, in input order; its storage must outlive the map.
  for (const ReadingSession& session : sessions) out[session.articleId].push_back(&session);
  return out;
}

// A positive wordCount wins; otherwise characterCount stands in.
std::int64_t textLength(const Article& article) {
  return article.wordCount > 0 ? article.wordCount : article.characterCount;
}

// activeSeconds must be above zero, which both callers check first. A length of 1000 over 90
// seconds is 1000 / 1.5, rounded to 667.
std::int64_t perMinute(std::int64_t length, std::int64_t activeSeconds) {
  return std::llround(static_cast<double>(length) / (static_cast<double>(activeSeconds) / 60.0));
}

std::vector<ReadingSessionRecord> buildRecords(std::span<const ReadingSession> sessions, const IdleBySession& idle,
                                               const std::unordered_set<std::int64_t>& completedArticleIds,
                                               const std::unordered_map<std::int64_t, const Article*>& articlesById) {
  std::vector<ReadingSessionRecord> records;
  records.reserve(sessions.size());
  for (const ReadingSession& session : sessions) {
    const std::int64_t total = P::secondsBetween(session.startedAt, session.endedAt);
    // An implausible session is left out of every sum, not clamped.
    if (P::isImplausibleSession(total)) continue;
    const SessionIdle sessionIdle = idleOf(idle, session.id);
    // Cannot overflow, as total lies between 0 and 14400 here and deductible is never negative.
    // Idles longer than the session take it below zero, and the next line drops such a session.
    const std::int64_t active = total - sessionIdle.deductible;
    if (P::isZeroDurationSession(total, active)) continue;
    ReadingSessionRecord record{session.id, session.articleId, session.startedAt, session.endedAt,
                                active,     sessionIdle.interruptions, std::nullopt, false};
    record.articleCompleted = completedArticleIds.contains(session.articleId);
    if (record.articleCompleted) {
      // An id can be marked completed without an article in the map, since build takes both from
      // its caller; the speed then stays empty. The speed sets the whole text against this one
      // session: a length of 1000 read in two sessions of 60 seconds shows 1000 in each record,
      // while computeAverageSpeed uses all 120 seconds and gets 500.
      auto it = articlesById.find(session.articleId);
      if (it != articlesById.end() && it->second->kind == ArticleKind::text)
        record.readingSpeed = perMinute(textLength(*it->second), active);
    }
    records.push_back(std::move(record));
  }
  return records;
}

// Each article gives one speed from its summed active time, so one read in many sessions weighs no
// more than one read in a single sitting. Speeds of 300 and 401 average to 350, as the division
// drops the fraction.
std::int64_t computeAverageSpeed(std::span<const Article* const> completedArticles,
                                 const SessionsByArticle& byArticle, const IdleBySession& idle) {
  std::int64_t speedSum = 0;
  std::int64_t speedCount = 0;
  for (const Article* article : completedArticles) {
    // The completedAt test has to come before the session loop, which dereferences it.
    if (article->kind != ArticleKind::text || !article->completedAt) continue;
    auto it = byArticle.find(article->id);
    if (it == byArticle.end()) continue;
    std::int64_t activeSum = 0;
    for (const ReadingSession* session : it->second) {
      // A session started before completion counts whole, even when it ended after.
      if (!session->endedAt || session->startedAt > *article->completedAt) continue;
      const std::int64_t total = P::secondsBetween(session->startedAt, session->endedAt);
      if (total < 1 || P::isImplausibleSession(total)) continue;
      const std::int64_t active = total - idleOf(idle, session->id).deductible;
      if (active >= 1) activeSum += active;
    }
    // The threshold applies to the article's sum: two sessions of 20 seconds make 40 and qualify,
    // though neither reaches 30.
    if (activeSum < P::minimumActiveSecondsForSpeed) continue;
    speedSum += perMinute(textLength(*article), activeSum);
    ++speedCount;
  }
  return speedCount == 0 ? 0 : speedSum / speedCount;
}

// One date per article that was read and then left unfinished for the whole window.
std::vector<Timestamp> bounceEvents(std::span<const Article> articles, const SessionsByArticle& byArticle,
                                    Timestamp referenceDate) {
  const auto window = std::chrono::duration_cast<Timestamp::duration>(
      std::chrono::duration<double>(ReadingStats::bounceWindowSeconds));
  std::vector<Timestamp> dates;
  for (const Article& article : articles) {
    if (article.completedAt) continue;
    auto it = byArticle.find(article.id);
    if (it == byArticle.end() || it->second.empty()) continue;
    const auto& sessions = it->second;
    // With a session still open the article is not judged yet; the test also ensures that each
    // endedAt dereferenced below has a value.
    if (std::any_of(sessions.begin(), sessions.end(), [](const ReadingSession* s) { return !s->endedAt; })) continue;
    Timestamp lastEnd = *sessions.front()->endedAt;
    for (const ReadingSession* session : sessions) lastEnd = std::max(lastEnd, *session->endedAt);
    const Timestamp windowEnd = metrics_detail::saturatingLater(lastEnd, window);
    // The window must have run out first; a reference date exactly at its end is late enough.
    if (referenceDate < windowEnd) continue;
    const bool cameBack = std::any_of(sessions.begin(), sessions.end(), [&](const ReadingSession* s) {
      return s->startedAt > lastEnd && s->startedAt <= windowEnd;
    });
    if (!cameBack) dates.push_back(lastEnd);
  }
  return dates;
}

// Consecutive calendar days with a session start, counted back from today.
std::int64_t computeStreak(std::span<const ReadingSession> sessions, Timestamp now, const ReadingCalendar& calendar) {
  std::vector<Timestamp> starts;
  starts.reserve(sessions.size());
  for (const ReadingSession& session : sessions) starts.push_back(session.startedAt);
  // Sorted once so that each day takes a binary search. Open and implausible sessions count here
  // too, since only the start matters.
  std::sort(starts.begin(), starts.end());
  const auto hasStartIn = [&](Timestamp from, Timestamp to) {
    auto it = std::lower_bound(starts.begin(), starts.end(), from);
    return it != starts.end() && *it < to;
  };
  std::int64_t streak = 0;
  Timestamp day = calendar.startOfDay(now);
  // Normalised again because addDays keeps the wall time: where a clock change makes a day start
  // at 01:00, the next day's bound would otherwise be 01:00 instead of 00:00.
  Timestamp next = calendar.startOfDay(calendar.addDays(day, 1));
  // Without a start today the streak is 0; starts today, yesterday and three days ago give 2. Each
  // counted day needs a start of its own, so the number of starts bounds the loop.
  while (streak < static_cast<std::int64_t>(starts.size()) && hasStartIn(day, next)) {
    ++streak;
    next = day;
    day = calendar.startOfDay(calendar.addDays(day, -1));
  }
  return streak;
}

std::vector<ReadingWeeklyTrendPoint> computeWeeklyTrend(std::span<const ReadingSessionRecord> records,
                                                        std::span<const Timestamp> bounceDates,
                                                        Timestamp referenceDate, const ReadingCalendar& calendar) {
  const Timestamp current = calendar.startOfWeek(referenceDate);
  std::vector<Timestamp> bounds;  // four week starts and the end of the current week
  // Stepping by calendar days keeps the bounds on local week starts even when a clock change makes
  // a week longer or shorter than 168 hours.
  for (int week = -3; week <= 1; ++week) bounds.push_back(calendar.startOfWeek(calendar.addDays(current, 7 * week)));
  std::vector<ReadingWeeklyTrendPoint> trend;
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) trend.push_back({bounds[i], 0, 0, 0});
  const auto weekOf = [&](Timestamp time) -> ReadingWeeklyTrendPoint* {
    // Times outside the four weeks are ignored, which also keeps the index below within trend.
    if (time < bounds.front() || time >= bounds.back()) return nullptr;
    // Finds the first bound after time, so the one before it opens the week: a time equal to
    // bounds[1] gives index 2, less 1, and lands in trend[1].
    auto it = std::upper_bound(bounds.begin(), bounds.end(), time);
    return &trend[static_cast<std::size_t>(it - bounds.begin()) - 1];
  };
  for (const ReadingSessionRecord& record : records) {
    if (ReadingWeeklyTrendPoint* point = weekOf(record.startedAt)) {
      point->activeSeconds += record.activeSeconds;
      point->interruptionCount += record.interruptionCount;
    }
  }
  for (Timestamp date : bounceDates)
    if (ReadingWeeklyTrendPoint* point = weekOf(date)) ++point->bounceCount;
  return trend;
}

}  // namespace

ReadingStatsInput ReadingStatsInput::fromCompletedArticles(std::vector<Article> completedArticles,
                                                           std::vector<ReadingSession> sessions,
                                                           std::vector<ReadingEvent> events, const Clock& clock) {
  return {std::move(completedArticles), std::move(sessions), std::move(events), clock.now()};
}

std::vector<ReadingSessionRecord> ReadingSessionRecords::build(
    std::span<const ReadingSession> sessions, std::span<const ReadingEvent> events,
    const std::unordered_set<std::int64_t>& completedArticleIds,
    const std::unordered_map<std::int64_t, const Article*>& articlesById) {
  return buildRecords(sessions, idleBySession(events), completedArticleIds, articlesById);
}

ReadingStatsSummary ReadingStats::summarize(const ReadingStatsInput& input, const Clock& clock,
                                            const ReadingCalendar& calendar) {
  std::vector<const Article*> completed;
  std::unordered_set<std::int64_t> completedIds;
  std::unordered_map<std::int64_t, const Article*> articlesById;
  articlesById.reserve(input.articles.size());
  for (const Article& article : input.articles) {
    // If an id repeats, emplace keeps the first article.
    articlesById.emplace(article.id, &article);
    if (articleLibraryBucket(article) != ArticleLibraryBucket::completed) continue;
    completed.push_back(&article);
    completedIds.insert(article.id);
  }
  const IdleBySession idle = idleBySession(input.events);
  const SessionsByArticle byArticle = sessionsByArticle(input.sessions);

  ReadingStatsSummary summary;
  summary.sessionRecords = buildRecords(input.sessions, idle, completedIds, articlesById);
  summary.articlesCompleted = static_cast<std::int64_t>(completed.size());
  // Taken over all completed articles, even those without a session.
  for (const Article* article : completed) summary.totalWordsRead += textLength(*article);
  std::int64_t activeSeconds = 0;
  for (const ReadingSessionRecord& record : summary.sessionRecords) {
    activeSeconds += record.activeSeconds;
    summary.totalInterruptions += record.interruptionCount;
  }
  // Divided once, after summing: two sessions of 90 seconds make 3 minutes, where dividing each
  // first would give 2.
  summary.totalActiveMinutes = activeSeconds / 60;
  summary.averageSpeed = computeAverageSpeed(completed, byArticle, idle);
  const std::vector<Timestamp> bounces = bounceEvents(input.articles, byArticle, input.referenceDate);
  summary.totalBounces = static_cast<std::int64_t>(bounces.size());
  summary.currentStreak = computeStreak(input.sessions, clock.now(), calendar);
  summary.weeklyTrend = computeWeeklyTrend(summary.sessionRecords, bounces, input.referenceDate, calendar);
  return summary;
}

ReadingStatsSummary ReadingStats::summarize(const ReadingStatsInput& input) {
  return summarize(input, *SystemClock::shared(), ReadingCalendar::current());
}

}  // namespace ls
