/*
 * Builds the service object around a shared graph, starts its background work and publishes
 * tracked state as signals. The static create gathers the options, has the graph built and then
 * runs scheduleApplicationJobs, at once or through the caller's hook; the constructors themselves
 * schedule nothing. Creation notices and repair results arise on other threads and come back as
 * calls queued on the application object, with a QPointer guarding against an object already gone.
 * The setters compare, assign and only then emit.
 */
#include "app/services/app_services.h"

#include <QCoreApplication>
#include <QPointer>

#include <future>
#include <utility>

#include "app/services/askai/ai_streaming_controller.h"
#include "app/services/background_jobs.h"
#include "app/services/service_graph_builder.h"
#include "app/ui/ls_panel_mutex.h"
#include "import/runs/auto_import_loop.h"
#include "import/runs/link_import_queue_driver.h"
#include "app/services/service_locations.h"
#include "core/channel/distribution_channel.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "import/settings/import_source_preferences.h"

namespace ls {

namespace {

constexpr std::string_view kFounderFeaturesKey = "ls.beta.founderFeaturesEnabled";

}  // namespace

AppServices::AppServices(AppServicesDependencies dependencies, QObject* parent)
    : AppServices(buildInjectedServiceGraph(std::move(dependencies)), parent) {}

AppServices::AppServices(ServiceGraph graph, QObject* parent)
    : QObject(parent),
      graph_(std::make_shared<ServiceGraph>(std::move(graph))),
      startupSleep_(&sleepOnEventLoop),
      exportSleep_(&sleepOnEventLoop),
      aiStreaming_(std::make_unique<AiStreamingController>()),
      panelMutex_(std::make_unique<LSPanelMutex>()) {
  // Creations happen on pool threads; the announcement reaches the object on its own thread,
  // through the application object, which outlives it.
  QPointer<AppServices> self(this);
  graph_->articles->observeCreations([self, pending = storedArticlesAnnounced_](std::int64_t) {
    QCoreApplication* app = QCoreApplication::instance();
    // The exchange lets only the first creation post a call: fifty articles stored before the
    // event loop turns give one signal. The application is tested first, because a flag set
    // without a posted call would never be cleared and would silence later announcements.
    if (!app || pending->exchange(true)) return;
    QMetaObject::invokeMethod(
        app,
        [self, pending] {
          // Cleared before the signal, so an article stored while the slots run posts a new
          // announcement instead of being missed.
          pending->store(false);
          if (self) emit self->articlesStored();
        },
        Qt::QueuedConnection);
  });
  // Automatic work stops as the application quits, before the window and this object go.
  if (auto* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, &AppServices::stopAutomaticWork);
}

AppServices::~AppServices() {
  // A batch still running on the pool stops at its next check and publishes nothing.
  if (chromeBatchCurrent_) chromeBatchCurrent_->store(false);
  chromeBatchStop_.request_stop();
  // After a normal quit this is the second run, as aboutToQuit made the first, so
  // stopAutomaticWork has to bear repetition.
  stopAutomaticWork();
}

std::unique_ptr<AppServices> AppServices::create(ApplicationOptions options) {
  ApplicationGraphOptions graphOptions;
  graphOptions.aiProxySession = std::move(options.aiProxySession);
  graphOptions.founderFeaturesEnabled =
      ImportSourcePreferences::standardDefaults()->boolValue(kFounderFeaturesKey, false);
  graphOptions.dataDirectory = ServiceLocations::dataDirectory();
  graphOptions.chromeBridgeSocketPath = ServiceLocations::chromeBridgeSocketPath();
  auto services = std::make_unique<AppServices>(buildApplicationServiceGraph(std::move(graphOptions)));
  if (options.scheduleJobsWhenReady) {
    // The hook may run its callback after the object is gone, so the callback holds a QPointer and
    // then does nothing.
    options.scheduleJobsWhenReady([services = QPointer<AppServices>(services.get())] {
      if (services) services->scheduleApplicationJobs();
    });
  } else {
    services->scheduleApplicationJobs();
  }
  return services;
}

void AppServices::scheduleApplicationJobs() {
  // Comes first because it sets startupRepairsEnded_, the future that the quality recomputation
  // waits on.
  scheduleStartupRepairs();
  // Dropped tasks run on; each guards itself against the object's end.
  scheduleStartupWeChatDamagedArticleRebuildIfNeeded(std::chrono::seconds(5));
  // The coroutines start at once and their delays run side by side, so the three jobs come due 5,
  // 6 and 7 seconds from now, not one delay after another.
  scheduleStartupStoredImportQualityRecomputationIfNeeded(std::chrono::seconds(6));
  scheduleStartupStoredArticleImageBackfillIfNeeded(std::chrono::seconds(7));
  scheduleStartupWeChatDecryptedDbRefreshIfNeeded();
  scheduleMaintenanceJobs();
  scheduleStartupWeChatGroupActivityIndex();
  scheduleWeChatAutoImportIfNeeded();
  scheduleRssAutoImportIfNeeded();
}

void AppServices::scheduleStartupRepairs() {
  // Left by the opening of the database (a deferred one). A repair that changed which articles
  // need review shows in the lists at once. The stored-quality recomputation waits for its end:
  // the repair judges every article the same way, and the two side by side did it twice at once.
  auto ended = std::make_shared<std::promise<void>>();
  startupRepairsEnded_ = ended->get_future().share();
  QPointer<AppServices> self(this);
  graph_->backgroundJobs->start([database = graph_->database, self, ended](std::stop_token stop) {
    struct Ends {
      std::shared_ptr<std::promise<void>> ended;
      // Fulfilled in a destructor, so waiters are released on the early return and when the repair
      // throws. If the job is dropped without running, the destroyed promise still makes the
      // future ready, but get() then throws.
      ~Ends() { ended->set_value(); }
    } ends{ended};
    if (database->runStartupRepairs(std::move(stop)).changed == 0) return;
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(
          app,
          [self] {
            if (self) emit self->articlesStored();
          },
          Qt::QueuedConnection);
    }
  });
}

