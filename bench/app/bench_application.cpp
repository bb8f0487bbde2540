#include "bench/app/bench_application.h"

#include <QApplication>

#include "app/services/web_engine_parts.h"

#include <cstdlib>

namespace ls::bench {

QApplication& application() {
  static QApplication* app = [] {
    static int argc = 1;
    static char name[] = "ls_bench_app";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    // As the program does: the window benchmark's reader shows a web page.
    prepareWebEngineBeforeApplication();
    return new QApplication(argc, argv);
  }();
  return *app;
}

}  // namespace ls::bench
