#pragma once

// The import roads wired to a service graph: article creation for new previews and WeChat
// drafts, and the environments of the single-link import, the browser batch, the link-queue
// driver and the feed pass. Everything these environments call is blocking and runs on the
// worker thread that runs the road; the graph is held shared so that a late worker never
// outlives it.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "import/runs/chrome_batch_import.h"
#include "import/runs/feed_import_pass.h"
#include "import/runs/import_run_types.h"
#include "import/runs/link_import_queue_driver.h"
#include "import/runs/single_link_import.h"

namespace ls {

struct ServiceGraph;
struct WeChatArticleCandidate;
struct WeChatArticleImportDraft;
class WeChatGroupActivityIndex;

// Stores a preview as a new article with its relevance, score columns and duplicate key, unless
// an article with that key is stored by now; starts the AI rescoring and translation of a new one.
StoredArticle createArticleFromPreview(const ServiceGraph& graph, const std::set<std::string>& vaultTopics,
                                       const ArticleImportPreview& preview);
// The same for a WeChat draft, with the publication date given.
StoredArticle createArticleFromWeChatDraft(const ServiceGraph& graph, const std::set<std::string>& vaultTopics,
                                           const WeChatArticleImportDraft& draft,
                                           std::optional<Timestamp> publishedAt);

// Pages are fetched no further than `reach` (HtmlFetching::fetchHtml).
SingleLinkImportEnvironment makeSingleLinkImportEnvironment(std::shared_ptr<const ServiceGraph> graph,
                                                            std::set<std::string> vaultTopics,
                                                            std::stop_token stop = {},
                                                            std::optional<NetworkReach> reach = std::nullopt);

// `isCurrent` is the batch check; `progress` is called on the batch's thread.
ChromeBatchImportEnvironment makeChromeBatchImportEnvironment(std::shared_ptr<const ServiceGraph> graph,
                                                              std::set<std::string> vaultTopics,
                                                              std::function<bool()> isCurrent,
                                                              std::function<void(const ChromeImportProgress&)> progress);

// The dry run of a browser batch over the graph's capture source and WeChat sources: nothing is
// captured, stored or recorded. Throws what the enumeration or a library read throws.
ChromeImportPlan scanChrome(const std::shared_ptr<const ServiceGraph>& graph, std::stop_token stop = {});

// Prefetch drains run on the thread pool.
LinkImportQueueDriverEnvironment makeLinkImportQueueDriverEnvironment(std::shared_ptr<const ServiceGraph> graph,
                                                                      std::set<std::string> vaultTopics);

FeedImportPassEnvironment makeFeedImportPassEnvironment(std::shared_ptr<const ServiceGraph> graph,
                                                        std::set<std::string> vaultTopics);

// The WeChat-only import of the client's caches and decrypted databases (at most `limit` cache
// entries): RadovIruzi::badRequest("当前 Beta 仅启用 Chrome 导入") with founder features off.
ImportResult importRecentWeChatInternalBrowser(std::shared_ptr<const ServiceGraph> graph,
                                               std::set<std::string> vaultTopics, std::int64_t limit,
                                               std::stop_token stop = {});

// The given WeChat article candidates (a copied link's) through the WeChat pipeline into the
// library, each checked against the library first.
ImportResult importWeChatArticleCandidates(std::shared_ptr<const ServiceGraph> graph, std::set<std::string> vaultTopics,
                                          const std::vector<WeChatArticleCandidate>& candidates,
                                          std::stop_token stop = {});

// The decrypted-database candidates as of each call, from the graph's settings provider, root
// autodetector and clock (copied: the provider does not hold the graph).
std::function<std::vector<WeChatArticleCandidate>()> weChatDecryptedDbCandidatesProvider(const ServiceGraph& graph);

// 30 s later, builds the index from the folder on the thread pool at low priority; returns at
// once. Needs a running application; a failed build leaves the index as it was.
void scheduleWeChatGroupActivityIndexBuild(std::shared_ptr<WeChatGroupActivityIndex> index, std::string dbRoot);

// Starts one refresh of the decrypted WeChat databases with founder features and the source on.
// Only the script the user confirmed in the settings runs; without one the next wait reports the
// refresh as failed.
void startWeChatDecryptedDbRefreshIfNeeded(const ServiceGraph& graph);

// The folder whose group activity the index is built from: the configured or found decrypted
// database root, with founder features and the source on; nothing otherwise.
std::optional<std::string> weChatGroupActivityIndexRoot(const ServiceGraph& graph);

}  // namespace ls
