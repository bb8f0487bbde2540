#pragma once

// The reading side of the service object: finishing an article and choosing the next, the
// summary and focus figures of a session, the reading statistics and the highlight library.
// Plain C++ over the graph's stores; each store call is one short transaction.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/metrics/reading_stats.h"
#include "core/metrics/session_metrics.h"
#include "core/records/article.h"
#include "core/records/highlight_library_item.h"
#include "core/storage/highlight_store.h"

namespace ls {

struct ServiceGraph;

struct CompleteResult {
  Article completedArticle;  // with its highlight count
  std::optional<std::int64_t> nextArticleId;  // the next readable inbox article
};

struct FocusMetrics {
  std::int64_t activeSeconds = 0;
  std::int64_t interruptionCount = 0;
  friend bool operator==(const FocusMetrics&, const FocusMetrics&) = default;
};

std::vector<HighlightLibraryItem> highlightLibrary(const ServiceGraph& graph, const std::string& query,
                                                   const std::string& topic, HighlightStore::ExportState state);
// Completes (ending the given session, a failure of which is ignored) and picks the next article.
CompleteResult completeArticleAndChooseNext(const ServiceGraph& graph, std::int64_t articleId,
                                            std::optional<std::int64_t> sessionId);
// An open session counts as ending now; nothing is written. Throws RadovIruzi::notFound
// ("session <id>"). A clamped session is logged.
SessionSummary sessionSummary(const ServiceGraph& graph, std::int64_t sessionId, const Article& article);
FocusMetrics perArticleFocusMetrics(const ServiceGraph& graph, std::int64_t sessionId);
// The library's statistics at the graph's time in the user's calendar, from one read of the
// database. Throws the database's errors.
ReadingStatsSummary readingStats(const ServiceGraph& graph);

}  // namespace ls
