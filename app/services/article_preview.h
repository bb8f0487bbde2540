#pragma once

// Turning the HTML of a captured or fetched page into the article an import would store: the
// readable article when the page's route asks for extraction, sanitised, with its images stored
// locally, titled, judged by the quality gate and counted. Blocking (the extractor and the image
// downloads wait); run it on a worker thread.

#include <stop_token>
#include <string>

#include "core/importing/import_route.h"
#include "import/runs/chrome_batch_candidates.h"
#include "import/runs/import_run_types.h"

namespace ls {

struct ServiceGraph;

// Throws the extractor's error, PageTooComplexError for a page too deep or too large to parse
// (judged before anything parses it), and CancellationError once `stop` is requested (checked
// between the stages); everything else (unreadable page, failed images, parser failures, no
// usable title) still gives a preview.
ArticleImportPreview buildArticlePreview(const ServiceGraph& graph, const std::string& html,
                                         const std::string& sourceUrl, const ImportRoute& route,
                                         const std::string& title, bool usedFallback, std::stop_token stop = {});

// The processing step of a browser batch: the captured tab's preview, or its failure reason.
ChromeTabProcessingOutcome processCapturedChromeTabCandidate(const ServiceGraph& graph,
                                                             const CapturedChromeTabCandidate& candidate,
                                                             std::stop_token stop = {});

}  // namespace ls
