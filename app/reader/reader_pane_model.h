#pragma once

// The reader pane: which article the reader shows and everything it keeps for it (note, reading
// settings, saved position, the one open reading session), and the pane's reactions to the page,
// the keyboard, the application's activity and its own buttons. The QML pane binds to it and
// holds layout only; the web page is driven through the web view host it owns.
//
// Store calls run off the interface thread: a load reads the article on the pool and the pane shows
// it when it is in (the page revealed 150 ms later), dropping a load a newer one overtook; the
// writes (sessions started and ended, events, positions, the completion) go one at a time in the
// order the pane asks for them, so that a session ends before the next one starts.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/reader/completion_celebration_presentation.h"
#include "app/reader/reader_article_load.h"
#include "app/reader/paste_repair_model.h"
#include "app/reader/reader_feedback_banners.h"
#include "app/reader/reader_reading_progress.h"
#include "app/reader/web_view_reader.h"
#include "app/services/ordered_pool_work.h"
#include "app/ui/ls_panel_mutex.h"
#include "core/metrics/session_metrics.h"
#include "core/records/article.h"
#include "core/records/reading_session.h"
#include "core/sanctuary/focus_session.h"
#include "core/storage/highlight_store.h"

class QQuickWindow;
class QWindow;

namespace ls {

class ArticleListSelection;
class ReaderBlockShortcutMonitor;
class ReaderPageServing;
class ReaderWebSurface;
class ReaderWebViewHost;
class UserDefaults;

class ReaderPaneModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Built with the window's services")
  Q_MOC_INCLUDE("app/reader/reader_web_view_surface.h")

