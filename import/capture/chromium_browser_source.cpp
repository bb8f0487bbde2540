/*
 * Builds the Chrome entry and the default list, which holds just that entry, on first use and
 * returns references to them.
 */
#include "import/capture/chromium_browser_source.h"

namespace ls {

const ChromiumBrowserSource& ChromiumBrowserSource::chrome() {
  static const ChromiumBrowserSource source{"Google Chrome", "com.google.Chrome"};
  return source;
}

const std::vector<ChromiumBrowserSource>& ChromiumBrowserSource::defaultSources() {
  static const std::vector<ChromiumBrowserSource> sources{chrome()};
  return sources;
}

}  // namespace ls
