#pragma once

// The application's article extractor, made on first use: the off-screen page behind it lives in
// the web engine, which the app does not start until something needs it. Blocking, for worker
// threads, as every ArticleExtracting; the extractor itself lives on the application's thread.

#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "import/extraction/article_extracting.h"

namespace ls {

class LazyArticleExtractor final : public ArticleExtracting {
 public:
  LazyArticleExtractor();
  // Hands the extractor back to the application's thread to be deleted there.
  ~LazyArticleExtractor() override;

  std::optional<ExtractedArticle> extract(const std::string& html, const std::optional<std::string>& baseURL,
                                          std::stop_token stop = {}) override;

 private:
  std::mutex mutex_;
  std::shared_ptr<ArticleExtracting> extractor_;  // a QObject of the application's thread
};

}  // namespace ls
