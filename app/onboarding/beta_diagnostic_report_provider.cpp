/*
 * Collects the inputs of a diagnostic report and renders them. The blocking store reads run
 * together on the thread pool; makeReport awaits them, then asks the bridge and the feature gates,
 * derives the diagnostic codes from the counts and passes everything to a Sample. Each source is
 * optional and guarded on its own, so one that is absent or throws leaves its default and the rest
 * of the report is still made.
 */
#include "app/onboarding/beta_diagnostic_report_provider.h"

#include <algorithm>

#include "app/services/pool_task.h"
#include "core/defaults/user_defaults.h"
#include "core/importing/import_attempt_store.h"
#include "core/linkimport/link_import_queue.h"
#include "core/storage/beta_diagnostic_aggregate_store.h"
#include "core/storage/dezav_idazirod.h"

namespace ls {
namespace BetaDiagnosticReportProvider {
namespace {

// Carries the results of the pool job back to the coroutine as one value, so the two share no
// mutable state.
struct Gathered {
  BetaDiagnosticReport::Aggregate aggregate;
  std::vector<ImportDiagnosticEvent> importEvents;
};

// Blocking reads; run on the pool.
Gathered gather(const BetaDiagnosticReportSources& sources) {
  Gathered gathered;
  auto& aggregate = gathered.aggregate;
  // Each store has its own try block, so a database failure does not cost the report its queue
  // count or its import events.
  try {
    if (sources.database) {
      const auto snapshot = BetaDiagnosticAggregateStore(*sources.database).snapshot();
      aggregate.articleCount = snapshot.articleCount();
      aggregate.completedCount = snapshot.completedCount();
      aggregate.highlightCount = snapshot.highlightCount();
      aggregate.sessionCount = snapshot.sessionCount();
      aggregate.importAttemptCount = snapshot.importAttemptCount();
      aggregate.failedImportCount = snapshot.failedImportCount();
    }
  } catch (const std::exception&) {
    // Clears the whole aggregate, including the pending link count, so this block has to stay
    // ahead of the queue block that fills that count.
    aggregate = {};  // a failed count reads as zero
  }
  try {
    if (sources.linkImportQueue) {
      for (const auto& entry : sources.linkImportQueue->snapshot(sources.now)) {
        // Only entries still waiting or in progress count as pending: one queued, one importing
        // and one in another state give 2.
        if (entry.status == LinkImportQueueStatus::queued || entry.status == LinkImportQueueStatus::importing) {
          ++aggregate.pendingLinkImportCount;
        }
      }
    }
  } catch (const std::exception&) {
  }
  try {
    if (sources.importAttempts) {
      // Asks for no more than Sample keeps, so nothing is read only to be cut off later.
      gathered.importEvents = sources.importAttempts->recentDiagnosticEvents(
          static_cast<std::int64_t>(BetaDiagnosticReport::Sample::maxImportEvents));
    }
  } catch (const std::exception&) {
    gathered.importEvents.clear();
  }
  return gathered;
}

}  // namespace

// The first code is present in every report, the others depend on the counts: 2 failed imports and
// 0 articles give all three, 0 failed and 5 articles give just the first.
std::vector<BetaDiagnosticCode> stableDiagnosticCodes(const BetaDiagnosticReport::Aggregate& aggregate) {
  std::vector<BetaDiagnosticCode> codes = {BetaDiagnosticCode::onboardingInstalled};
  if (aggregate.failedImportCount > 0) codes.push_back(BetaDiagnosticCode::importAggregateHasFailures);
  if (aggregate.articleCount == 0) codes.push_back(BetaDiagnosticCode::libraryEmpty);
  return codes;
}

// The switch has no default, which lets the compiler warn when a new kind is not mapped. The
// return after it covers a value outside the enum.
BetaDiagnosticUpdaterState updaterState(const AppUpdateJourneyStatus& status) {
  using K = AppUpdateJourneyStatus::Kind;
  switch (status.kind) {
    case K::unavailable: return BetaDiagnosticUpdaterState::unavailable;
    case K::ready: return BetaDiagnosticUpdaterState::ready;
    case K::checking: return BetaDiagnosticUpdaterState::checking;
    case K::upToDate: return BetaDiagnosticUpdaterState::upToDate;
    case K::updateAvailable: return BetaDiagnosticUpdaterState::updateAvailable;
    case K::downloading: return BetaDiagnosticUpdaterState::downloading;
    case K::readyToInstall: return BetaDiagnosticUpdaterState::readyToInstall;
    case K::installing: return BetaDiagnosticUpdaterState::installing;
    case K::failed: return BetaDiagnosticUpdaterState::failed;
  }
  return BetaDiagnosticUpdaterState::unavailable;
}

BetaDiagnosticChannel channelOf(DistributionChannel channel) {
  switch (channel.value()) {
    case DistributionChannel::dev: return BetaDiagnosticChannel::dev;
    case DistributionChannel::beta: return BetaDiagnosticChannel::beta;
    case DistributionChannel::release: return BetaDiagnosticChannel::release;
  }
  return BetaDiagnosticChannel::unknown;
}

// The parameters are taken by value because the coroutine frame must own them across its
// suspensions; references could dangle once the caller has returned.
QCoro::Task<BetaDiagnosticReport> makeReport(BetaDiagnosticReportSources sources, AppVersionInfo version,
                                             AppUpdateJourneyStatus updateStatus, DistributionChannel channel) {
  // The job gets its own copy of the sources, whose shared pointers keep the stores alive until
  // the reads are done.
  auto pending = runOnPool([sources] { return gather(sources); });
  Gathered gathered = co_await std::move(pending);

  BetaDiagnosticEnvironmentSnapshot environment;
  environment.bridge = BetaDiagnosticBridgeState::unavailable;
  if (sources.bridgeStatus) {
    try {
      // Starts only after the pool reads have finished, so the two waits add up.
      environment.bridge = co_await sources.bridgeStatus();
    } catch (const std::exception&) {
      environment.bridge = BetaDiagnosticBridgeState::unavailable;
    }
  }
  for (FeatureGate gate : FeatureGates::allCases) {
    // Without a gate function each gate is still listed, as off.
    environment.featureGates.push_back({gate, sources.featureGate ? sources.featureGate(gate) : false});
  }
  environment.updater = updaterState(updateStatus);
  environment.channel = channelOf(channel);

  const auto codes = stableDiagnosticCodes(gathered.aggregate);
  // The AI events are copied from the sources, while the import events and the environment are
  // moved and must not be used after this.
  BetaDiagnosticReport::Sample sample(version.appVersion, version.buildNumber, version.macosVersion, codes,
                                      gathered.aggregate, std::move(gathered.importEvents), sources.aiEvents,
                                      std::move(environment));
  co_return sample.render();
}

}  // namespace BetaDiagnosticReportProvider

bool BetaFeaturePolicy::founderFeaturesEnabled(const UserDefaults& defaults) {
  return defaults.boolValue("ls.beta.founderFeaturesEnabled", false);
}

}  // namespace ls
