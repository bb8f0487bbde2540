#pragma once

// The parts an injected service graph needs that the app benchmarks never use: a browser with no
// open tab and an extractor that finds no article.

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "import/extraction/article_extracting.h"
#include "import/capture/chrome_capturing.h"

namespace ls::bench {

class NoTabs final : public ChromeCapturing {
 public:
  std::vector<ChromeCaptureWindowSnapshot> enumerateAllWindowTabs(std::stop_token) override { return {}; }
  std::string readTabHtml(std::int64_t, std::int64_t, const std::string&, std::stop_token) override { return {}; }
};

class NoExtractor final : public ArticleExtracting {
 public:
  std::optional<ExtractedArticle> extract(const std::string&, const std::optional<std::string>&,
                                          std::stop_token) override {
    return std::nullopt;
  }
};

}  // namespace ls::bench
