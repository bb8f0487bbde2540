// Renders the main window and every panel scene into PNG files: LarkspanScreenshots <folder>. Exits 1 when a picture
// is blank or cut off. LarkspanScreenshots --startup [articles [rounds]] measures the time to the first
// frame against a bare Qt Quick window instead.
#include <QGuiApplication>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/reader/reader_url_scheme_handler.h"
#include "app/shell/panel_screenshots.h"
#include "app/shell/program_entry.h"
#include "app/shell/shell_screenshots.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder> | --startup [articles [rounds]]\n", argv[0]);
    return 2;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  QtWebEngineQuick::initialize();
  ls::registerReaderUrlSchemes();
  QGuiApplication app(argc, argv);
  ls::configureShellApplication(app);
  if (std::string(argv[1]) == "--startup") {
    const std::size_t articles = argc > 2 ? std::stoul(argv[2]) : 10000;
    const int rounds = argc > 3 ? std::max(1, std::stoi(argv[3])) : 5;
    const auto measure = ls::measureShellStartup(articles, rounds);
    std::printf(
        "first frame (median of %d): empty Qt Quick window %.1f ms; main window, empty library %.1f ms; "
        "main window, %zu articles %.1f ms (%.2fx the empty window, %.2fx the empty library); "
        "its whole list on screen at %.1f ms\n",
        rounds, measure.emptyWindowMs, measure.emptyLibraryMs, articles, measure.mainWindowMs,
        measure.mainWindowMs / measure.emptyWindowMs, measure.mainWindowMs / measure.emptyLibraryMs,
        measure.mainWindowSettledMs);
    return 0;
  }
  int failures = 0;
  auto results = ls::renderShellScreenshots(argv[1]);
  for (auto& result : ls::renderPanelScreenshots(ls::panelScreenshotCatalog(), argv[1])) results.push_back(std::move(result));
  for (const auto& result : results) {
    std::printf("%s\n", result.file.string().c_str());
    for (const auto& problem : result.problems) {
      std::fprintf(stderr, "%s: %s\n", result.file.filename().string().c_str(), problem.c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
