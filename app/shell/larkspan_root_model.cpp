#include "app/shell/larkspan_root_model.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QWindow>

#include <utility>

#include "app/shell/reader_companions_wiring.h"
#include "app/shell/reader_pane_factory.h"
#include "app/reader/reader_pane_model.h"
#include "app/shell/sanctuary_app_wiring.h"
#include "app/sanctuary/sanctuary_window_events.h"
#include "app/search/global_search_model.h"
#include "app/importsetup/browser_launching.h"
#include "app/ui/import_outcome_policies.h"
#include "app/library/library_import_run_model.h"
#include "app/library/library_key_monitor.h"
#include "app/library/library_preferences.h"
#include "app/library/library_sidebar_model.h"
#include "app/shell/app_services_shell.h"
#include "app/shell/chrome_import_runs.h"
#include "app/shell/hosted_views.h"
#include "app/ai/ai_floating_panel_model.h"
#include "app/shell/library_preview_model.h"
#include "app/shell/shell_services.h"
#include "core/defaults/user_defaults.h"
#include "core/log/log.h"
#include "app/ui/app_notifications.h"
#include "app/services/pool_task.h"
#include "app/ui/app_update_controller.h"

namespace ls {

LarkspanRootModel::LarkspanRootModel(ShellServices& services, AppUpdateController* updateController,
                                     AppNotificationCenter* notifications, QObject* parent)
    : QObject(parent),
      services_(services),
      updateController_(updateController),
      notifications_(notifications ? notifications : &AppNotificationCenter::defaultCenter()) {
  // The drawer's title from what the window holds already: the reader's article, else the row.
  notes_ = new NotesWindow(services.notesServices(), services.highlightLibraryServices(), &selection_,
                           [this](std::int64_t id) {
                             if (reader_ && reader_->article() && reader_->article()->id == id)
                               return QString::fromStdString(reader_->article()->title);
                             return library_ ? library_->storedTitle(id) : QString();
                           },
                           this);
  connect(notes_, &NotesWindow::libraryJumpRequested, this, &LarkspanRootModel::jumpTo);
  wireLibrary();
  connect(&selection_, &ArticleListSelection::articleIdChanged, this, &LarkspanRootModel::selectionArticleChanged);
  connect(&selection_, &ArticleListSelection::readerReloadChanged, this, &LarkspanRootModel::loadOpenArticle);
  // A deferred update reminder may be shown once the app is frontmost again.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state == Qt::ApplicationActive) applicationBecameActive();
    });
  }
  watchStartupQualityRepair();
  // The reader pane, over the application's services (none over a bare database).
  reader_ = makeReaderPaneModel(services, selection_, this, leaveSanctuaryCompletionToController);
  if (reader_) {
    // The row menu's "粘贴补全内容": the reader's repair form, shown over the window.
    connect(library_, &LibrarySidebarModel::pasteRepairRequested, reader_, &ReaderPaneModel::openPasteRepair);
    reader_->isFocusMode = [this] { return focusMode_; };
    reader_->onToggleFocusMode = [this] { toggleFocusMode(); };
    connectReaderToNotesDrawer(*reader_, *notes_);
    installSanctuary();
  }
}