  Q_PROPERTY(bool hasArticle READ hasArticle NOTIFY articleChanged FINAL)
  // From the choice of an article until it is read.
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged FINAL)
  Q_PROPERTY(QString title READ title NOTIFY articleChanged FINAL)
  Q_PROPERTY(QString sourceUrl READ sourceUrl NOTIFY articleChanged FINAL)
  // The source address's host without "www." (the whole address when it has no host); empty
  // without a source.
  Q_PROPERTY(QString sourceLabel READ sourceLabel NOTIFY articleChanged FINAL)
  Q_PROPERTY(bool isCompleted READ isCompleted NOTIFY articleChanged FINAL)
  Q_PROPERTY(bool showsCompleteAction READ showsCompleteAction NOTIFY articleChanged FINAL)
  Q_PROPERTY(bool webviewVisible READ webviewVisible NOTIFY webviewVisibleChanged FINAL)
  Q_PROPERTY(bool pageDark READ pageDark WRITE setPageDark NOTIFY pageDarkChanged FINAL)
  Q_PROPERTY(double contentWidth READ contentWidth NOTIFY articleChanged FINAL)

  Q_PROPERTY(QString selectedText READ selectedText NOTIFY selectionChanged FINAL)
  Q_PROPERTY(bool showsSelectionBubble READ showsSelectionBubble NOTIFY selectionChanged FINAL)
  Q_PROPERTY(bool isWritingThought READ isWritingThought WRITE setWritingThought NOTIFY selectionChanged FINAL)

  Q_PROPERTY(bool readerReachedEnd READ readerReachedEnd NOTIFY readerReachedEndChanged FINAL)
  Q_PROPERTY(bool hasSaveFeedback READ hasSaveFeedback NOTIFY feedbackChanged FINAL)
  Q_PROPERTY(QString saveFeedbackMessage READ saveFeedbackMessage NOTIFY feedbackChanged FINAL)
  Q_PROPERTY(bool hasJumpFeedback READ hasJumpFeedback NOTIFY feedbackChanged FINAL)
  Q_PROPERTY(QString jumpFeedbackMessage READ jumpFeedbackMessage NOTIFY feedbackChanged FINAL)
  Q_PROPERTY(bool jumpFeedbackIsWarning READ jumpFeedbackIsWarning NOTIFY feedbackChanged FINAL)
  Q_PROPERTY(bool saveFeedbackIsWarning READ saveFeedbackIsWarning NOTIFY feedbackChanged FINAL)
  Q_PROPERTY(bool showResumeIndicator READ showResumeIndicator NOTIFY feedbackChanged FINAL)

  Q_PROPERTY(bool hasCompletion READ hasCompletion NOTIFY completionChanged FINAL)
  Q_PROPERTY(QString completionMessage READ completionMessage NOTIFY completionChanged FINAL)
  Q_PROPERTY(QString completionDetail READ completionDetail NOTIFY completionChanged FINAL)
  Q_PROPERTY(QString completionSystemImage READ completionSystemImage NOTIFY completionChanged FINAL)
  // [{kind: "nextArticle", articleId} | {kind: "returnToList"}] in the banner's order.
  Q_PROPERTY(QVariantList completionActions READ completionActions NOTIFY completionChanged FINAL)

  Q_PROPERTY(bool aiPanelOpen READ aiPanelOpen WRITE setAiPanelOpen NOTIFY aiPanelOpenChanged FINAL)
  Q_PROPERTY(QString aiPanelText READ aiPanelText NOTIFY aiPanelOpenChanged FINAL)
  Q_PROPERTY(bool aiReplyShowing READ aiReplyShowing NOTIFY aiReplyShowingChanged FINAL)

  Q_PROPERTY(bool showsTranslationRow READ showsTranslationRow NOTIFY articleChanged FINAL)
  Q_PROPERTY(bool showsTranslationPicker READ showsTranslationPicker NOTIFY articleChanged FINAL)
  // The panels opened from the top bar; each in-window one takes part in the one-panel rule.
  Q_PROPERTY(bool showRecentlyRemoved READ showRecentlyRemoved WRITE setShowRecentlyRemoved NOTIFY panelsChanged FINAL)
  Q_PROPERTY(bool showReadingStats READ showReadingStats WRITE setShowReadingStats NOTIFY panelsChanged FINAL)
  Q_PROPERTY(bool showImportDiagnostics READ showImportDiagnostics WRITE setShowImportDiagnostics NOTIFY panelsChanged FINAL)
  Q_PROPERTY(bool showKnowledgeBaseExport READ showKnowledgeBaseExport WRITE setShowKnowledgeBaseExport NOTIFY
                 panelsChanged FINAL)
  Q_PROPERTY(QVariant knowledgeBaseExportArticleId READ knowledgeBaseExportArticleId NOTIFY panelsChanged FINAL)
  // The window the pane shows in, as its probe last reported it: the window's number (invalid for
  // none) and the window.
  Q_PROPERTY(QVariant sanctuaryReaderWindowNumber READ sanctuaryReaderWindowNumber NOTIFY readerWindowChanged FINAL)
  Q_PROPERTY(QObject* sanctuaryReaderWindow READ sanctuaryReaderWindowObject NOTIFY readerWindowChanged FINAL)
  // The notes drawer (outside the one-panel rule): whether it shows, its tab ("note",
  // "highlights"), the text it was opened with and its mode ("drawer", "directAskAi",
  // "selectionAskAi").
  Q_PROPERTY(bool showCompanion READ showCompanion WRITE setShowCompanion NOTIFY companionChanged FINAL)
  Q_PROPERTY(QString companionTab READ companionTab WRITE setCompanionTab NOTIFY companionChanged FINAL)
  Q_PROPERTY(QString companionSelectedText READ companionSelectedText NOTIFY companionChanged FINAL)
  Q_PROPERTY(QString companionMode READ companionMode NOTIFY companionChanged FINAL)
  Q_PROPERTY(ls::PasteRepairModel* pasteRepair READ pasteRepair NOTIFY pasteRepairChanged FINAL)
  Q_PROPERTY(int translationModeIndex READ translationModeIndex WRITE setTranslationModeIndex NOTIFY
                 translationModeChanged FINAL)

 public:
  // Runs a task after a delay on the event loop; tests pass one they drive by hand.
  using Scheduler = std::function<void(int delayMs, std::function<void()> task)>;

  struct Environment {
    std::shared_ptr<UserDefaults> defaults;  // null: the preferences keep their defaults in memory
    Scheduler scheduler;                     // empty: QTimer on this object
    // What the pane asks of the services beyond the stores; each may be empty.
    std::function<void(std::int64_t articleId)> startAutoExport;
    std::function<void(std::int64_t articleId)> scheduleReExportIfExported;  // 30 s later
    std::function<void(std::optional<std::int64_t> articleId)> loadConversation;
    std::function<void(const std::string& url)> openExternalUrl;  // the desktop's browser
    // Completes the running focus session of the shown article; false when it failed.
    std::function<bool(std::optional<std::int64_t> readingSessionId)> completeSanctuaryForCurrentArticle;
    // Standard output by default; the operations report their failures as one line there.
    std::function<void(const std::string& line)> printLine;
    PasteRepairModel::Repair repairArticle;  // empty: paste repair is not offered
    LSPanelMutex* panelMutex = nullptr;
    // Where the page files go (the channel's cache folder) and who serves them; without a
    // handler the pane shows no page.
    std::filesystem::path cachesRoot;
    ReaderPageServing* schemeHandler = nullptr;
    // When there is no handler yet: gives the folder and the handler at the first page (the web
    // engine's parts are loaded then, not with the window).
    std::function<std::pair<std::filesystem::path, ReaderPageServing*>()> webPages;
  };

  // The selection must outlive the model.
  ReaderPaneModel(ReaderServices services, ArticleListSelection& selection, Environment environment,
                  QObject* parent = nullptr);
  ~ReaderPaneModel() override;

  // The window's focus mode (library column hidden), owned by the root view.
  std::function<bool()> isFocusMode;
  std::function<void()> onToggleFocusMode;

  // --- state, as the Parts of the reader read it ---
  const std::optional<Article>& article() const { return article_; }
  const std::string& note() const { return note_; }
  const ReadingSettings& readingSettings() const { return readingSettings_; }
  ReadingSettings effectiveReadingSettings() const;
  const std::optional<double>& savedScrollPosition() const { return savedScrollPosition_; }
  const std::optional<ReadingSession>& currentSession() const { return currentSession_; }
  const std::optional<SessionSummary>& sessionSummary() const { return sessionSummary_; }
  const std::optional<Timestamp>& sessionResignAt() const { return sessionResignAt_; }
  std::optional<Timestamp> lastProgressEventAt() const { return progress_.lastProgressEventAt(); }
  const std::optional<CompletionCelebrationContent>& completionCelebration() const { return completionCelebration_; }
  const std::vector<CompletionNavigationAction>& completionNavigationActions() const { return completionActions_; }
  const std::optional<FocusSession>& sanctuarySession() const { return sanctuarySession_; }
  long long blockFocusMoveRequestId() const { return blockFocusMoveRequestId_; }
  int blockFocusMoveDirection() const { return blockFocusMoveDirection_; }
  long long blockActionRequestId() const { return blockActionRequestId_; }
  std::optional<ReaderBlockActionKind> blockActionKind() const { return blockActionKind_; }
  const ReaderFeedbackBanners& banners() const { return banners_; }
  ReaderHtmlDocument::TranslationMode translationMode() const;

  bool hasArticle() const { return article_.has_value(); }
  bool loading() const { return loading_; }
  QString title() const;
  QString sourceUrl() const;
  QString sourceLabel() const;
  bool isCompleted() const { return article_ && article_->completedAt.has_value(); }
  bool showsCompleteAction() const;
  bool webviewVisible() const { return webviewVisible_; }
  bool pageDark() const { return pageDark_; }
  void setPageDark(bool dark);
  double contentWidth() const { return readingSettings_.contentWidth; }
  QString selectedText() const { return QString::fromStdString(selectedText_); }
  bool showsSelectionBubble() const { return article_ && (!selectedText_.empty() || isWritingThought_); }
  bool isWritingThought() const { return isWritingThought_; }
  void setWritingThought(bool writing);
  bool readerReachedEnd() const { return progress_.readerReachedEnd(); }
  bool hasSaveFeedback() const { return banners_.saveFeedback().has_value(); }
  QString saveFeedbackMessage() const;
  bool saveFeedbackIsWarning() const { return banners_.saveFeedback() && banners_.saveFeedback()->isWarning; }
  bool hasJumpFeedback() const { return banners_.jumpFeedback().has_value(); }
  QString jumpFeedbackMessage() const;
  bool jumpFeedbackIsWarning() const { return banners_.jumpFeedback() && banners_.jumpFeedback()->isWarning; }
  bool showResumeIndicator() const { return banners_.showResumeIndicator(); }
  bool hasCompletion() const { return completionCelebration_.has_value(); }
  QString completionMessage() const;
  QString completionDetail() const;
  QString completionSystemImage() const;
  QVariantList completionActions() const;
  bool aiPanelOpen() const { return aiPanelOpen_; }
  void setAiPanelOpen(bool open);
  QString aiPanelText() const { return QString::fromStdString(aiPanelText_); }
  bool aiReplyShowing() const { return aiReplyShowing_; }
  bool showsTranslationRow() const;
  bool showsTranslationPicker() const;
  int translationModeIndex() const;
  void setTranslationModeIndex(int index);

  // --- the pane's operations ---
  // The load task: starts when the pane is shown and whenever the selected article or the reload
  // flag changes; a load superseded during its 150 ms wait still reveals the page.
  void loadSelected();
  Q_INVOKABLE void viewAppeared();
  Q_INVOKABLE void viewDisappeared();
  // Application activity: inactive (focus left the application; `toOwnSurface` when one of its
  // own windows took it), active again, quitting.
  void applicationResignedActive(bool toOwnSurface);
  void applicationBecameActive();
  void applicationWillTerminate();
  void endCurrentSessionIfOpen();
  void recordIdleEventIfNeeded();
  // Blocks until the store work asked for so far has run (quitting, tests).
  void waitForStoreWork() const {
    reads_.waitForDone();
    storeWork_.waitForDone();
  }

  // Stores the excerpt on the pool; false when there is no article to keep it for. The feedback
  // banner says whether it was stored; a refused excerpt is selected again.
  Q_INVOKABLE bool saveHighlight(const QString& excerpt, const QString& note);
  Q_INVOKABLE void complete();
  Q_INVOKABLE void chooseCompletionAction(int index);
  Q_INVOKABLE void openAiPanel(const QString& selectedText);
  Q_INVOKABLE void askAiAboutSelection();  // the bubble's and the AI button's: the trimmed selection
  // The selection (or the open thought's excerpt) with the thought; a thought's row closes, with
  // thoughtStored, only once the store has it.
  Q_INVOKABLE void saveSelectionAsHighlight(const QString& thought);
  Q_INVOKABLE void dismissSelection();
  Q_INVOKABLE void tapAiReplyToast();
  Q_INVOKABLE void openSourceLink();
  // An AI answer finished streaming.
  Q_INVOKABLE void aiAnswerCompleted();
  // The paste repair sheet for a stored article (under the one-panel rule); closed by its own
  // buttons or a successful save, which reloads the library and, when shown, the article.
  Q_INVOKABLE void openPasteRepair(qint64 articleId);
  Q_INVOKABLE void closePasteRepair();

  bool showRecentlyRemoved() const { return showRecentlyRemoved_; }
  void setShowRecentlyRemoved(bool show);
  bool showReadingStats() const { return showReadingStats_; }
  void setShowReadingStats(bool show);
  bool showImportDiagnostics() const { return showImportDiagnostics_; }
  void setShowImportDiagnostics(bool show);
  bool showKnowledgeBaseExport() const { return showKnowledgeBaseExport_; }
  void setShowKnowledgeBaseExport(bool show);
  QVariant knowledgeBaseExportArticleId() const;
  // The overflow menu's export entry: the shown article's export card.
  Q_INVOKABLE void openKnowledgeBaseExport();
  // The recently-removed panel's model, made anew at each showing (nothing selected, no pending
  // confirmation) by its PanelModels factory; null without one.
  Q_INVOKABLE QObject* makeRecentlyRemovedModel();

  // The panels other features draw: their models, made anew at each showing. A factory that is
  // not set (or returns null) leaves its panel empty.
  struct PanelModels {
    std::function<QObject*(std::int64_t articleId, std::function<void()> exported, QObject* parent)> knowledgeExport;
    std::function<QObject*(QObject* parent)> importDiagnostics;
    // The library's panels: the recently removed list (changed: it restored or removed articles)
    // and the reading statistics, made once and reset (its invokable reset()) when it closes.
    std::function<QObject*(std::function<void()> changed, QObject* parent)> recentlyRemoved;
    std::function<QObject*(QObject* parent)> readingStats;
  };
  void setPanelModels(PanelModels models);

  // The window probe's report.
  Q_INVOKABLE void setReaderWindow(const QVariant& windowNumber, QObject* window);
  std::optional<std::int64_t> readerWindowNumber() const { return readerWindowNumber_; }
  QVariant sanctuaryReaderWindowNumber() const;
  QWindow* sanctuaryReaderWindow() const;
  QObject* sanctuaryReaderWindowObject() const;
  // The export card's model for knowledgeBaseExportArticleId; null without an article. A finished
  // export reloads the library.
  Q_INVOKABLE QObject* makeKnowledgeExportModel();
  Q_INVOKABLE QObject* makeImportDiagnosticsModel();
  Q_INVOKABLE QObject* readingStatsModel();
  // A panel changed the library (restored or removed articles).
  Q_INVOKABLE void libraryChanged();

  bool showCompanion() const { return showCompanion_; }
  void setShowCompanion(bool show);
  QString companionTab() const { return QString::fromStdString(companionTab_); }
  // The drawer's tab picker: the tab the next opening starts on ("note" or "highlights").
  void setCompanionTab(const QString& tab);
  QString companionSelectedText() const { return QString::fromStdString(companionSelectedText_); }
  QString companionMode() const { return QString::fromStdString(companionMode_); }
  // The notes button: the drawer on the tab it last showed; the AI tab opens the AI drawer.
  Q_INVOKABLE void openCompanion(const QString& tab, const QString& selectedText);
  PasteRepairModel* pasteRepair() const { return pasteRepair_; }
  // A keyboard block shortcut: "moveNext", "movePrevious", "highlight", "askAi", "complete".
  void requestBlockFocusMove(ReaderBlockNavigationDirection direction);
  void requestBlockAction(ReaderBlockActionKind kind);
  void jumpToHighlight(std::int64_t articleId, const std::string& excerpt);

  // --- page events (the web view host's callbacks) ---
  void pageSelectionChanged(const std::string& text);
  void pageScrolled(double fraction);
  void pageLinkActivated(const std::string& url);
  void pageBlockActionText(ReaderBlockActionKind kind, const std::string& text);

  // The web page of the pane: the QML surface (an AttachableReaderWebSurface) registers itself once
  // it exists; the host is rebuilt for a new surface. `availableWidth` is the reader column's width.
  Q_INVOKABLE void attachSurface(QObject* surface);
  // Loads the web engine's parts if they are not yet (they provide the page's surface type); the
  // view calls it before it makes the page.
  Q_INVOKABLE void prepareWebPage();
  // Any surface; `connect` wires the surface's page events to the new host.
  void attachWebSurface(ReaderWebSurface& surface, const std::function<void(ReaderWebViewHost&)>& connect);
  Q_INVOKABLE void setAvailableWidth(double width);
  // The view's inputs now (what the host receives on each update).
  WebViewReader webViewInputs() const;
  ReaderWebViewHost* host() const { return host_.get(); }
  bool shortcutsInstalled() const;

 signals:
  void articleChanged();
  void thoughtStored();
  void loadingChanged();
  void readerWindowChanged();
  void webviewVisibleChanged();
  void pageDarkChanged();
  void selectionChanged();
  void readerReachedEndChanged();
  void feedbackChanged();
  void completionChanged();
  void aiPanelOpenChanged();
  // Each ask: the drawer shows about aiPanelText, also when it was open already.
  void aiPanelRequested();
  void aiReplyShowingChanged();
  void translationModeChanged();
  void importRequested();
  void pasteRepairChanged();
  void panelsChanged();
  void companionChanged();
  void settingsRequested();

 private:
  void schedule(int delayMs, std::function<void()> task);
  void print(const std::string& line) const;
  void selectionArticleChanged();
  void refreshSanctuaryState();
  void setWebviewVisible(bool visible);
  void setSelectedText(std::string text);
  void setAiReplyShowing(bool showing);
  void clearCompletion();
  void handleAiPanelChange(bool open);
  void updatePage();
  void setPanel(bool& flag, LSPanelIdentity identity, bool show);
  void setLoading(bool loading);
  QCoro::Task<void> loadInBackground(std::uint64_t generation, std::int64_t articleId,
                                     std::optional<ReadingSession> continuing);
  QCoro::Task<void> startSession(Article article);
  QCoro::Task<void> completeInBackground();
  bool beginSavingHighlight(std::string excerpt, std::string note, bool closesThought);
  QCoro::Task<void> storeHighlight(HighlightStore::Input input, bool closesThought);
  QCoro::Task<void> openPasteRepairInBackground(std::int64_t articleId);
  void showPasteRepair(const Article& stored);

  const ReaderServices services_;
  ArticleListSelection& selection_;
  Environment env_;
  ReaderFeedbackBanners banners_;
  ReaderReadingProgress progress_;

  std::optional<Article> article_;
  std::string note_;
  bool webviewVisible_ = true;
  bool pageDark_ = false;
  ReadingSettings readingSettings_;
  std::optional<double> savedScrollPosition_;
  std::optional<ReadingSession> currentSession_;
  std::optional<SessionSummary> sessionSummary_;
  std::optional<Timestamp> sessionResignAt_;
  bool sessionResignWhitelisted_ = false;
  std::string selectedText_;
  bool isWritingThought_ = false;
  std::string thoughtExcerptSnapshot_;
  long long blockFocusMoveRequestId_ = 0;
  int blockFocusMoveDirection_ = 0;
  long long blockActionRequestId_ = 0;
  std::optional<ReaderBlockActionKind> blockActionKind_;
  std::string translationModeRaw_ = "original";  // the user default "readerTranslationMode"
  bool aiPanelOpen_ = false;
  std::string aiPanelText_;
  bool sidebarCollapsedByAskAi_ = false;
  bool aiReplyShowing_ = false;
  std::optional<CompletionCelebrationContent> completionCelebration_;
  std::vector<CompletionNavigationAction> completionActions_;
  std::optional<FocusSession> sanctuarySession_;
  std::string loadKey_;
  bool loadedOnce_ = false;
  bool loading_ = false;
  std::uint64_t loadGeneration_ = 0;
  // Moves whenever the reading the pane holds a session for ends; a session started for an
  // earlier one is ended when it lands.
  std::uint64_t sessionGeneration_ = 0;
  bool completing_ = false;
  std::uint64_t pasteRepairRequest_ = 0;
  bool sessionEndedByHiding_ = false;
  // The article the page was built for; scroll reports of an older page are dropped.
  std::optional<std::int64_t> pageArticleId_;
  std::optional<double> availableWidth_;

  ReaderWebSurface* surface_ = nullptr;
  ReaderBlockShortcutMonitor* shortcuts_ = nullptr;
  PasteRepairModel* pasteRepair_ = nullptr;
  bool showRecentlyRemoved_ = false;
  bool showReadingStats_ = false;
  bool showImportDiagnostics_ = false;
  bool showKnowledgeBaseExport_ = false;
  std::optional<std::int64_t> kbExportArticleId_;
  QPointer<QObject> readingStatsModel_;
  PanelModels panelModels_;
  std::optional<std::int64_t> readerWindowNumber_;
  QPointer<QWindow> readerWindow_;
  QPointer<QObject> knowledgeExportModel_;
  QPointer<QObject> importDiagnosticsModel_;
  QPointer<QObject> recentlyRemovedModel_;
  // Drops the model of a panel once its flag is down.
  void releasePanelModels();
  bool showCompanion_ = false;
  std::string companionTab_ = "note";
  std::string companionSelectedText_;
  std::string companionMode_ = "drawer";
  std::unique_ptr<ReaderWebViewHost> host_;
  // Last: they wait for their work before anything that work reports to goes. Reads go apart
  // from the writes, so that an article shows without waiting for a write queued before it.
  OrderedPoolWork storeWork_;
  OrderedPoolWork reads_;
};

}  // namespace ls
