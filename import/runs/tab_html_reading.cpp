/*
 * Reads a tab's HTML at its recorded window and index, and falls back to finding the tab by URL
 * when that position no longer holds. A failed read is judged by its message, the open tabs are
 * searched by dedup key, and one second read follows at the place found. Nothing is kept between
 * calls.
 */
#include "import/runs/tab_html_reading.h"

#include "core/linkimport/import_url_dedup.h"
#include "core/text/text.h"
#include "import/capture/chrome_capture_error.h"

namespace ls {

bool shouldRetryByRelocatingTab(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const ChromeCaptureError& captureError) {
    if (captureError.kind() != ChromeCaptureError::Kind::automationFailed) return false;
    const std::string lowered = text::toLower(captureError.message());
    return text::contains(lowered, "invalid index") || text::contains(lowered, "can't get tab") ||
           text::contains(lowered, "can\u2019t get tab");
  } catch (...) {
    return false;
  }
}

std::optional<ChromeCaptureTabSnapshot> relocatedTab(ChromeCapturing& capture, const ChromeCaptureTabSnapshot& tab,
                                                     std::stop_token stop) {
  const std::string key = normalizeImportUrlForDedup(tab.url);
  if (key.empty()) return std::nullopt;
  for (const auto& window : capture.enumerateAllWindowTabs(stop)) {
    for (const auto& candidate : window.tabs) {
      if (normalizeImportUrlForDedup(candidate.url) == key) return candidate;
    }
  }
  return std::nullopt;
}

std::string readTabHtml(ChromeCapturing& capture, const ChromeCaptureTabSnapshot& tab, const std::string& script,
                        std::stop_token stop) {
  try {
    return capture.readTabHtml(tab.windowId, tab.index, script, stop);
  } catch (...) {
    const auto first = std::current_exception();
    if (!shouldRetryByRelocatingTab(first)) throw;
    const auto relocated = relocatedTab(capture, tab, stop);
    // Rethrows the first read's error, which is still the one being handled; an error thrown by
    // the tab search leaves in its place.
    if (!relocated) throw;
    // This read runs in the handler, outside the try, so a second failure goes to the caller and
    // cannot start another search.
    return capture.readTabHtml(relocated->windowId, relocated->index, script, stop);
  }
}

}  // namespace ls