void LarkspanRootModel::wireLibrary() {
  LibrarySidebarModel::Dependencies deps;
  deps.source = services_.librarySource();
  if (auto defaults = services_.userDefaults()) {
    deps.readSmartSort = [defaults] { return LibraryPreferences::smartSort(*defaults); };
    deps.writeSmartSort = [defaults](bool enabled) { LibraryPreferences::setSmartSort(*defaults, enabled); };
    deps.founderFeaturesEnabled = [defaults] { return LibraryPreferences::founderFeaturesEnabled(*defaults); };
  }
  library_ = new LibrarySidebarModel(std::move(deps), this);
  importRun_ = new LibraryImportRunModel(this);
  libraryKeys_ = new LibraryKeyMonitor(*library_, this);
  libraryKeys_->setWindowName(QStringLiteral("mainWindow"));
  // Read off the interface thread: the window shows before the rows are in.
  library_->reloadInBackground();

  // The column and the window share the open article.
  connect(&selection_, &ArticleListSelection::articleIdChanged, library_,
          [this] { library_->setOpenArticleId(selection_.articleId()); });
  connect(library_, &LibrarySidebarModel::openArticleIdChanged, this,
          [this] { selection_.setArticleId(library_->openArticleId()); });
  connect(&selection_, &ArticleListSelection::refreshChanged, library_, &LibrarySidebarModel::reloadInBackground);
  connect(library_, &LibrarySidebarModel::refreshRequested, &selection_, &ArticleListSelection::toggleRefresh);
  // Articles stored behind the window's back (the automatic imports, the samples) show at once.
  services_.watchStoredArticles(this, [this] { selection_.toggleRefresh(); });
  // The feeds a pass could not read are said under the import button, as a run's failures are.
  services_.watchFeedPassFailures(this, [this](const QString& text) { importRun_->setFeedFailureText(text); });
  connect(&selection_, &ArticleListSelection::requestedSidebarTabChanged, this, [this] {
    if (auto tab = selection_.requestedSidebarTab()) {
      selection_.setRequestedSidebarTab(std::nullopt);
      auto raw = LibrarySidebarTabs::rawValue(*tab);
      library_->applyRequestedTab(QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())));
    }
  });
  // The row menu's "重新导入" runs here and reports back to the column. (The column's own import
  // request, its empty state's action, reaches the window through the sidebar view's
  // importRequested, like the import button.)
  connect(library_, &LibrarySidebarModel::reimportRequested, this, [this](qint64 id) { reimportArticle(id); });

  if (ImportRunServices* imports = services_.importRunServices()) {
    importRuns_ = new ChromeImportRuns(*imports, selection_, {}, this);
    connect(importRuns_, &ChromeImportRuns::stateChanged, this, &LarkspanRootModel::importRunStateChanged);
  }
}

QCoro::Task<void> LarkspanRootModel::reimportArticle(qint64 articleId) {
  QPointer<LarkspanRootModel> self(this);
  std::optional<Article> before;
  try {
    auto reading = runOnPool([services = &services_, articleId] { return services->article(articleId); });
    before = co_await std::move(reading);
  } catch (const std::exception&) {
    before.reset();  // compared as changed
  }
  if (!self) co_return;
  try {
    auto reimporting = services_.reimportArticle(articleId);
    const SingleImportResult result = co_await std::move(reimporting);
    if (!self) co_return;
    library_->presentReimportResult(
        LibrarySidebarReimportPresentation::outcome(result.retainedOriginal, before, result.article));
    if (selection_.articleId() == articleId) selection_.toggleReaderReload();
  } catch (const std::exception& error) {
    if (!self) co_return;
    library_->presentReimportFailure(QString::fromStdString(ChromeImportFailurePresentation::make(error).message));
  }
}

void LarkspanRootModel::watchStartupQualityRepair() {
  auto repair = services_.startupImportQualityRepair();
  if (!repair) return;
  // The repair may change which articles need review; the list reloads once it is done.
  QPointer<LarkspanRootModel> self(this);
  auto future = QtConcurrent::run([repair = *repair]() -> qint64 {
    try {
      return repair.get().changed;
    } catch (const std::exception&) {
      return 0;  // logged by the repair; the list stays as read
    }
  });
  future.then(this, [self](qint64 changed) {
    if (self && changed > 0) self->selection_.toggleRefresh();
  });
}

QObject* LarkspanRootModel::libraryObject() const { return library_; }
QObject* LarkspanRootModel::importRunObject() const { return importRun_; }

void LarkspanRootModel::importRunStateChanged() { importRun_->setState(importRuns_->state()); }

