#pragma once

// Renders the main window offscreen into PNG files (light and dark, empty and with the sample
// library, with a sheet open, and at the smallest window size) and checks that each picture is
// neither blank nor cut off. Needs a QGuiApplication on the offscreen platform.

#include <filesystem>
#include <string>
#include <vector>

namespace ls {

struct ShellScreenshotResult {
  std::filesystem::path file;
  std::vector<std::string> problems;  // empty when the picture passed its checks
};

std::vector<ShellScreenshotResult> renderShellScreenshots(const std::filesystem::path& folder);

// Time from creating a window to its first rendered frame: a bare Qt Quick window, and the main
// window over a library of `articleCount` articles (stored beforehand, not timed), and that window
// on to its frame with the whole list. Milliseconds, the median of `rounds` runs each.
struct ShellStartupMeasure {
  double emptyWindowMs = 0;
  double emptyLibraryMs = 0;  // the main window over an empty library
  double mainWindowMs = 0;
  double mainWindowSettledMs = 0;  // on to the frame that shows the content and every row
};
ShellStartupMeasure measureShellStartup(std::size_t articleCount, int rounds);

}  // namespace ls
