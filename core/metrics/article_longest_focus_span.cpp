/*
 * Measures the longest uninterrupted reading stretch of an article and attaches the results to the
 * reading statistics. summarizeExtended picks the completed articles, longestSpans groups their
 * sessions and events by id, spanOf takes the maximum over an article's ended sessions, and
 * longestContinuousSpanInSession does the arithmetic for a single session. The source travels
 * along with the seconds and tells whether a qualifying idle event was found or the session was
 * measured as a whole.
 */
#include "core/metrics/article_longest_focus_span.h"

#include <algorithm>
#include <unordered_map>

#include "core/json/json.h"
#include "core/metrics/article_library_bucket.h"
#include "core/metrics/reading_metrics_policy.h"
#include "core/records/json_fields.h"

namespace ls {
namespace {

using P = ReadingMetricsPolicy;
using Source = LongestFocusComputationSource;
using EventsBySession = std::unordered_map<std::int64_t, std::vector<ReadingEvent>>;

// A null onlySessions keeps every event. Within a session the events stay in input order.
EventsBySession eventsBySession(std::span<const ReadingEvent> events,
                                const std::unordered_set<std::int64_t>* onlySessions) {
  EventsBySession out;
  for (const ReadingEvent& event : events)
    if (!onlySessions || onlySessions->contains(event.sessionId)) out[event.sessionId].push_back(event);
  return out;
}

ArticleLongestFocusSpan spanOf(std::int64_t articleId, std::span<const ReadingSession> sessions,
                               const EventsBySession& bySession) {
  std::int64_t best = 0;
  bool eventDriven = false;
  for (const ReadingSession& session : sessions) {
    // The article test matters for longestSpan, which passes its sessions unfiltered; longestSpans
    // has already grouped them by article.
    if (session.articleId != articleId || !session.endedAt) continue;
    auto it = bySession.find(session.id);
    const std::span<const ReadingEvent> own =
        it == bySession.end() ? std::span<const ReadingEvent>() : std::span<const ReadingEvent>(it->second);
    const auto span = ArticleLongestFocusSpanPolicy::longestContinuousSpanInSession(session.startedAt,
                                                                                   session.endedAt, own);
    best = std::max(best, span.seconds);
    // One interrupted session marks the whole article, even if the longest stretch came from
    // another one: 900 s from an uninterrupted session and 600 s from an interrupted one give 900
    // s, eventDriven.
    eventDriven = eventDriven || span.eventDriven;
  }
  return ArticleLongestFocusSpan(articleId, best, eventDriven ? Source::eventDriven : Source::sessionFallback);
}

}  // namespace

std::string_view toRaw(LongestFocusComputationSource value) {
  return value == Source::eventDriven ? "eventDriven" : "sessionFallback";
}

std::optional<LongestFocusComputationSource> longestFocusComputationSourceFromRaw(std::string_view raw) {
  if (raw == "eventDriven") return Source::eventDriven;
  if (raw == "sessionFallback") return Source::sessionFallback;
  return std::nullopt;
}

void to_json(Json& json, LongestFocusComputationSource value) { json = std::string(toRaw(value)); }

void from_json(const Json& json, LongestFocusComputationSource& value) {
  auto parsed = longestFocusComputationSourceFromRaw(json_fields::toString(json, "source"));
  if (!parsed) json_fields::fail("source", "holds an unknown value");
  value = *parsed;
}

ArticleLongestFocusSpan::ArticleLongestFocusSpan(std::int64_t articleId, std::int64_t longestContinuousActiveSeconds,
                                                 LongestFocusComputationSource source)
    : articleId(articleId),
      longestContinuousActiveSeconds(std::max<std::int64_t>(0, longestContinuousActiveSeconds)),
      source(source) {}

ReadingStatsExtended::ReadingStatsExtended(ReadingStatsSummary summary,
                                           std::vector<ArticleLongestFocusSpan> longestFocusSpans)
    : summary(std::move(summary)), longestFocusSpans(std::move(longestFocusSpans)) {
  // The parameter of the same name has been moved from by now, so the loop must reach the member
  // through this.
  for (const auto& span : this->longestFocusSpans)
    longestContinuousFocusSeconds = std::max(longestContinuousFocusSeconds, span.longestContinuousActiveSeconds);
}

ArticleLongestFocusSpanPolicy::SessionSpan ArticleLongestFocusSpanPolicy::longestContinuousSpanInSession(
    Timestamp startedAt, std::optional<Timestamp> endedAt, std::span<const ReadingEvent> events) {
  if (!endedAt) return {};
  const std::int64_t total = P::secondsBetween(startedAt, endedAt);
  if (total <= 0 || P::isImplausibleSession(total)) return {};
  std::vector<const ReadingEvent*> interruptions;
  for (const ReadingEvent& event : events)
    if (P::isQualifyingIdle(event)) interruptions.push_back(&event);
  // Without an interruption the session is one stretch: 600 s with 20 s deductible give 580. The
  // floor at 0 covers deductions larger than the session itself.
  if (interruptions.empty()) return {std::max<std::int64_t>(0, total - P::deductibleInactiveSeconds(events)), false};
  // The walk below needs time order, which callers need not supply. Only pointers are sorted, so
  // the caller's events stay untouched and must outlive this call, no longer.
  std::stable_sort(interruptions.begin(), interruptions.end(),
                   [](const ReadingEvent* a, const ReadingEvent* b) { return a->occurredAt < b->occurredAt; });

  // A stretch ends at an interruption's time, less the idle time recorded within it, and the next
  // one starts once that interruption's idle period is over.
  const auto stretch = [&](Timestamp from, Timestamp to) {
    // Both ends are inclusive: the interruption that closes a stretch lies exactly at its end, and
    // its idle time has to come off this stretch.
    std::vector<ReadingEvent> within;
    for (const ReadingEvent& event : events)
      if (event.occurredAt >= from && event.occurredAt <= to) within.push_back(event);
    return P::secondsBetween(from, to) - P::deductibleInactiveSeconds(within);
  };
  Timestamp cursor = startedAt;
  std::int64_t best = 0;
  for (const ReadingEvent* interruption : interruptions) {
    best = std::max(best, stretch(cursor, interruption->occurredAt));
    // An idle period past the session's end leaves nothing after it (and no time to overflow).
    cursor = interruption->occurredAt + std::chrono::seconds(std::min(interruption->durationSeconds, total + 1));
  }
  // The time after the last interruption is closed by the session's end and not by an event, so
  // the loop has not measured it.
  best = std::max(best, stretch(cursor, *endedAt));
  return {std::max<std::int64_t>(0, best), true};
}

ArticleLongestFocusSpan ArticleLongestFocusSpanPolicy::longestSpan(std::int64_t articleId,
                                                                   std::span<const ReadingSession> sessions,
                                                                   std::span<const ReadingEvent> events) {
  // Unlike longestSpans, this returns a span even when nothing was read: an article without ended
  // sessions gets 0 seconds and sessionFallback.
  return spanOf(articleId, sessions, eventsBySession(events, nullptr));
}

std::vector<ArticleLongestFocusSpan> ArticleLongestFocusSpanPolicy::longestSpans(
    std::span<const std::int64_t> articleIds, std::span<const ReadingSession> sessions,
    std::span<const ReadingEvent> events) {
  // Sessions and events are grouped once for all articles, and only those of these articles.
  const std::unordered_set<std::int64_t> wanted(articleIds.begin(), articleIds.end());
  std::unordered_map<std::int64_t, std::vector<ReadingSession>> sessionsByArticle;
  std::unordered_set<std::int64_t> sessionIds;
  for (const ReadingSession& session : sessions) {
    if (!wanted.contains(session.articleId)) continue;
    sessionsByArticle[session.articleId].push_back(session);
    // Collected so that events belonging to other articles' sessions are not copied into the
    // grouping below.
    sessionIds.insert(session.id);
  }
  const EventsBySession bySession = eventsBySession(events, &sessionIds);
  std::vector<ArticleLongestFocusSpan> spans;
  std::unordered_set<std::int64_t> seen;
  for (std::int64_t id : articleIds) {
    // An id listed twice yields one span, at its first position.
    if (!seen.insert(id).second) continue;
    auto it = sessionsByArticle.find(id);
    if (it == sessionsByArticle.end()) continue;
    ArticleLongestFocusSpan span = spanOf(id, it->second, bySession);
    if (span.longestContinuousActiveSeconds > 0) spans.push_back(span);
  }
  // The spans were added in the order of articleIds, and a stable sort is what preserves that
  // order among equal lengths.
  std::stable_sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) {
    return a.longestContinuousActiveSeconds > b.longestContinuousActiveSeconds;
  });
  return spans;
}

ReadingStatsExtended summarizeExtended(const ReadingStatsInput& input, const Clock& clock,
                                       const ReadingCalendar& calendar) {
  std::vector<std::int64_t> completed;
  // The bucket is asked instead of completedAt, so an article that was completed and later
  // archived is left out.
  for (const Article& article : input.articles)
    if (articleLibraryBucket(article) == ArticleLibraryBucket::completed) completed.push_back(article.id);
  return ReadingStatsExtended(ReadingStats::summarize(input, clock, calendar),
                              ArticleLongestFocusSpanPolicy::longestSpans(completed, input.sessions, input.events));
}

}  // namespace ls
