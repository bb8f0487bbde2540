#pragma once

// The application's article extractor, made on first use: the off-screen page behind it lives in
// the web engine, which the app does not start until something needs it. Blocking, for worker
// threads, as every ArticleExtracting; the extractor itself lives on the application's thread.
// Once the application quits, that thread serves no more hand-offs: a worker waiting for one
// gives up (CancellationError) when `quitting` is requested, whatever its own stop, so that the
// application's wait for its workers at exit ends.

#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "app/services/application_thread_hand_off.h"
#include "import/extraction/article_extracting.h"

namespace ls {

class LazyArticleExtractor final : public ArticleExtracting {
 public:
  explicit LazyArticleExtractor(std::stop_token quitting = {});
  // Hands the extractor back to the application's thread to be deleted there.
  ~LazyArticleExtractor() override;

  std::optional<ExtractedArticle> extract(const std::string& html, const std::optional<std::string>& baseURL,
                                          std::stop_token stop = {}) override;

 private:
  std::stop_token quitting_;
  MadeOnApplicationThread<std::shared_ptr<ArticleExtracting>> extractor_;  // a QObject of the application's thread
};

}  // namespace ls
