#pragma once

// The state and reactions of the main window's root view: the shared selection, focus mode,
// jump requests, the window-wide panels under the one-panel rule, the update hooks and the
// observers of the three application notifications. The QML root view binds to it and holds
// layout only.

#include <QObject>
#include <QHash>
#include <QStringList>
#include <QVariantMap>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

#include "app/notes/notes_window.h"
#include "app/ui/article_list_selection.h"

namespace ls {

class AppUpdateController;
class GlobalSearchModel;
class AppNotificationCenter;
class ReaderPaneModel;
class ChromeImportRuns;
class LibraryImportRunModel;
class LibraryKeyMonitor;
class LibrarySidebarModel;
class ReaderSanctuaryController;
class SanctuaryWindowEvents;
class ShellServices;

class LarkspanRootModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Built by the program entry")

  Q_PROPERTY(ls::ArticleListSelection* selection READ selection CONSTANT FINAL)
  // The notes drawer and the highlight library (NotesWindow); their models are null without
  // notes services.
  Q_PROPERTY(ls::NotesWindow* notes READ notes CONSTANT FINAL)
  Q_MOC_INCLUDE("app/reader/reader_pane_model.h")
  // The reader pane; null when the window runs over a bare database (the preview shows then).
  Q_PROPERTY(ls::ReaderPaneModel* reader READ reader CONSTANT FINAL)
  // The library column's list (LibrarySidebarModel) and its import button and banner
  // (LibraryImportRunModel).
  Q_PROPERTY(QObject* library READ libraryObject CONSTANT FINAL)
  Q_PROPERTY(QObject* importRun READ importRunObject CONSTANT FINAL)
  Q_PROPERTY(bool showSettings READ showSettings WRITE setShowSettings NOTIFY showSettingsChanged FINAL)
  // The reader's focus round (a ReaderSanctuaryController); null without the reader pane.
  Q_PROPERTY(QObject* sanctuary READ sanctuaryObject CONSTANT FINAL)
  // A focus round runs: it holds the full screen, which Escape then leaves alone.
  Q_PROPERTY(bool focusRoundRunning READ focusRoundRunning NOTIFY focusRoundRunningChanged FINAL)
  // The open article as the reader column previews it until the reader pane takes its place.
  Q_PROPERTY(bool hasOpenArticle READ hasOpenArticle NOTIFY openArticleChanged FINAL)
  Q_PROPERTY(QString openTitle READ openTitle NOTIFY openArticleChanged FINAL)
  Q_PROPERTY(QString openMeta READ openMeta NOTIFY openArticleChanged FINAL)
  Q_PROPERTY(QStringList openParagraphs READ openParagraphs NOTIFY openArticleChanged FINAL)
  Q_PROPERTY(bool isFocusMode READ isFocusMode NOTIFY focusModeChanged FINAL)
  // The reader's Ask-AI drawer (an AiFloatingPanelModel), or null.
  Q_PROPERTY(QObject* aiPanel READ aiPanel CONSTANT FINAL)
  Q_PROPERTY(bool showHighlightLibrary READ showHighlightLibrary WRITE setShowHighlightLibrary NOTIFY
                 showHighlightLibraryChanged FINAL)
  Q_PROPERTY(bool showGlobalSearch READ showGlobalSearch WRITE setShowGlobalSearch NOTIFY showGlobalSearchChanged FINAL)
  // The open global search's model (a GlobalSearchModel), made anew for each opening; null while closed.
  Q_PROPERTY(QObject* globalSearch READ globalSearch NOTIFY showGlobalSearchChanged FINAL)
  Q_PROPERTY(bool showOnboardingOnScreen READ showOnboardingOnScreen WRITE setShowOnboardingOnScreen NOTIFY
                 showOnboardingOnScreenChanged FINAL)
  Q_PROPERTY(bool showBetaFeedback READ showBetaFeedback WRITE setShowBetaFeedback NOTIFY showBetaFeedbackChanged FINAL)
  Q_PROPERTY(bool hasUpdateUnavailableReason READ hasUpdateUnavailableReason NOTIFY updateUnavailableReasonChanged FINAL)
  Q_PROPERTY(QString updateUnavailableReason READ updateUnavailableReasonText NOTIFY updateUnavailableReasonChanged FINAL)

 public:
  // The update controller may be absent; the notification centre defaults to the process's.
  LarkspanRootModel(ShellServices& services, AppUpdateController* updateController,
                    AppNotificationCenter* notifications = nullptr, QObject* parent = nullptr);
  ~LarkspanRootModel() override;