void LarkspanRootModel::startInlineChromeImport() {
  if (importRuns_) importRuns_->startInlineChromeImport();
}

void LarkspanRootModel::startExplicitOwnedDomainImports(const QStringList& urls) {
  if (!importRuns_) return;
  std::vector<std::string> list;
  for (const QString& url : urls) list.push_back(url.toStdString());
  importRuns_->startExplicitOwnedDomainImports(list);
}

void LarkspanRootModel::dismissImportRun() {
  if (importRuns_) importRuns_->dismissResult();
  else importRun_->setState(ChromeImportRunState{});
}

void LarkspanRootModel::performImportRecovery(const QString& kind) {
  if (kind == QLatin1String("openImportSourceSettings")) {
    showSettingsAt(QStringLiteral("sectionImportSources"));
  } else if (kind == QLatin1String("openFeedSettings")) {
    showSettingsAt(QStringLiteral("sectionRss"));
  } else if (kind == QLatin1String("openDiagnosticReport")) {
    // The import records say in words what went wrong with which site; the report for the
    // developers stays in the menu.
    if (ReaderPaneModel* pane = reader()) pane->setShowImportDiagnostics(true);
  } else if (kind == QLatin1String("openBrowser")) {
    // The browser the banner names; nothing happens where it is not installed.
    if (const auto& action = importRun_->content().recoveryAction;
        action && action->kind == ChromeImportRecoveryAction::Kind::openBrowser)
      BrowserLaunching::launch(action->name, action->bundleIdentifier);
  }
}

void LarkspanRootModel::setShowSettings(bool show) {
  if (show == showSettings_) return;
  showSettings_ = show;
  emit showSettingsChanged();
}

void LarkspanRootModel::showSettingsAt(const QString& section) {
  // An open settings window is made anew, so that it opens where asked.
  if (showSettings_) setShowSettings(false);
  requestedSettingsSection_ = section;
  setShowSettings(true);
}

QString LarkspanRootModel::takeRequestedSettingsSection() { return std::exchange(requestedSettingsSection_, QString()); }

void LarkspanRootModel::requestFeedbackAfterOnboarding() {
  pendingFeedbackAfterOnboarding_ = true;
  setShowOnboardingOnScreen(false);
}

void LarkspanRootModel::startImportFromOnboarding() {
  setShowOnboardingOnScreen(false);
  startInlineChromeImport();
}

void LarkspanRootModel::onboardingClosed() { setShowOnboardingOnScreen(false); }

QVariantMap LarkspanRootModel::hostedView(const QString& name) {
  const HostedView* view = HostedViews::find(name);
  if (!view) return {};
  QObject*& model = hostedModels_[name];
  if (!model && view->makeModel) model = view->makeModel(*this, services_, this);
  QVariantMap properties;
  if (!view->modelProperty.isEmpty()) properties.insert(view->modelProperty, QVariant::fromValue(model));
  return {{QStringLiteral("url"), view->url}, {QStringLiteral("properties"), properties}};
}

void LarkspanRootModel::installSanctuary() {
  ReaderSanctuaryWindowContext context;
  context.selection = &selection_;
  context.panelMutex = &services_.panelMutex();
  context.isFocusMode = [this] { return focusMode_; };
  context.toggleFocusMode = [this] { toggleFocusMode(); };
  context.askAiPanelOpen = [this] { return reader_->aiPanelOpen(); };
  context.readerPanelShown = [this] { return notes_->showDrawer() || reader_->showKnowledgeBaseExport(); };
  context.hasSheet = [this] {
    return showHighlightLibrary_ || showGlobalSearch_ || showBetaFeedback_ || showOnboardingOnScreen_ || showSettings_;
  };
  // A window over a bare database (not the application's service object) has no focus rounds.
  auto* app = dynamic_cast<AppServicesShell*>(&services_);
  sanctuary_ = app ? makeReaderSanctuaryController(app->services(), std::move(context), this) : nullptr;
  if (!sanctuary_) return;
  connectReaderToSanctuary(*reader_, *sanctuary_);
  connect(sanctuary_, &ReaderSanctuaryController::viewChanged, this, &LarkspanRootModel::focusRoundRunningChanged);
  sanctuaryEvents_ = new SanctuaryWindowEvents(sanctuary_, this);
}

