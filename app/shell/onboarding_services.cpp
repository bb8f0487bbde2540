/*
 * Adapts the running service object to the shapes the sample seeder and the diagnostic report
 * take. Mostly it hands over stores and callbacks: an import, a gate look-up or a bridge probe
 * runs only when the receiver calls for it. The callbacks hold the service object by reference, so
 * it must outlive whatever keeps them.
 */
#include "app/shell/onboarding_services.h"

#include <QString>

#include "app/importsetup/chrome_setup_status.h"
#include "app/services/app_services.h"
#include "app/services/askai/ai_streaming_controller.h"
#include "app/services/pool_task.h"
#include "app/services/service_graph.h"
#include "core/time/clock.h"

namespace ls {
namespace {

BetaDiagnosticBridgeState bridgeStateOf(const ChromeSetupStatus& status) {
  using Kind = ChromeSetupStatus::Kind;
  // With no default case the compiler can warn about a kind left out here; a value outside the
  // listed kinds falls through to unavailable.
  switch (status.kind()) {
    case Kind::checking: return BetaDiagnosticBridgeState::checking;
    case Kind::bridgeNotInstalled: return BetaDiagnosticBridgeState::bridgeNotInstalled;
    case Kind::extensionNotConnected: return BetaDiagnosticBridgeState::extensionNotConnected;
    case Kind::legacyUnpacked: return BetaDiagnosticBridgeState::legacyUnpacked;
    case Kind::connected: return BetaDiagnosticBridgeState::connected;
    case Kind::protocolMismatch: return BetaDiagnosticBridgeState::protocolMismatch;
  }
  return BetaDiagnosticBridgeState::unavailable;
}

}  // namespace

BetaSampleContentSeeder makeBetaSampleContentSeeder(AppServices& services) {
  return BetaSampleContentSeeder(services.graph().settings, services.graph().articles,
                                 [&services](std::string title, std::string html, std::string url) -> QCoro::Task<void> {
                                   co_await services.importPastedHtml(QString::fromStdString(title),
                                                                      QString::fromStdString(html),
                                                                      QString::fromStdString(url));
                                 });
}

BetaDiagnosticReportSources betaDiagnosticSourcesOf(AppServices& services, const AiStreamingController* aiStreaming,
                                                    std::function<QCoro::Task<BetaDiagnosticBridgeState>()> bridgeStatus) {
  BetaDiagnosticReportSources sources;
  const ServiceGraph& graph = services.graph();
  sources.database = graph.database;
  sources.importAttempts = graph.importAttempts;
  sources.linkImportQueue = graph.linkImportQueue;
  // Without a controller the events keep the value the sources were made with.
  if (aiStreaming) sources.aiEvents = aiStreaming->recentDiagnosticEvents();
  sources.featureGate = [&services](FeatureGate gate) { return services.featureGate(gate); };
  sources.bridgeStatus = std::move(bridgeStatus);
  // Read once here, so the time is that of gathering the sources, not of a later use of them.
  sources.now = SystemClock::shared()->now();
  return sources;
}

std::function<QCoro::Task<BetaDiagnosticBridgeState>()> standardBetaDiagnosticBridgeStatus() {
  // Captures nothing, so the coroutine needs nothing from its closure once it has been suspended.
  // Status and translation both run on the pool, and only the resulting enum value comes back.
  return []() -> QCoro::Task<BetaDiagnosticBridgeState> {
    auto checking = runOnPool([] { return bridgeStateOf(DefaultChromeSetupStatusChecker::standard()->status()); });
    co_return co_await std::move(checking);
  };
}

}  // namespace ls
