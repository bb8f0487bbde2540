#pragma once

// Renders the reader offscreen into PNG files (a Chinese article and an English one shown with
// its translation, each light and dark, and the paste repair sheet) and checks that none is
// blank. Needs a QGuiApplication made after the web engine's and the reader schemes' set-up.

#include <filesystem>
#include <string>
#include <vector>

namespace ls {

struct ReaderScreenshotResult {
  std::filesystem::path file;
  std::vector<std::string> problems;  // empty when the picture passed its checks
};

std::vector<ReaderScreenshotResult> renderReaderScreenshots(const std::filesystem::path& folder);

}  // namespace ls