QObject* LarkspanRootModel::sanctuaryObject() const { return sanctuary_; }

bool LarkspanRootModel::focusRoundRunning() const { return sanctuary_ && sanctuary_->sanctuarySession().has_value(); }

void LarkspanRootModel::setReaderWindow(QObject* window) {
  if (sanctuaryEvents_) sanctuaryEvents_->setReaderWindow(qobject_cast<QWindow*>(window));
}

void LarkspanRootModel::setFullScreen(QObject* window, bool fullScreen) {
  QWindowSanctuaryReaderWindow target(qobject_cast<QWindow*>(window));
  if (fullScreen) target.enterFullScreen();
  else target.leaveFullScreen();
}

LarkspanRootModel::~LarkspanRootModel() {
  removeObservers();
  // Panels of this window must not be closed through a dead view later.
  if (showHighlightLibrary_) services_.panelMutex().notifyClosed(LSPanelIdentity::highlightLibrary);
}

void LarkspanRootModel::setShowHighlightLibrary(bool show) {
  if (show == showHighlightLibrary_) return;
  showHighlightLibrary_ = show;
  notes_->setLibraryOpen(show);
  // The panel joins the one-panel rule while its content is shown.
  if (show) {
    QPointer<LarkspanRootModel> self(this);
    services_.panelMutex().requestOpen(LSPanelIdentity::highlightLibrary, [self] {
      if (self) self->setShowHighlightLibrary(false);
    });
  } else {
    services_.panelMutex().notifyClosed(LSPanelIdentity::highlightLibrary);
  }
  emit showHighlightLibraryChanged();
}

void LarkspanRootModel::setShowGlobalSearch(bool show) {
  if (show == showGlobalSearch_) return;
  showGlobalSearch_ = show;
  // Each opening starts from an empty field; a search still running for the last one is dropped.
  if (globalSearch_) globalSearch_->deleteLater();
  globalSearch_ = nullptr;
  if (show) {
    globalSearch_ = new GlobalSearchModel(services_.globalSearchRunner(), this);
    connect(globalSearch_, &GlobalSearchModel::selected, this,
            [this](const QString&, qint64 articleId, const QString& excerpt) { jumpTo(articleId, excerpt); });
  }
  if (show) {
    QPointer<LarkspanRootModel> self(this);
    services_.panelMutex().requestOpen(LSPanelIdentity::globalSearch, [self] {
      if (self) self->setShowGlobalSearch(false);
    });
  } else {
    services_.panelMutex().notifyClosed(LSPanelIdentity::globalSearch);
  }
  emit showGlobalSearchChanged();
}

QObject* LarkspanRootModel::globalSearch() const { return globalSearch_; }

void LarkspanRootModel::setShowOnboardingOnScreen(bool show) {
  if (show == showOnboardingOnScreen_) return;
  showOnboardingOnScreen_ = show;
  emit showOnboardingOnScreenChanged();
  // The diagnostic report asked for inside the onboarding opens only once its sheet has gone.
  if (!show && pendingFeedbackAfterOnboarding_) {
    pendingFeedbackAfterOnboarding_ = false;
    setShowBetaFeedback(true);
  }
}

void LarkspanRootModel::setShowBetaFeedback(bool show) {
  if (show == showBetaFeedback_) return;
  showBetaFeedback_ = show;
  emit showBetaFeedbackChanged();
}

void LarkspanRootModel::setUpdateUnavailableReason(std::optional<QString> reason) {
  if (reason == updateUnavailableReason_) return;
  updateUnavailableReason_ = std::move(reason);
  emit updateUnavailableReasonChanged();
}

