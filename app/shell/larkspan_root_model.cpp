#include "app/shell/larkspan_root_model.h"

#include <QGuiApplication>
#include <QTimer>

#include "app/reader/reader_pane_factory.h"
#include "app/reader/reader_pane_model.h"
#include "app/search/global_search_model.h"
#include "app/shell/library_preview_model.h"
#include "app/shell/shell_services.h"
#include "app/ui/app_notifications.h"
#include "app/ui/app_update_controller.h"

namespace ls {

LarkspanRootModel::LarkspanRootModel(ShellServices& services, AppUpdateController* updateController,
                                     AppNotificationCenter* notifications, QObject* parent)
    : QObject(parent),
      services_(services),
      updateController_(updateController),
      notifications_(notifications ? notifications : &AppNotificationCenter::defaultCenter()) {
  library_ = new LibraryPreviewModel([&services] { return services.listArticleSummaries(); }, this);
  library_->reload();
  notes_ = new NotesWindow(services.notesServices(), services.highlightLibraryServices(), &selection_,
                           [&services](std::int64_t id) {
                             try {
                               auto article = services.article(id);
                               return article ? QString::fromStdString(article->title) : QString();
                             } catch (const std::exception&) {
                               return QString();
                             }
                           },
                           this);
  connect(notes_->library(), &HighlightLibraryModel::jumpRequested, this,
            [this](const QString&, qint64 articleId, const QString& excerpt) { jumpTo(articleId, excerpt); });
  connect(&selection_, &ArticleListSelection::refreshChanged, library_, &LibraryPreviewModel::reload);
  connect(&selection_, &ArticleListSelection::articleIdChanged, this, &LarkspanRootModel::selectionArticleChanged);
  connect(&selection_, &ArticleListSelection::readerReloadChanged, this, &LarkspanRootModel::loadOpenArticle);
  // A deferred update reminder may be shown once the app is frontmost again.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state == Qt::ApplicationActive) applicationBecameActive();
    });
  }
  connect(&selection_, &ArticleListSelection::requestedSidebarTabChanged, this, [this] {
    // Until the library sidebar takes these requests, the preview list follows them.
    if (auto tab = selection_.requestedSidebarTab()) {
      selection_.setRequestedSidebarTab(std::nullopt);
      auto raw = LibrarySidebarTabs::rawValue(*tab);
      library_->setTabTitle(QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())));
    }
  });
  // The reader pane, over the application's services (none over a bare database).
  reader_ = makeReaderPaneModel(services, selection_, this);
  if (reader_) {
    reader_->isFocusMode = [this] { return focusMode_; };
    reader_->onToggleFocusMode = [this] { toggleFocusMode(); };
  }
}

LarkspanRootModel::~LarkspanRootModel() {
  removeObservers();
  // Panels of this window must not be closed through a dead view later.
  if (showHighlightLibrary_) services_.panelMutex().notifyClosed(LSPanelIdentity::highlightLibrary);
}

void LarkspanRootModel::setShowHighlightLibrary(bool show) {
  if (show == showHighlightLibrary_) return;
  showHighlightLibrary_ = show;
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
}

void LarkspanRootModel::viewDisappeared() { removeObservers(); }

void LarkspanRootModel::toggleFocusMode() {
  focusMode_ = !focusMode_;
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
  loadOpenArticle();
}

void LarkspanRootModel::loadOpenArticle() {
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

}  // namespace ls
