#pragma once

// Gathers one diagnostic report from the running app: counts from the database and the link
// queue, the newest import attempts and AI outcomes, and the states of the channel, the browser
// bridge, the updater and the feature gates. Only reads; never fails (a failed read gives zeros
// or no lines).

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/onboarding/beta_diagnostic_report.h"
#include "app/ui/app_update_rules.h"
#include "app/ui/app_version_info.h"
#include "core/channel/distribution_channel.h"
#include "core/time/timestamp.h"

namespace ls {

class DezavIdazirod;
class ImportAttemptStore;
class LinkImportQueue;
class UserDefaults;

struct BetaDiagnosticReportSources {
  std::shared_ptr<const DezavIdazirod> database;
  std::shared_ptr<ImportAttemptStore> importAttempts;
  std::shared_ptr<LinkImportQueue> linkImportQueue;
  // The AI outcomes held in memory, newest first.
  std::vector<AiDiagnosticEvent> aiEvents;
  std::function<bool(FeatureGate)> featureGate;
  // Asks the browser bridge how it is (a real ping); null reports "unavailable".
  std::function<QCoro::Task<BetaDiagnosticBridgeState>()> bridgeStatus;
  Timestamp now{};
};

namespace BetaDiagnosticReportProvider {

// The reads run on the thread pool, so the interface stays responsive.
QCoro::Task<BetaDiagnosticReport> makeReport(BetaDiagnosticReportSources sources, AppVersionInfo version,
                                             AppUpdateJourneyStatus updateStatus, DistributionChannel channel);

std::vector<BetaDiagnosticCode> stableDiagnosticCodes(const BetaDiagnosticReport::Aggregate& aggregate);
BetaDiagnosticUpdaterState updaterState(const AppUpdateJourneyStatus& status);
BetaDiagnosticChannel channelOf(DistributionChannel channel);

}  // namespace BetaDiagnosticReportProvider

namespace BetaFeaturePolicy {
// "ls.beta.founderFeaturesEnabled"; false when absent. The app never writes it.
bool founderFeaturesEnabled(const UserDefaults& defaults);
}  // namespace BetaFeaturePolicy

}  // namespace ls
