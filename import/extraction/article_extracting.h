#pragma once

// The readable-article extractor as its users see it. Plain C++, no Qt, so that import code and
// tests can hold any implementation.

#include <optional>
#include <stop_token>
#include <string>

#include "import/extraction/extracted_article.h"

namespace ls {

class ArticleExtracting {
 public:
  virtual ~ArticleExtracting() = default;

  // The readable article of a page's HTML, with the page's absolute address when known; nothing
  // when the page holds no readable article. Blocking: call it from a worker thread. Throws
  // ArticleExtractionError; a stop request before the extraction starts throws CancellationError.
  virtual std::optional<ExtractedArticle> extract(const std::string& html, const std::optional<std::string>& baseURL,
                                                  std::stop_token stop = {}) = 0;
};

}  // namespace ls
