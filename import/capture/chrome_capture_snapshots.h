#pragma once

// What a tab source reports: windows with their tabs, counted from 1.

#include <cstdint>
#include <string>
#include <vector>

namespace ls {

// One open browser tab. The AppleScript capture names this ChromeCapture::TabSnapshot.
struct ChromeCaptureTabSnapshot {
  // The browser's own window id, or the rewritten id of the multi-source capture.
  std::int64_t windowId = 0;
  // Position of the window in the browser's window order, from 1.
  std::int64_t windowIndex = 0;
  // Position of the tab in its window, from 1; the tab number the read operation takes.
  std::int64_t index = 0;
  std::string title;
  std::string url;

  bool operator==(const ChromeCaptureTabSnapshot&) const = default;
};

// One browser window with its tabs in tab order. ChromeCapture::WindowSnapshot.
struct ChromeCaptureWindowSnapshot {
  std::int64_t index = 0;
  std::int64_t windowId = 0;
  std::vector<ChromeCaptureTabSnapshot> tabs;

  bool operator==(const ChromeCaptureWindowSnapshot&) const = default;
};

}  // namespace ls
