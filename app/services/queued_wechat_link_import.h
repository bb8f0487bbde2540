#pragma once

// A queued WeChat article link: rendered in a tab of the app's own web engine when that gives a
// usable article, else fetched by the WeChat pipeline; stored as new or refreshing the stored
// copy, with its import-attempt rows and the queue entry's status. Blocking; run on a worker.

#include <memory>
#include <set>
#include <string>

#include "core/linkimport/queued_article_link_import.h"
#include "core/wechat/wechat_article_candidate.h"
#include "import/runs/import_run_types.h"

namespace ls {

struct ServiceGraph;
class ChromeTabRenderCapturing;

// Never throws: every failure is the result's reason and the entry's.
ArticleLinkImportProcessingResult processQueuedWeChatArticleLinkImportItem(const ServiceGraph& graph,
                                                                           const std::set<std::string>& vaultTopics,
                                                                           const QueuedArticleLinkImport& entry,
                                                                           const WeChatArticleCandidate& candidate);

// The tab attempt alone.
WeChatChromeTabCaptureOutcome captureWeChatLinkViaChromeTab(const ServiceGraph& graph,
                                                            const WeChatArticleCandidate& candidate,
                                                            ChromeTabRenderCapturing& capture);

}  // namespace ls