void LarkspanRootModel::clearUpdateUnavailableReason() { setUpdateUnavailableReason(std::nullopt); }

void LarkspanRootModel::viewAppeared() {
  if (updateController_) updateController_->setReading(selection_.articleId().has_value());
  installObservers();
  libraryKeys_->setEnabled(!focusMode_);
  if (sanctuary_) sanctuary_->readerAppeared();
}

void LarkspanRootModel::viewDisappeared() {
  removeObservers();
  libraryKeys_->setEnabled(false);
  if (sanctuary_) sanctuary_->readerDisappeared();
}

void LarkspanRootModel::toggleFocusMode() {
  focusMode_ = !focusMode_;
  // The column's keys go with the column.
  if (observing_) libraryKeys_->setEnabled(!focusMode_);
  emit focusModeChanged();
}

void LarkspanRootModel::jumpTo(qint64 articleId, const QString& excerpt) {
  selection_.requestJump(articleId, excerpt);
  setShowHighlightLibrary(false);
  setShowGlobalSearch(false);
}

void LarkspanRootModel::openArticle(qint64 articleId) { selection_.setArticleId(articleId); }

void LarkspanRootModel::applicationBecameActive() {
  if (updateController_) updateController_->applicationDidBecomeActive();
}

void LarkspanRootModel::selectionArticleChanged() {
  if (updateController_) updateController_->setReading(selection_.articleId().has_value());
  // The focus-mode switch sits in the reader's top bar, which shows only with an article: with
  // none left open, the library comes back rather than leave the window without a way back.
  if (focusMode_ && !selection_.articleId()) toggleFocusMode();
  loadOpenArticle();
}

void LarkspanRootModel::loadOpenArticle() {
  // The reader shows the article itself; the plain preview is for a window without one.
  if (reader_) return;
  std::optional<Article> article;
  if (auto id = selection_.articleId()) {
    try {
      article = services_.article(*id);
    } catch (const std::exception&) {
      article.reset();  // an unreadable article shows as none open
    }
  }
  QString title, meta;
  QStringList paragraphs;
  if (article) {
    const LibraryPreviewRow row = LibraryPreviewRules::row(*article, std::chrono::system_clock::now());
    title = row.title;
    meta = row.source + QStringLiteral(" · ") + row.dateLabel;
    paragraphs = LibraryPreviewRules::paragraphs(article->content);
  }
  if (title == openTitle_ && meta == openMeta_ && paragraphs == openParagraphs_) return;
  openTitle_ = title;
  openMeta_ = meta;
  openParagraphs_ = paragraphs;
  emit openArticleChanged();
}

void LarkspanRootModel::installObservers() {
  if (observing_ || !notifications_) return;
  // Queued: an observer schedules its work instead of acting inside the post.
  observer_ = connect(notifications_, &AppNotificationCenter::posted, this, &LarkspanRootModel::notificationPosted,
                      Qt::QueuedConnection);
  observing_ = true;
}

void LarkspanRootModel::removeObservers() {
  if (!observing_) return;
  disconnect(observer_);
  observing_ = false;
}

void LarkspanRootModel::notificationPosted(const QString& name) {
  if (name == QLatin1String(AppNotificationNames::betaReopenOnboardingRequested)) {
    setShowOnboardingOnScreen(true);
  } else if (name == QLatin1String(AppNotificationNames::betaFeedbackRequested)) {
    setShowBetaFeedback(true);
  } else if (name == QLatin1String(AppNotificationNames::checkForUpdatesRequested)) {
    if (updateController_ && updateController_->canCheckForUpdates()) {
      updateController_->checkForUpdates();
    } else {
      setUpdateUnavailableReason(updateController_ ? updateController_->statusMessage()
                                                   : QString::fromStdString(AppUpdateJourneyStatus::unavailable().message()));
    }
  }
}

QObject* LarkspanRootModel::aiPanel() { return services_.aiPanel(); }

}  // namespace ls
