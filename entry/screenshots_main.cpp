// Renders the main window and every panel scene into PNG files: LarkspanScreenshots <folder>. Exits 1 when a picture
// is blank or cut off. LarkspanScreenshots --startup [articles [rounds]] measures instead the time from starting
// the app to its first frame against an empty Qt Quick window (scripts/measure-startup); --first-frame is the app's
// side of that measure.
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/shell/program_entry.h"
#include "app/services/web_engine_parts.h"
#include "screenshots/panel_screenshots.h"
#include "screenshots/shell_screenshots.h"
#include "screenshots/startup_measure.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder> | --startup [articles [rounds]]\n", argv[0]);
    return 2;
  }
  // Started by the measure: the app as the program entry runs it, on the measure's own settings.
  if (std::string(argv[1]) == "--first-frame") return ls::runAppForStartupMeasure(argc, argv);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  ls::prepareWebEngineBeforeApplication();
  QGuiApplication app(argc, argv);
  ls::configureShellApplication(app);
  if (std::string(argv[1]) == "--startup") {
    ls::StartupMeasureOptions options;
    const QString folder = QCoreApplication::applicationDirPath();
    options.emptyWindowProgram = folder + QStringLiteral("/LarkspanEmptyWindow");
    options.appProgram = QCoreApplication::applicationFilePath();
    if (argc > 2) options.articleCount = std::stoul(argv[2]);
    if (argc > 3) options.rounds = std::max(1, std::stoi(argv[3]));
    const auto measure = ls::measureStartup(options);
    for (const auto& problem : measure.problems) std::fprintf(stderr, "%s\n", problem.c_str());
    std::printf(
        "from process start to first frame, median of %d runs each (offscreen, software renderer):\n"
        "  empty Qt Quick window             %7.1f ms\n"
        "  the app, empty library            %7.1f ms  (%.2fx the empty window)\n"
        "  the app, %zu articles          %7.1f ms  (%.2fx the empty window)\n"
        "  the app, %zu articles, whole list on screen at %.1f ms; the interface thread busy for at most %.1f ms "
        "on the way\n",
        options.rounds, measure.emptyWindowMs, measure.emptyLibraryMs, measure.emptyLibraryMs / measure.emptyWindowMs,
        options.articleCount, measure.fullLibraryMs, measure.fullLibraryMs / measure.emptyWindowMs, options.articleCount,
        measure.fullLibrarySettledMs, measure.fullLibraryLongestStallMs);
    return measure.problems.empty() ? 0 : 1;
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
