// What the chief mascot's page costs while it sits on screen: the page in a real window
// (offscreen platform, software scene graph, so every redraw is rasterised on this CPU) for a
// stretch of wall time, reporting the process CPU time as a percentage of one core and the
// frames the window drew. Scenes: the mascot awake (idle, with its micro-motions), asleep
// (settled after its first 90 s), and under reduce motion.
// Seconds per scene: LS_SANCTUARY_IDLE_SECONDS (default 20).

#include <benchmark/benchmark.h>

#include "bench/app/bench_application.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "app/sanctuary/focus_creature_art.h"
#include "app/sanctuary/tindrel_layer_rig.h"
#include "app/sanctuary/tindrel_presence_model.h"
#include "app/shell/shell_qml_module.h"
#include "app/ui/design_tokens.h"
#include "core/time/clock.h"

namespace ls {
namespace {

// Software scene graph, so every redraw is paid on this CPU; it can only be chosen before the
// first window, so not when an earlier benchmark of the run made the application.
void application() {
  if (!QCoreApplication::instance()) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  bench::application();
}

double processCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double sceneSeconds() {
  const char* value = std::getenv("LS_SANCTUARY_IDLE_SECONDS");
  const double seconds = value ? std::atof(value) : 0;
  return seconds > 0 ? seconds : 20;
}

enum class Scene { awake, asleep, reduceMotion };

// The page as the reader shows it, with a presence whose clock runs `ahead` seconds past its
// opening (so the asleep scene starts after the director's sleep).
void BM_ChiefPageIdle(benchmark::State& state) {
  application();
  const auto scene = static_cast<Scene>(state.range(0));
  DesignTokens tokens{nullptr};
  tokens.setSystemIsDark(false);
  tokens.setReduceMotion(scene == Scene::reduceMotion);
  DesignTokens::setShared(&tokens);
  double cpuPercent = 0, framesPerSecond = 0, rigFrames = 0;
  for (auto _ : state) {
    QQmlEngine engine;
    registerShellQmlModule(engine);
    auto ahead = std::make_shared<double>(0);
    auto now = [ahead] {
      return SystemClock::shared()->now() +
             std::chrono::duration_cast<Timestamp::duration>(std::chrono::duration<double>(*ahead));
    };
    auto presence = std::make_unique<TindrelPresenceModel>(ChiefTindrelPresence::driverSeed, now,
                                                           ChiefTindrelPresence::cachedArtwork(), false);
    if (scene == Scene::asleep) *ahead = 100;
    presence->start();
    QVariantMap chief{{"relationshipName", QStringLiteral("相伴")},
                      {"litFraction", 0.55},
                      {"growthProgress", 0.4},
                      {"growthAccessibilityLabel", QStringLiteral("成长阶段：相伴，月相进度")},
                      {"presence", QVariant::fromValue<QObject*>(presence.get())},
                      {"backLabel", QStringLiteral("关闭")}};
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tindrel/Sanctuary/ChiefTindrelCompanionPage.qml")));
    std::unique_ptr<QObject> root(component.createWithInitialProperties({{"chief", chief}}));
    auto* item = qobject_cast<QQuickItem*>(root.get());
    if (!item) {
      state.SkipWithError(component.errorString().toStdString().c_str());
      break;
    }
    QQuickWindow window;
    window.resize(720, 640);
    item->setParentItem(window.contentItem());
    item->setSize({720, 640});
    window.show();
    // Settle the first frames (image decoding, layout) outside the measured stretch.
    {
      QEventLoop settle;
      QTimer::singleShot(1500, &settle, &QEventLoop::quit);
      settle.exec();
    }

    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
    const int rigBefore = presence->frameCount();
    const double seconds = sceneSeconds();
    const double cpuStart = processCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    cpuPercent = 100 * (processCpuSeconds() - cpuStart) / wall;
    framesPerSecond = frames / wall;
    rigFrames = presence->frameCount() - rigBefore;
    window.hide();
    root.reset();
  }
  DesignTokens::setShared(nullptr);
  state.counters["cpuPercentOfOneCore"] = cpuPercent;
  state.counters["windowFramesPerSecond"] = framesPerSecond;
  state.counters["rigFrames"] = rigFrames;
}
BENCHMARK(BM_ChiefPageIdle)
    ->ArgName("scene")
    ->Arg(static_cast<int>(Scene::awake))
    ->Arg(static_cast<int>(Scene::asleep))
    ->Arg(static_cast<int>(Scene::reduceMotion))
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace ls
