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

}  // namespace ls
