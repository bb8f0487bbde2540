/*
 * Builds a service object that keeps its database in memory and offers a service object's
 * pasted-HTML import as a callback. What clipboardSmokeServices() returns can be handed to
 * pastedHtmlImportOf() as a shared pointer, and the callback then owns a share of it.
 */
#include "app/shell/clipboard_smoke_services.h"

#include "app/services/app_services.h"
#include "app/services/service_graph_builder.h"
#include "app/services/web_engine_parts.h"
#include "core/storage/dezav_idazirod.h"
#include "import/capture/chrome_browser_availability.h"
#include "import/capture/chromium_browser_source.h"
#include "import/capture/chromium_browser_sources_capture.h"
#include "import/capture/ns_apple_script_runner.h"
#include "import/extraction/article_extracting.h"

namespace ls {

std::unique_ptr<AppServices> clipboardSmokeServices(std::shared_ptr<ArticleExtracting> extractor) {
  AppServicesDependencies dependencies;
  dependencies.database = std::make_shared<const DezavIdazirod>(DezavIdazirod::inMemory());
  dependencies.chromeCapture = std::make_shared<ChromiumBrowserSourcesCapture>(
      ChromiumBrowserSource::defaultSources(), std::make_shared<NSAppleScriptRunner>(),
      std::make_shared<ChromeBrowserAvailability>(), [](const ChromiumBrowserSource&) { return true; },
      ChromiumBrowserSourcesCapture::defaultSourceWallClockBudget);
  // The web engine's parts are requested only if no extractor was passed, so a caller with its own
  // does not reach webEngineParts() here.
  dependencies.extractor = extractor ? std::move(extractor) : webEngineParts().makeArticleExtractor();
  // No vault folder: nothing imported here may reach the user's files.
  dependencies.vaultLocations = ObsidianVault::DefaultLocations{};
  return std::make_unique<AppServices>(std::move(dependencies));
}

ImportClipboardDiagnostics::PastedHtmlImport pastedHtmlImportOf(std::shared_ptr<AppServices> services) {
  // Capturing the pointer by value ties the services' life to the callback; a plain reference
  // would dangle once the caller let go of its share.
  return [services = std::move(services)](QString title, QString html, QString sourceUrl) {
    return services->importPastedHtml(std::move(title), std::move(html), std::move(sourceUrl));
  };
}

}  // namespace ls
