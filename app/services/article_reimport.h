#pragma once

// Drafting a link again from the browser's open tab or the network, and re-importing a stored
// article through the store's content-upgrade check. Blocking; run on a worker thread.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "core/net/network_reach.h"
#include "import/runs/import_run_types.h"

namespace ls {

struct ServiceGraph;

// The page of the link from the first open tab with the same duplicate key, else fetched when
// the link's route allows it; RadovIruzi::conflict("needs_open_tab") otherwise. An unreachable
// browser bridge counts as no open tab. Throws the capture's other errors, and the script's,
// fetcher's and extractor's. A fetch goes no further than `reach` (HtmlFetching::fetchHtml).
ImportDraft makeImportDraftForUrl(const ServiceGraph& graph, const std::string& url, std::stop_token stop = {},
                                  std::optional<NetworkReach> reach = std::nullopt);

// Drafts the article's source URL and offers the new content to the content-upgrade check; one
// import-attempt row per outcome. Throws notFound, badRequest for an article without a source,
// and every drafting and store error (after its failed row).
SingleImportResult reimportArticleResult(const ServiceGraph& graph, std::int64_t id, std::stop_token stop = {});

}  // namespace ls
