#pragma once

// What the reader pane reads for the article it opens, in one piece of work off the interface
// thread (the article, its note, the reading settings, the saved position and the summary of a
// reading session that goes on), the start of the reading session it is read in, a write of its
// own that the article's showing does not wait for, and the rest of what the pane needs of the
// services. The composition root builds them over the service graph (app/shell/reader_services.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/services/reading_flow.h"
#include "app/services/reading_settings.h"
#include "core/metrics/session_metrics.h"
#include "core/records/article.h"
#include "core/records/reading_session.h"

namespace ls {

class AppLocalDataWriteBarrier;
class ArticleStore;
class Clock;
class HighlightStore;
class ReadingSessionStore;
struct FocusSanctuaryStores;

struct ReaderArticleLoad {
  std::optional<Article> article;  // none when no article has the id
  std::string note;                // empty when there is none or it could not be read
  ReadingSettings readingSettings;
  std::optional<double> scrollPosition;
  // Of `continuing`; none without one or when it cannot be measured.
  std::optional<SessionSummary> sessionSummary;
};

struct StartedReading {
  ReadingSession session;
  std::optional<SessionSummary> summary;  // none when it cannot be measured
};

// The stores the pane reads and writes on its workers, and the operations over several of them.
// The functions block and throw the database's errors: the pane calls them off the interface
// thread.
struct ReaderServices {
  std::shared_ptr<ArticleStore> articles;
  std::shared_ptr<HighlightStore> highlights;
  std::shared_ptr<ReadingSessionStore> sessions;
  std::shared_ptr<FocusSanctuaryStores> sanctuary;  // none: no focus round
  std::shared_ptr<const Clock> clock;
  AppLocalDataWriteBarrier* localDataWriteBarrier = nullptr;  // none: no page is shown
  // Reads only; the errors are those of the article's read.
  std::function<ReaderArticleLoad(std::int64_t articleId, const std::optional<ReadingSession>& continuing)> loadArticle;
  // Starts the session the article is read in.
  std::function<StartedReading(const Article& article)> startReadingSession;
  std::function<void(double position, std::int64_t articleId)> setScrollPosition;
  std::function<CompleteResult(std::int64_t articleId, std::optional<std::int64_t> sessionId)> completeArticleAndChooseNext;
};

}  // namespace ls
