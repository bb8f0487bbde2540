#pragma once

// What the reader pane reads for the article it opens, in one piece of work off the interface
// thread: the article, its note, the reading settings, the saved position and the reading
// session it is read in (started here unless one goes on), with that session's summary.

#include <cstdint>
#include <optional>
#include <string>

#include "app/services/reading_settings.h"
#include "core/metrics/session_metrics.h"
#include "core/records/article.h"
#include "core/records/reading_session.h"

namespace ls {

struct ServiceGraph;

struct ReaderArticleLoad {
  std::optional<Article> article;  // none when no article has the id
  std::string note;                // empty when there is none or it could not be read
  ReadingSettings readingSettings;
  std::optional<double> scrollPosition;
  // The session started for this reading; none when `continuing` was given, for a missing
  // article and for a completed one (re-read without a session).
  std::optional<ReadingSession> startedSession;
  // Of the session the article is read in; none when that cannot be measured.
  std::optional<SessionSummary> sessionSummary;
};

// Throws the database's errors of the article's read and of starting the session.
ReaderArticleLoad loadArticleForReading(const ServiceGraph& graph, std::int64_t articleId,
                                        const std::optional<ReadingSession>& continuing);

}  // namespace ls
