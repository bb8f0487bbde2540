#pragma once

// The onboarding's pieces over the running app's services: the sample seeder importing through
// the pasted-HTML import, and the diagnostic report's sources with the browser bridge's line.

#include <qcoro/qcorotask.h>

#include <functional>

#include "app/onboarding/beta_diagnostic_report_provider.h"
#include "app/onboarding/beta_sample_content_seeder.h"

namespace ls {

class AiStreamingController;
class AppServices;

// The service object must outlive the seeder.
BetaSampleContentSeeder makeBetaSampleContentSeeder(AppServices& services);

// The sources of the running app's services; the AI outcomes come from the streaming controller
// when there is one, the bridge probe from the caller.
BetaDiagnosticReportSources betaDiagnosticSourcesOf(AppServices& services, const AiStreamingController* aiStreaming,
                                                    std::function<QCoro::Task<BetaDiagnosticBridgeState>()> bridgeStatus);

// The bridge line from the set-up's standard checker (a ping over the channel's socket and the
// manifest test), made anew for each report and run off the interface thread.
std::function<QCoro::Task<BetaDiagnosticBridgeState>()> standardBetaDiagnosticBridgeStatus();

}  // namespace ls
