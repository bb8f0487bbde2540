#pragma once

// What the reader pane reads for the article it opens, in one piece of work off the interface
// thread (the article, its note, the reading settings, the saved position and the summary of a
// reading session that goes on), and the start of the reading session it is read in, a write of
// its own that the article's showing does not wait for.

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
  // Of `continuing`; none without one or when it cannot be measured.
  std::optional<SessionSummary> sessionSummary;
};

// Reads only. Throws the database's errors of the article's read.
ReaderArticleLoad loadArticleForReading(const ServiceGraph& graph, std::int64_t articleId,
                                        const std::optional<ReadingSession>& continuing);

struct StartedReading {
  ReadingSession session;
  std::optional<SessionSummary> summary;  // none when it cannot be measured
};

// Starts the session `article` is read in; throws the database's errors.
StartedReading startReadingSession(const ServiceGraph& graph, const Article& article);

}  // namespace ls