  ArticleListSelection* selection() { return &selection_; }
  NotesWindow* notes() const { return notes_; }
  ReaderPaneModel* reader() const { return reader_; }
  LibrarySidebarModel* library() { return library_; }
  QObject* libraryObject() const;
  LibraryImportRunModel* importRun() { return importRun_; }
  QObject* importRunObject() const;
  // None when the service object cannot import.
  ChromeImportRuns* importRuns() { return importRuns_; }
  // Live while the library column is shown.
  LibraryKeyMonitor* libraryKeys() { return libraryKeys_; }
  bool showSettings() const { return showSettings_; }
  void setShowSettings(bool show);
  // Shows the settings at one of its sections (the objectName of its group).
  void showSettingsAt(const QString& section);
  // The section asked for by the last showSettingsAt, once; empty afterwards.
  QString takeRequestedSettingsSection();
  ReaderSanctuaryController* sanctuary() const { return sanctuary_; }
  QObject* sanctuaryObject() const;
  bool focusRoundRunning() const;
  SanctuaryWindowEvents* sanctuaryWindowEvents() const { return sanctuaryEvents_; }
  bool hasOpenArticle() const { return !openTitle_.isEmpty(); }
  QString openTitle() const { return openTitle_; }
  QString openMeta() const { return openMeta_; }
  QStringList openParagraphs() const { return openParagraphs_; }
  bool isFocusMode() const { return focusMode_; }
  QObject* aiPanel();
  bool showHighlightLibrary() const { return showHighlightLibrary_; }
  void setShowHighlightLibrary(bool show);
  bool showGlobalSearch() const { return showGlobalSearch_; }
  void setShowGlobalSearch(bool show);
  QObject* globalSearch() const;
  bool showOnboardingOnScreen() const { return showOnboardingOnScreen_; }
  void setShowOnboardingOnScreen(bool show);
  bool showBetaFeedback() const { return showBetaFeedback_; }
  void setShowBetaFeedback(bool show);
  const std::optional<QString>& updateUnavailableReason() const { return updateUnavailableReason_; }
  bool hasUpdateUnavailableReason() const { return updateUnavailableReason_.has_value(); }
  QString updateUnavailableReasonText() const { return updateUnavailableReason_.value_or(QString()); }

  // When the view is shown and when it goes away.
  Q_INVOKABLE void viewAppeared();
  Q_INVOKABLE void viewDisappeared();
  // The window the reader shows in (a QWindow), for the focus round's window events.
  Q_INVOKABLE void setReaderWindow(QObject* window);
  // The desktop's keys for full screen (F11, Esc): in or out of it, a maximised window staying so.
  Q_INVOKABLE void setFullScreen(QObject* window, bool fullScreen);
  Q_INVOKABLE void toggleFocusMode();
  // A jump target from the highlight library or the global search.
  Q_INVOKABLE void jumpTo(qint64 articleId, const QString& excerpt);
  Q_INVOKABLE void openArticle(qint64 articleId);
  Q_INVOKABLE void clearUpdateUnavailableReason();
  // The browser batch from the import button, the reader or the onboarding; again while it runs,
  // it cancels it.
  Q_INVOKABLE void startInlineChromeImport();
  // The pages of the app's own site that the result banner offers to import after all.
  Q_INVOKABLE void startExplicitOwnedDomainImports(const QStringList& urls);
  // The result banner's close button.
  Q_INVOKABLE void dismissImportRun();
  // The banner's recovery action: "openBrowser", "openImportSourceSettings", "openDiagnosticReport".
  Q_INVOKABLE void performImportRecovery(const QString& kind);
  // The onboarding asks for the diagnostic report: it opens once the onboarding sheet has gone.
  Q_INVOKABLE void requestFeedbackAfterOnboarding();
  // The onboarding's step that starts a browser import.
  Q_INVOKABLE void startImportFromOnboarding();
  // The onboarding sheet has closed, however it was closed.
  Q_INVOKABLE void onboardingClosed();
  // The address of a feature's hosted view (settings, onboarding, diagnostic report) and the
  // properties it is created with; an empty map until that feature's view is in the app.
  Q_INVOKABLE QVariantMap hostedView(const QString& name);
  // The application became active.
  Q_INVOKABLE void applicationBecameActive();
  bool observesNotifications() const { return observing_; }

 signals:
  void focusModeChanged();
  void focusRoundRunningChanged();
  void openArticleChanged();
  void showHighlightLibraryChanged();
  void showGlobalSearchChanged();
  void showOnboardingOnScreenChanged();
  void showBetaFeedbackChanged();
  void showSettingsChanged();
  void updateUnavailableReasonChanged();

 private:
  void installObservers();
  void installSanctuary();
  void removeObservers();
  void notificationPosted(const QString& name);
  void setUpdateUnavailableReason(std::optional<QString> reason);
  void selectionArticleChanged();
  void loadOpenArticle();
  void wireLibrary();
  void importRunStateChanged();
  // The row menu's "重新导入": fetches the page again and reports the result in the column.
  QCoro::Task<void> reimportArticle(qint64 articleId);
  void watchStartupQualityRepair();

  ShellServices& services_;
  QPointer<AppUpdateController> updateController_;
  QPointer<AppNotificationCenter> notifications_;
  ArticleListSelection selection_;
  NotesWindow* notes_ = nullptr;
  ReaderPaneModel* reader_ = nullptr;
  LibrarySidebarModel* library_ = nullptr;
  LibraryImportRunModel* importRun_ = nullptr;
  ChromeImportRuns* importRuns_ = nullptr;
  LibraryKeyMonitor* libraryKeys_ = nullptr;
  bool showSettings_ = false;
  QString requestedSettingsSection_;
  bool pendingFeedbackAfterOnboarding_ = false;
  QHash<QString, QObject*> hostedModels_;
  ReaderSanctuaryController* sanctuary_ = nullptr;
  SanctuaryWindowEvents* sanctuaryEvents_ = nullptr;
  bool focusMode_ = false;
  QString openTitle_;
  QString openMeta_;
  QStringList openParagraphs_;
  bool showHighlightLibrary_ = false;
  bool showGlobalSearch_ = false;
  QPointer<GlobalSearchModel> globalSearch_;
  bool showOnboardingOnScreen_ = false;
  bool showBetaFeedback_ = false;
  std::optional<QString> updateUnavailableReason_;
  bool observing_ = false;
  QMetaObject::Connection observer_;
};

}  // namespace ls
