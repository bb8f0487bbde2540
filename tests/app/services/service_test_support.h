/*
 * Supplies the dependencies that service tests start from: a database file in the test's own
 * folder, a browser without tabs and an extractor that finds nothing. Tests call
 * hermeticDependencies, replace the parts they care about and then build a graph or AppServices
 * from the result.
 */
#pragma once

// A service object on a private database in a temporary folder, built from hermetic parts.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "import/extraction/article_extracting.h"
#include "app/services/app_services.h"
#include "app/services/service_graph_builder.h"
#include "core/storage/dezav_idazirod.h"
#include "import/capture/chrome_capturing.h"
#include "tests/support/temp_dir.h"

namespace ls::test {

class NoTabsCapture final : public ChromeCapturing {
 public:
  std::vector<ChromeCaptureWindowSnapshot> enumerateAllWindowTabs(std::stop_token) override { return {}; }
  // No tab is ever listed, so a call here means that code went on to read a tab it was not given,
  // and the exception makes that visible.
  std::string readTabHtml(std::int64_t, std::int64_t, const std::string&, std::stop_token) override {
    throw std::runtime_error("no tabs");
  }
};

class NoArticleExtractor final : public ArticleExtracting {
 public:
  std::optional<ExtractedArticle> extract(const std::string&, const std::optional<std::string>&,
                                          std::stop_token) override {
    return std::nullopt;
  }
};

inline std::shared_ptr<const DezavIdazirod> openTestDatabase(const TempDir& folder) {
  return std::make_shared<const DezavIdazirod>((folder / "larkspan.sqlite").string(),
                                               ImportedHtmlStartupResanitization::skip);
}

// Opens a database in the folder unless one is passed in. Passing one lets a test fill it first or
// build several service objects on the same data.
inline AppServicesDependencies hermeticDependencies(const TempDir& folder,
                                                    std::shared_ptr<const DezavIdazirod> database = nullptr) {
  AppServicesDependencies dependencies;
  dependencies.database = database ? std::move(database) : openTestDatabase(folder);
  dependencies.chromeCapture = std::make_shared<NoTabsCapture>();
  dependencies.extractor = std::make_shared<NoArticleExtractor>();
  ObsidianVault::DefaultLocations vault;
  // Keeps the vault's support directory inside the temporary folder.
  vault.applicationSupportDirectory = folder.path() / "support";
  dependencies.vaultLocations = vault;
  return dependencies;
}

}  // namespace ls::test
