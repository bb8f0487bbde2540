#pragma once

// The statistics read straight from the database: only the article columns the statistics use
// (not the text or HTML an article listing carries), the ended sessions and every event, all in
// one read so that the three agree. Rows are read as the reading-session store reads them: an
// unreadable start or event time as the time of the read, an unreadable end as absent, an unknown
// event type as progress.

#include <vector>

#include "core/metrics/reading_calendar.h"
#include "core/metrics/reading_stats.h"
#include "core/time/clock.h"

namespace ls {

class Connection;
class DezavIdazirod;

// Articles with id, kind, counts, completion and removal dates only; in id order.
std::vector<Article> loadReadingStatsArticles(Connection& db);
// Ended sessions, oldest start first.
std::vector<ReadingSession> loadEndedReadingSessions(Connection& db, Timestamp now);
// Every event, oldest first.
std::vector<ReadingEvent> loadAllReadingEvents(Connection& db, Timestamp now);

// The statistics input of the whole library at the clock's time. Throws the database's errors.
ReadingStatsInput loadReadingStatsInput(const DezavIdazirod& database, const Clock& clock);
ReadingStatsSummary readingStats(const DezavIdazirod& database, const Clock& clock, const ReadingCalendar& calendar);

}  // namespace ls
