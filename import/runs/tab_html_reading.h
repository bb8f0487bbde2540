#pragma once

// Reading an open tab's rendered HTML, finding the tab again by its URL when the browser says it
// has moved.

#include <optional>
#include <stop_token>
#include <string>

#include "import/capture/chrome_capture_snapshots.h"
#include "import/capture/chrome_capturing.h"

namespace ls {

// Whether a failed read may be retried at the tab's new position: an automation failure whose
// message, lower-cased, says "invalid index" or "can't get tab" (either apostrophe).
bool shouldRetryByRelocatingTab(const std::exception_ptr& error);

// The first tab, in window and tab order, whose URL has the same dedup key; nothing for an empty
// key (without asking the browser) or when none matches. Listing errors are thrown.
std::optional<ChromeCaptureTabSnapshot> relocatedTab(ChromeCapturing& capture, const ChromeCaptureTabSnapshot& tab,
                                                     std::stop_token stop = {});

// The tab's HTML as the capture source returns it; at most one relocation and one second read.
// Throws the error that ended it.
std::string readTabHtml(ChromeCapturing& capture, const ChromeCaptureTabSnapshot& tab, const std::string& script,
                        std::stop_token stop = {});

}  // namespace ls