bool AppServices::featureGate(FeatureGate feature) const {
  return FeatureGates::isVisible(feature, graph_->founderFeaturesEnabled,
                                 DistributionChannel::current() == DistributionChannel::dev);
}

std::string AppServices::defaultDatabasePath() { return ServiceLocations::defaultDatabasePath(); }
std::string AppServices::defaultFocusSanctuaryPath() { return ServiceLocations::defaultFocusSanctuaryPath().string(); }
std::string AppServices::defaultFocusSanctuaryEvolutionPath() {
  return ServiceLocations::defaultFocusSanctuaryEvolutionPath().string();
}
std::string AppServices::defaultFocusSanctuaryCompanionPath() {
  return ServiceLocations::defaultFocusSanctuaryCompanionPath().string();
}
std::string AppServices::defaultLinkImportQueuePath() { return ServiceLocations::defaultLinkImportQueuePath().string(); }

void AppServices::setActiveChromeImportBatchId(std::optional<QUuid> id) {
  // Two empty values are equal too, so clearing an id that is already clear emits nothing.
  if (id == activeChromeImportBatchId_) return;
  activeChromeImportBatchId_ = std::move(id);
  emit activeChromeImportBatchIdChanged();
}

QString AppServices::activeChromeImportBatchIdText() const {
  return activeChromeImportBatchId_ ? activeChromeImportBatchId_->toString(QUuid::WithoutBraces) : QString();
}

void AppServices::setAutoExportStatuses(std::map<std::int64_t, AutoExportStatus> statuses) {
  if (statuses == autoExportStatuses_) return;
  // Assigned before the signal, so slots that read the map back see the new statuses.
  autoExportStatuses_ = std::move(statuses);
  emit autoExportStatusesChanged();
}

void AppServices::setAutoExportStatus(std::int64_t articleId, std::optional<AutoExportStatus> status) {
  // Edits a copy, because setAutoExportStatuses compares against the stored map: changed in place,
  // it would equal itself and no signal would go out.
  auto statuses = autoExportStatuses_;
  if (status) {
    statuses[articleId] = std::move(*status);
  } else {
    // Erasing an article without a status leaves the copy equal to the stored map, so nothing is
    // emitted.
    statuses.erase(articleId);
  }
  setAutoExportStatuses(std::move(statuses));
}

}  // namespace ls
