// The entry of the web engine parts' library (see web_engine_parts.h).
#include <QtQml/qqml.h>

#include "app/capture/web_engine_tab_render_capture.h"
#include "app/extraction/article_extractor.h"
#include "app/reader/reader_url_scheme_handler.h"
#include "app/reader/reader_web_view_surface.h"
#include "app/services/web_engine_parts.h"

namespace ls {
namespace {

const WebEngineParts& parts() {
  static const WebEngineParts made = [] {
    // Before anything of the web engine starts, which these parts are the only ones to start.
    registerReaderUrlSchemes();
    qmlRegisterType<ReaderWebViewSurface>("Tindrel.ReaderWeb", 1, 0, "ReaderWebViewSurface");
    WebEngineParts parts;
    parts.makeArticleExtractor = []() -> std::shared_ptr<ArticleExtracting> {
      return std::make_shared<ArticleExtractor>();
    };
    parts.makeTabRenderCapture = []() -> ChromeTabRenderCapturing* { return new WebEngineTabRenderCapture(); };
    parts.readerPages = []() -> ReaderPageServing& { return ReaderWebEnvironment::shared().schemeHandler(); };
    parts.readerCachesRoot = [] { return ReaderWebEnvironment::shared().cachesRoot(); };
    parts.useReaderEnvironment = [](const std::filesystem::path& cachesRoot, const std::filesystem::path& imageFolder) {
      ReaderWebEnvironment::setShared(new ReaderWebEnvironment(cachesRoot, imageFolder));
    };
    return parts;
  }();
  return made;
}

}  // namespace
}  // namespace ls

extern "C" __attribute__((visibility("default"))) const ls::WebEngineParts* ls_web_engine_parts() {
  return &ls::parts();
}
