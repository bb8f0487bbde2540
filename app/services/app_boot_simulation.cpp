/*
 * Fills an AppServicesDependencies by hand and gives it to the AppServices constructor for
 * injected parts, which bypasses AppServices::create and with it the job scheduling. Parts not set
 * here keep whatever that struct starts with.
 */
#include "app/services/app_boot_simulation.h"

#include <filesystem>

#include "import/extraction/article_extracting.h"
#include "app/services/web_engine_parts.h"
#include "app/services/app_services.h"
#include "app/services/service_graph_builder.h"
#include "core/storage/dezav_idazirod.h"
#include "import/capture/chrome_browser_availability.h"
#include "import/capture/chromium_browser_source.h"
#include "import/capture/chromium_browser_sources_capture.h"
#include "import/capture/ns_apple_script_runner.h"

namespace ls {

std::unique_ptr<AppServices> AppBootSimulation::boot(const std::string& path,
                                                    std::shared_ptr<ArticleExtracting> extractor) {
  AppServicesDependencies dependencies;
  // Made first, so a database that cannot be opened throws before the capture or the extractor
  // exists.
  dependencies.database =
      std::make_shared<const DezavIdazirod>(path, ImportedHtmlStartupResanitization::runIfNeeded);
  dependencies.chromeCapture = std::make_shared<ChromiumBrowserSourcesCapture>(
      ChromiumBrowserSource::defaultSources(), std::make_shared<NSAppleScriptRunner>(),
      std::make_shared<ChromeBrowserAvailability>(), [](const ChromiumBrowserSource&) { return true; },
      ChromiumBrowserSourcesCapture::defaultSourceWallClockBudget);
  dependencies.linkPrefetchOptions = LinkPrefetchOptions{false, 5};
  // The web engine is asked for an extractor only when the caller gave none; otherwise
  // webEngineParts() is not touched.
  dependencies.extractor = extractor ? std::move(extractor) : webEngineParts().makeArticleExtractor();
  dependencies.founderFeaturesEnabled = true;
  dependencies.includeWeChatInternalBrowserImport = false;
  dependencies.weChatWindowImportEnabled = true;
  // Exports land beside the database, never in the user's vault.
  ObsidianVault::DefaultLocations vault;
  // For /tmp/run/library.db this is /tmp/run; a bare file name gives an empty path.
  vault.applicationSupportDirectory = std::filesystem::path(path).parent_path();
  dependencies.vaultLocations = vault;
  return std::make_unique<AppServices>(std::move(dependencies));
}

}  // namespace ls
