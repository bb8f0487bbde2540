/*
 * Runs the reader pane: it follows the selected article, loads it in the background, keeps the
 * reading session and turns page and key events into store writes and signals. A selection change
 * goes through loadSelected to loadInBackground, which starts a session and updates the page; page
 * events come back through the callbacks set in webViewInputs. Article, highlight and session
 * writes queue on storeWork_, article reads on reads_. Since coroutines resume later, each holds a
 * QPointer to the pane, and the counters for loads, sessions and repair requests tell it whether
 * its answer is still wanted.
 */
#include "app/reader/reader_pane_model.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdio>
#include <set>
#include <tuple>

#include "app/reader/reader_block_shortcut_monitor.h"
#include "app/reader/reader_pane_rules.h"
#include "app/reader/reader_web_view_host.h"
#include "app/reader/reader_web_surface.h"
#include "app/services/web_engine_parts.h"
#include "app/ui/article_list_selection.h"
#include "app/ui/ls_panel_mutex.h"
#include "app/ui/user_error_text.h"
#include "core/defaults/user_defaults.h"
#include "core/importing/import_source_hosts.h"
#include "core/records/reading_event.h"
#include "core/sanctuary/focus_sanctuary_companion_store.h"
#include "core/sanctuary/focus_sanctuary_store.h"
#include "core/sanctuary/focus_sanctuary_stores.h"
#include "core/storage/article_store.h"
#include "core/storage/highlight_store.h"
#include "core/storage/note_store.h"
#include "core/storage/reader_session_event_policy.h"
#include "core/storage/reading_session_store.h"
#include "core/net/url.h"
#include "core/text/text.h"

namespace ls {
namespace {

constexpr const char* kTranslationModeKey = "readerTranslationMode";

std::string trimmed(const std::string& text) { return text::trimWhitespace(text); }

}  // namespace

ReaderPaneModel::ReaderPaneModel(ReaderServices services, ArticleListSelection& selection, Environment environment,
                                 QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      selection_(selection),
      env_(std::move(environment)),
      banners_([this](int delayMs, std::function<void()> task) { schedule(delayMs, std::move(task)); },
               [this] { emit feedbackChanged(); }) {
  // Both signals lead to the same key comparison, so one that leaves the key unchanged loads
  // nothing. A jump request only refreshes the page inputs.
  connect(&selection_, &ArticleListSelection::articleIdChanged, this, &ReaderPaneModel::selectionArticleChanged);
  connect(&selection_, &ArticleListSelection::readerReloadChanged, this, &ReaderPaneModel::selectionArticleChanged);
  connect(&selection_, &ArticleListSelection::jumpRequestIdChanged, this, &ReaderPaneModel::updatePage);
  shortcuts_ = new ReaderBlockShortcutMonitor(*this);
  if (env_.defaults) translationModeRaw_ = env_.defaults->string(kTranslationModeKey, "original");
  // The cast fails when only a core application, or none, is running; the pane then works without
  // the activity and quit hooks.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state == Qt::ApplicationActive) {
        applicationBecameActive();
      } else if (state == Qt::ApplicationInactive) {
        // Focus that moved to one of the app's own windows is no inactivity of the reader.
        applicationResignedActive(QGuiApplication::focusWindow() != nullptr);
      }
    });
    connect(app, &QCoreApplication::aboutToQuit, this, &ReaderPaneModel::applicationWillTerminate);
  }
}

ReaderPaneModel::~ReaderPaneModel() = default;

// The Qt timer takes the pane as its context, so the task is dropped if the pane is destroyed
// first. An injected scheduler has to keep to the same rule, because several tasks capture this.
void ReaderPaneModel::schedule(int delayMs, std::function<void()> task) {
  if (env_.scheduler) {
    env_.scheduler(delayMs, std::move(task));
    return;
  }
  QTimer::singleShot(delayMs, this, std::move(task));
}

void ReaderPaneModel::print(const std::string& line) const {
  if (env_.printLine) {
    env_.printLine(line);
    return;
  }
  std::printf("%s\n", line.c_str());
  // Flushed so that the line appears at once even when the output is a pipe or a file.
  std::fflush(stdout);
}

// --- loading ---

void ReaderPaneModel::selectionArticleChanged() {
  // The load key: another article, or the reload flag toggled; nothing else starts a load.
  const std::string key = ReaderContentReloadIdentity::key(selection_.articleId(), selection_.readerReload());
  // loadedOnce_ lets the very first load through whatever the key holds at that moment.
  if (loadedOnce_ && key == loadKey_) return;
  loadSelected();
}

// Decides at once what the load means for the session and leaves the reading of the store to
// loadInBackground. Raising loadGeneration_ first makes any load still waiting recognise that it
// was overtaken. Without an article everything is cleared here and no background work starts.
// viewAppeared calls this directly, past the key comparison, when the pane returns after its
// session was ended.
void ReaderPaneModel::loadSelected() {
  loadedOnce_ = true;
  loadKey_ = ReaderContentReloadIdentity::key(selection_.articleId(), selection_.readerReload());
  clearCompletion();
  // A session ended when the pane went away is over: reading on, even the same article, starts
  // a new one instead of writing into the closed one.
  if (sessionEndedByHiding_) currentSession_.reset();
  sessionEndedByHiding_ = false;
  const std::uint64_t generation = ++loadGeneration_;

  const std::optional<qint64> id = selection_.articleId();
  if (!id) {
    // Has to precede the reset of currentSession_, whose id both the idle event and the end need.
    endCurrentSessionIfOpen();
    // A session start still under way sees the changed number when it returns and ends its session
    // instead of adopting it.
    ++sessionGeneration_;
    article_.reset();
    currentSession_.reset();
    sessionSummary_.reset();
    savedScrollPosition_.reset();
    banners_.clearResumeIndicator();
    progress_.clear();
    // With no page article, scroll reports that still arrive from the old page are ignored by
    // pageScrolled.
    pageArticleId_.reset();
    setSelectedText({});
    if (env_.loadConversation) env_.loadConversation(std::nullopt);
    // A load this one overtook hid the page and no longer reveals it.
    if (loading_) setWebviewVisible(true);
    setLoading(false);
    emit articleChanged();
    emit readerReachedEndChanged();
    return;
  }

  // Hidden before the new article is read, so the old page is not shown under the new selection;
  // the delayed task at the end of loadInBackground reveals it.
  setWebviewVisible(false);
  std::optional<ReadingSession> continuing;
  // The same article again, as on a reload, carries its open session on. Any other article ends
  // the session and makes loadInBackground start a new one.
  if (currentSession_ && currentSession_->articleId == *id) {
    continuing = currentSession_;
  } else {
    endCurrentSessionIfOpen();
    currentSession_.reset();
    sessionResignAt_.reset();
    ++sessionGeneration_;
  }
  if (env_.loadConversation) env_.loadConversation(*id);
  setLoading(true);
  loadInBackground(generation, *id, std::move(continuing));
}

// Parameters are taken by value because the coroutine outlives the call. It runs in three steps:
// read on the pool, drop the result if overtaken, then replace the pane's state and only
// afterwards emit the signals, so listeners find article, note and settings already matching.
QCoro::Task<void> ReaderPaneModel::loadInBackground(std::uint64_t generation, std::int64_t articleId,
                                                    std::optional<ReadingSession> continuing) {
  QPointer<ReaderPaneModel> self(this);
  std::optional<ReaderArticleLoad> load;
  try {
    // The worker gets copies of the loader and its arguments and touches no member of the pane,
    // which may be destroyed while it runs.
    auto reading = reads_.run(
        [read = services_.loadArticle, articleId, continuing] { return read(articleId, continuing); });
    load = co_await std::move(reading);
  } catch (const std::exception& error) {
    if (self) self->print(std::string("load article failed: ") + error.what());
  }
  // Overtaken: a newer load shows its own article.
  if (!self || generation != self->loadGeneration_) co_return;

  const bool startsNewSession = !continuing;
  // An empty load means that the read threw. An article no longer in the store is a different
  // case: the load exists and its article is empty.
  if (load) {
    article_ = std::move(load->article);
    note_ = std::move(load->note);
    readingSettings_ = std::move(load->readingSettings);
    savedScrollPosition_ = load->scrollPosition;
    banners_.triggerResumeIndicator(savedScrollPosition_);
    // At this point currentSession_ is set only for a continued reading; a new session brings its
    // own summary later, in startSession.
    sessionSummary_ = article_ && currentSession_ ? load->sessionSummary : std::nullopt;
    refreshSanctuaryState();
  } else {
    // A failed read also closes a session that was to continue, since there is no article left on
    // screen to read.
    endCurrentSessionIfOpen();
    article_.reset();
    currentSession_.reset();
    sessionSummary_.reset();
    savedScrollPosition_.reset();
    banners_.clearResumeIndicator();
  }
  progress_.beginLoad(articleId, startsNewSession);
  pageArticleId_ = article_ ? std::optional<std::int64_t>(article_->id) : std::nullopt;
  // Asked before anything is told of the article, which may choose another at once. No session is
  // asked for an article that is not in the store (it may have been deleted while it was
  // selected), nor for a completed one, which is re-read without a session.
  if (startsNewSession && article_ && ReaderReReadPresentation::shouldStartReadingSession(article_->completedAt))
    startSession(*article_);
  setSelectedText({});
  setLoading(false);
  emit articleChanged();
  emit readerReachedEndChanged();
  updatePage();
  // A newer load reveals its own page; one that was superseded still shows the page it hid.
  schedule(ReaderFeedbackTimings::kPageRevealDelayMs, [this] { setWebviewVisible(true); });
}

// Creates the session in the store and adopts it only if the reading it was asked for is still
// going on. Nobody awaits it, so the page appears without waiting for the store; until it returns,
// the pane has an article but no session.
QCoro::Task<void> ReaderPaneModel::startSession(Article article) {
  // The session's figures need no text.
  article.content.clear();
  article.contentHtml.clear();
  article.translatedContent.clear();
  // Read before the first wait, so a selection change made by a listener of the signals that
  // follow in loadInBackground already counts as newer.
  const std::uint64_t generation = sessionGeneration_;
  QPointer<ReaderPaneModel> self(this);
  std::optional<StartedReading> started;
  try {
    auto starting = storeWork_.run([start = services_.startReadingSession, article] { return start(article); });
    started = co_await std::move(starting);
  } catch (const std::exception& error) {
    if (self) self->print(std::string("start reading session failed: ") + error.what());
  }
  if (!self || !started) co_return;
  // The reading it was started for is over (another article, the pane hidden, completed): it
  // ends at once.
  if (generation != self->sessionGeneration_) {
    // The session exists in the store by now, so just dropping the result would leave it open.
    self->storeWork_.post([sessions = self->services_.sessions, id = started->session.id] { sessions->end(id); });
    co_return;
  }
  self->currentSession_ = std::move(started->session);
  self->sessionSummary_ = std::move(started->summary);
  // An absence that began before this session must not be counted as its idle time.
  self->sessionResignAt_.reset();
}

void ReaderPaneModel::setLoading(bool loading) {
  if (loading == loading_) return;
  loading_ = loading;
  emit loadingChanged();
}

// An exception is swallowed, so a store failure here does not disturb the load that called it. If
// reading the current session throws, the previous value stays; if a later step throws, the new
// session is already kept.
void ReaderPaneModel::refreshSanctuaryState() {
  if (!services_.sanctuary || !services_.sanctuary->sessions) return;
  try {
    sanctuarySession_ = services_.sanctuary->sessions->current();
    if (services_.sanctuary->companion) {
      std::set<std::string> owned;
      for (const auto& adoption : services_.sanctuary->sessions->zoo()) owned.insert(adoption.creature.id);
      services_.sanctuary->companion->reconcileOwnedCreatures(owned);
    }
  } catch (const std::exception&) {
  }
}

// The order matters. Setting the article may start a load at once, and the excerpt has to be in
// place before the request number changes, because that change calls updatePage, which reads both.
// Raising the number makes a repeated jump to the same excerpt a new request.
void ReaderPaneModel::jumpToHighlight(std::int64_t articleId, const std::string& excerpt) {
  selection_.setArticleId(articleId);
  selection_.setJumpExcerpt(QString::fromStdString(excerpt));
  selection_.setJumpRequestId(selection_.jumpRequestId() + 1);
}

// --- session hooks ---

void ReaderPaneModel::viewAppeared() {
  refreshSanctuaryState();
  shortcuts_->install();
  // Coming back after viewDisappeared ended a session loads again even with an unchanged key,
  // which is what starts the new session.
  if (!loadedOnce_ || sessionEndedByHiding_) loadSelected();
}

bool ReaderPaneModel::shortcutsInstalled() const { return shortcuts_->installed(); }

// Ends the session in the store but keeps currentSession_, with sessionEndedByHiding_ marking it
// as closed until loadSelected drops it. The raised session number takes care of a start still
// under way.
void ReaderPaneModel::viewDisappeared() {
  shortcuts_->remove();
  endCurrentSessionIfOpen();
  ++sessionGeneration_;
  sessionEndedByHiding_ = currentSession_.has_value();
}

// Only notes the moment and whether the focus went to one of the app's own windows. Whether that
// becomes an idle event is decided when the app is active again or the session ends. Without a
// session there is nothing to measure.
void ReaderPaneModel::applicationResignedActive(bool toOwnSurface) {
  if (!currentSession_) {
    sessionResignAt_.reset();
    return;
  }
  sessionResignAt_ = services_.clock->now();
  sessionResignWhitelisted_ = toOwnSurface;
}

void ReaderPaneModel::applicationBecameActive() { recordIdleEventIfNeeded(); }

void ReaderPaneModel::applicationWillTerminate() { endCurrentSessionIfOpen(); }

// The idle event is queued before the end, so an absence still open is recorded while the session
// is. currentSession_ stays set here; callers that move on reset it or mark it as ended.
void ReaderPaneModel::endCurrentSessionIfOpen() {
  recordIdleEventIfNeeded();
  if (!currentSession_) return;
  storeWork_.post([sessions = services_.sessions, id = currentSession_->id] { sessions->end(id); });
}

// Turns one absence into at most one idle event. The policy gets the elapsed seconds and the
// own-window mark and may answer with none.
void ReaderPaneModel::recordIdleEventIfNeeded() {
  if (sessionResignAt_ && currentSession_) {
    const double elapsed = std::chrono::duration<double>(services_.clock->now() - *sessionResignAt_).count();
    if (auto seconds = ReaderSessionEventPolicy::idleEventDuration(elapsed, sessionResignWhitelisted_)) {
      storeWork_.post([sessions = services_.sessions, session = *currentSession_, seconds = *seconds] {
        sessions->recordEvent(session.id, session.articleId, ReadingEventType::idle, seconds);
      });
    }
  }
  // Cleared whatever the outcome, so an app activation followed by the session's end does not
  // count the same absence twice.
  sessionResignAt_.reset();
}

// --- page events ---

void ReaderPaneModel::pageSelectionChanged(const std::string& text) { setSelectedText(text); }

void ReaderPaneModel::pageScrolled(double fraction) {
  // Between a selection change and the end of its load both values still belong to the previous
  // article, and so does the position stored.
  if (!article_ || !pageArticleId_) return;
  // Kept from before the report, so that the signal below is emitted only when the answer changes
  // and not on each scroll message.
  const bool wasAtEnd = progress_.readerReachedEnd();
  const auto effects = progress_.onScrollReport(*pageArticleId_, fraction, currentSession_.has_value(),
                                                services_.clock->now());
  if (effects.storePosition) {
    storeWork_.post([store = services_.setScrollPosition, fraction, id = article_->id] { store(fraction, id); });
  }
  // The progress event needs a session to belong to, whereas the position above is stored without
  // one, as when a completed article is read again.
  if (effects.writeProgressEvent && currentSession_) {
    storeWork_.post([sessions = services_.sessions, session = *currentSession_] {
      sessions->recordEvent(session.id, session.articleId, ReadingEventType::progress, 0);
    });
  }
  if (wasAtEnd != progress_.readerReachedEnd()) emit readerReachedEndChanged();
}

void ReaderPaneModel::pageLinkActivated(const std::string& url) {
  if (auto address = ReaderLinkPolicy::externalUrlToOpen(url); address && env_.openExternalUrl) {
    env_.openExternalUrl(*address);
  }
}

void ReaderPaneModel::pageBlockActionText(ReaderBlockActionKind kind, const std::string& text) {
  // Selected text takes precedence over the block's own. A selection of blanks counts as none, and
  // with both empty nothing opens and nothing is saved.
  std::string used = trimmed(selectedText_);
  if (used.empty()) used = trimmed(text);
  if (used.empty()) return;
  if (kind == ReaderBlockActionKind::askAi) {
    openAiPanel(QString::fromStdString(used));
  } else {
    saveHighlight(QString::fromStdString(used), QString());
  }
}

// --- selection, highlights, AI ---

void ReaderPaneModel::setSelectedText(std::string text) {
  if (text == selectedText_) return;
  selectedText_ = std::move(text);
  emit selectionChanged();
}

void ReaderPaneModel::setWritingThought(bool writing) {
  if (writing == isWritingThought_) return;
  isWritingThought_ = writing;
  // The excerpt survives the page clearing its selection while the thought is typed.
  if (writing) thoughtExcerptSnapshot_ = selectedText_;
  emit selectionChanged();
}

bool ReaderPaneModel::saveHighlight(const QString& excerpt, const QString& note) {
  return beginSavingHighlight(excerpt.toStdString(), note.toStdString(), false);
}

void ReaderPaneModel::saveSelectionAsHighlight(const QString& thought) {
  // While a thought is being written the snapshot is used, because the live selection may already
  // be gone.
  const std::string excerpt = isWritingThought_ ? thoughtExcerptSnapshot_ : selectedText_;
  // A stored thought closes its row; a plain excerpt saved meanwhile leaves the row to its thought.
  beginSavingHighlight(excerpt, thought.toStdString(), isWritingThought_ && !thought.isEmpty());
}

// Returns true once the save has been started, not once it is stored; the outcome arrives as a
// banner from storeHighlight. False means that no article is shown.
bool ReaderPaneModel::beginSavingHighlight(std::string excerpt, std::string note, bool closesThought) {
  if (!article_) return false;
  HighlightStore::Input input;
  input.articleId = article_->id;
  input.excerpt = std::move(excerpt);
  input.note = std::move(note);
  // Article id and topic are copied now, since another article may be on screen by the time the
  // store runs.
  input.topic = article_->topic;
  input.usage = "待补";
  // An open thought row keeps the excerpt it was opened for: its thought is still to be saved.
  if (!isWritingThought_) thoughtExcerptSnapshot_.clear();
  // Cleared before the write, so the selection disappears at once; storeHighlight puts a plain
  // excerpt back if the write fails.
  selectedText_.clear();
  emit selectionChanged();
  storeHighlight(std::move(input), closesThought);
  return true;
}

QCoro::Task<void> ReaderPaneModel::storeHighlight(HighlightStore::Input input, bool closesThought) {
  // Storing it indexes the article's text again for the knowledge base: on the pool, in order with
  // the reader's other writes.
  QPointer<ReaderPaneModel> self(this);
  const std::shared_ptr<HighlightStore> highlights = services_.highlights;
  // Both are copied because input is moved into the worker's task below, while the code after the
  // wait still needs them.
  const std::int64_t articleId = input.articleId;
  const std::string excerpt = input.excerpt;
  try {
    auto storing = storeWork_.run([highlights, input = std::move(input)] { (void)highlights->create(input); });
    co_await std::move(storing);
  } catch (const std::exception& error) {
    if (!self) co_return;
    self->print(std::string("save highlight failed: ") + error.what());
    // Nothing is lost: a thought's row stays open with its text, and a plain excerpt is selected
    // again for another try, unless the reader moved on.
    if (!closesThought && self->article_ && self->article_->id == articleId && self->selectedText_.empty()) {
      self->selectedText_ = excerpt;
      emit self->selectionChanged();
    }
    self->banners_.showSaveFeedback(ReaderSaveFeedbackContent::failed());
    co_return;
  }
  if (!self) co_return;
  // The row is closed only if it is still open and the same article is shown; otherwise the
  // thought on screen is another one.
  if (closesThought && self->isWritingThought_ && self->article_ && self->article_->id == articleId) {
    self->isWritingThought_ = false;
    self->thoughtExcerptSnapshot_.clear();
    emit self->selectionChanged();
    emit self->thoughtStored();
  }
  if (self->env_.scheduleReExportIfExported) self->env_.scheduleReExportIfExported(articleId);
  self->banners_.showSaveFeedback(ReaderSaveFeedbackContent::saved());
  // Toggled only after the write has succeeded, so whoever reads the store in response finds the
  // highlight there.
  self->selection_.toggleRefresh();
}

// Clears the selection together with an open thought row and its excerpt, and signals even if
// nothing was set.
void ReaderPaneModel::dismissSelection() {
  thoughtExcerptSnapshot_.clear();
  isWritingThought_ = false;
  selectedText_.clear();
  emit selectionChanged();
}

void ReaderPaneModel::askAiAboutSelection() { openAiPanel(QString::fromStdString(trimmed(selectedText_))); }

// The companion closes first, so the two are not open side by side. The text is stored in
// aiPanelText_ before dismissSelection empties the selection it may have come from.
// aiPanelRequested is emitted even if the panel is already open, when setAiPanelOpen stays silent,
// so a new question still reaches the panel.
void ReaderPaneModel::openAiPanel(const QString& text) {
  setShowCompanion(false);
  aiPanelText_ = text.toStdString();
  if (env_.loadConversation) {
    env_.loadConversation(article_ ? std::optional<std::int64_t>(article_->id) : std::nullopt);
  }
  setAiPanelOpen(true);
  emit aiPanelRequested();
  dismissSelection();
}

void ReaderPaneModel::setAiPanelOpen(bool open) {
  if (open == aiPanelOpen_) return;
  aiPanelOpen_ = open;
  emit aiPanelOpenChanged();
  handleAiPanelChange(open);
}

// Opening the panel switches focus mode on, and closing it switches it off again only if opening
// did so. With focus mode off, opening toggles it and sets the mark, and closing toggles back. If
// it was on before, the mark stays false and closing changes nothing. If the user left it
// meanwhile, closing only clears the mark.
void ReaderPaneModel::handleAiPanelChange(bool open) {
  const bool focus = isFocusMode && isFocusMode();
  if (open) {
    if (!focus) {
      if (onToggleFocusMode) onToggleFocusMode();
      sidebarCollapsedByAskAi_ = true;
    } else {
      sidebarCollapsedByAskAi_ = false;
    }
    return;
  }
  if (!sidebarCollapsedByAskAi_) return;
  sidebarCollapsedByAskAi_ = false;
  if (focus && onToggleFocusMode) onToggleFocusMode();
}

// With the panel open the answer is already in view, so no toast is shown.
void ReaderPaneModel::aiAnswerCompleted() {
  if (aiPanelOpen_) return;
  setAiReplyShowing(true);
  schedule(ReaderFeedbackTimings::kAiReplyToastMs, [this] { setAiReplyShowing(false); });
}

void ReaderPaneModel::setAiReplyShowing(bool showing) {
  if (showing == aiReplyShowing_) return;
  aiReplyShowing_ = showing;
  emit aiReplyShowingChanged();
}

void ReaderPaneModel::tapAiReplyToast() {
  setAiReplyShowing(false);
  setAiPanelOpen(true);
}

void ReaderPaneModel::openSourceLink() {
  if (!article_ || article_->sourceUrl.empty()) return;
  // Goes through the same link policy as a click in the page, so a source address the policy
  // refuses is not opened.
  pageLinkActivated(article_->sourceUrl);
}

// --- paste repair ---

void ReaderPaneModel::openPasteRepair(qint64 articleId) {
  if (!env_.repairArticle) return;
  openPasteRepairInBackground(articleId);
}

QCoro::Task<void> ReaderPaneModel::openPasteRepairInBackground(std::int64_t articleId) {
  // Each request takes a new number; when two reads are under way, only the later one opens a
  // card, whichever finishes first.
  const std::uint64_t request = ++pasteRepairRequest_;
  QPointer<ReaderPaneModel> self(this);
  std::optional<Article> stored;
  try {
    auto reading = reads_.run([articles = services_.articles, articleId] { return articles->get(articleId); });
    stored = co_await std::move(reading);
  } catch (const std::exception& error) {
    if (self) self->print(std::string("paste repair: article unreadable: ") + error.what());
  }
  // A later request (or none any more) is the one to answer.
  if (!self || request != self->pasteRepairRequest_ || !stored) co_return;
  self->showPasteRepair(*stored);
}

void ReaderPaneModel::showPasteRepair(const Article& stored) {
  // Removes a card that is still open, so there is one at most and the panel mutex hears of the
  // old one's closing before the new one asks.
  closePasteRepair();
  pasteRepair_ = new PasteRepairModel(stored, env_.repairArticle, this);
  connect(pasteRepair_, &PasteRepairModel::cancelled, this, &ReaderPaneModel::closePasteRepair);
  connect(pasteRepair_, &PasteRepairModel::done, this, [this](const Article& repaired) {
    closePasteRepair();
    // The library shows the repaired article where it now belongs, with the search cleared, and
    // reads the store again.
    selection_.setRequestedSidebarTab(LibrarySidebarTabs::forBucket(articleLibraryBucket(repaired)));
    // Toggling the flag changes the load key, so the article on screen is read again with its
    // repaired text. Any other article stays as it is.
    if (selection_.articleId() == repaired.id) selection_.toggleReaderReload();
  });
  if (env_.panelMutex) env_.panelMutex->requestOpen(LSPanelIdentity::pasteRepair, [this] { closePasteRepair(); });
  emit pasteRepairChanged();
}

void ReaderPaneModel::closePasteRepair() {
  if (!pasteRepair_) return;
  // Deleted later, not at once, because this runs inside signals the model itself emits.
  pasteRepair_->deleteLater();
  pasteRepair_ = nullptr;
  if (env_.panelMutex) env_.panelMutex->notifyClosed(LSPanelIdentity::pasteRepair);
  emit pasteRepairChanged();
}

// --- panels ---

void ReaderPaneModel::setPanel(bool& flag, LSPanelIdentity identity, bool show) {
  // An unchanged flag returns before the mutex is told, so each opening or closing is reported
  // once.
  if (flag == show) return;
  flag = show;
  if (env_.panelMutex) {
    if (show) {
      // Opening another panel closes this one through the flag it was opened with.
      bool* target = &flag;
      QPointer<ReaderPaneModel> self(this);
      // The closing callback does not report back to the mutex, which is the one that called it.
      // It keeps the flag's address, so the flag has to be a member of the pane; self is checked
      // before that address is used.
      env_.panelMutex->requestOpen(identity, [self, target] {
        if (!self || !*target) return;
        *target = false;
        emit self->panelsChanged();
        self->releasePanelModels();
      });
    } else {
      env_.panelMutex->notifyClosed(identity);
    }
  }
  emit panelsChanged();
  releasePanelModels();
}

void ReaderPaneModel::setShowRecentlyRemoved(bool show) {
  setPanel(showRecentlyRemoved_, LSPanelIdentity::recentlyRemoved, show);
}
void ReaderPaneModel::setShowReadingStats(bool show) { setPanel(showReadingStats_, LSPanelIdentity::readingStats, show); }
void ReaderPaneModel::setShowImportDiagnostics(bool show) {
  setPanel(showImportDiagnostics_, LSPanelIdentity::importDiagnostics, show);
}
void ReaderPaneModel::setShowKnowledgeBaseExport(bool show) {
  setPanel(showKnowledgeBaseExport_, LSPanelIdentity::knowledgeBaseExport, show);
}

QVariant ReaderPaneModel::knowledgeBaseExportArticleId() const {
  // The card's article: the one it was opened for, else the shown one; none without either.
  if (kbExportArticleId_) return QVariant::fromValue<qint64>(*kbExportArticleId_);
  if (article_) return QVariant::fromValue<qint64>(article_->id);
  return {};
}

void ReaderPaneModel::openKnowledgeBaseExport() {
  if (!article_) return;
  // Set before the card opens, so listeners of the signal sent while opening already read the
  // right article.
  kbExportArticleId_ = article_->id;
  setShowKnowledgeBaseExport(true);
  // Needed when the card is already open: setPanel then returns without a signal, although the
  // article may have changed.
  emit panelsChanged();
}

// Gives a fresh model on each call and schedules the previous one for deletion. The model gets a
// callback that refreshes the library, guarded in case the pane is gone. Without a factory the
// answer is null.
QObject* ReaderPaneModel::makeRecentlyRemovedModel() {
  if (recentlyRemovedModel_) recentlyRemovedModel_->deleteLater();
  recentlyRemovedModel_ = nullptr;
  if (!panelModels_.recentlyRemoved) return nullptr;
  recentlyRemovedModel_ = panelModels_.recentlyRemoved(
      [self = QPointer<ReaderPaneModel>(this)] {
        if (self) self->libraryChanged();
      },
      this);
  return recentlyRemovedModel_;
}

// Unlike the model for removed articles, this one is built on first use and then handed out again.
QObject* ReaderPaneModel::readingStatsModel() {
  if (!readingStatsModel_ && panelModels_.readingStats) readingStatsModel_ = panelModels_.readingStats(this);
  return readingStatsModel_;
}

void ReaderPaneModel::libraryChanged() { selection_.toggleRefresh(); }

void ReaderPaneModel::setShowCompanion(bool show) {
  if (show == showCompanion_) return;
  showCompanion_ = show;
  emit companionChanged();
}

void ReaderPaneModel::setCompanionTab(const QString& tab) {
  // Other names are ignored, among them ai, which is no tab of the companion; openCompanion sends
  // that one to the AI panel.
  if (tab != QLatin1String("note") && tab != QLatin1String("highlights")) return;
  if (tab.toStdString() == companionTab_) return;
  companionTab_ = tab.toStdString();
  emit companionChanged();
}

void ReaderPaneModel::openCompanion(const QString& tab, const QString& text) {
  if (tab == QStringLiteral("ai")) {
    openAiPanel(text);
    return;
  }
  // Closing the AI panel may also leave the focus mode it had switched on, before the companion
  // appears.
  setAiPanelOpen(false);
  companionTab_ = tab.toStdString();
  companionSelectedText_ = text.toStdString();
  companionMode_ = "drawer";  // the AI tab never gets here
  showCompanion_ = true;
  // Emitted without comparing, because tab and text may have changed while the companion was
  // already shown.
  emit companionChanged();
}

// --- completing ---

void ReaderPaneModel::complete() {
  // Loading blocks it because article_ is then still the previous one, and completing_ blocks a
  // second click while the first is being stored.
  if (!article_ || article_->completedAt || completing_ || loading_) return;
  completeInBackground();
}

// What belongs to the article being completed is taken before the wait, as the user may choose
// another meanwhile. After it, the focus session and the export still apply to the completed
// article, but the celebration appears only if no load has begun since, a reload of the same
// article included.
QCoro::Task<void> ReaderPaneModel::completeInBackground() {
  completing_ = true;
  const std::int64_t shownId = article_->id;
  const std::optional<std::int64_t> sessionId =
      currentSession_ ? std::optional<std::int64_t>(currentSession_->id) : std::nullopt;
  // Taken from the summary of this session before it can be replaced; without a summary the
  // presentation rule gets none and picks the minutes.
  const std::int64_t minutes = CompletionCelebrationPresentation::activeMinutes(
      sessionSummary_ ? std::optional<double>(static_cast<double>(sessionSummary_->activeSeconds)) : std::nullopt);
  // Queued ahead of the completion, so an open absence is recorded before the session is handed
  // over with it.
  recordIdleEventIfNeeded();
  // A session still being started belongs to a reading that ends here.
  ++sessionGeneration_;
  const std::uint64_t generation = loadGeneration_;
  QPointer<ReaderPaneModel> self(this);

  std::optional<CompleteResult> result;
  std::string failure;
  try {
    auto completing = storeWork_.run([complete = services_.completeArticleAndChooseNext, shownId, sessionId] {
      return complete(shownId, sessionId);
    });
    result = co_await std::move(completing);
  } catch (const std::exception& error) {
    if (self) self->print(std::string("complete failed: ") + error.what());
    failure = userErrorText(error);
  }
  if (!self) co_return;
  // Cleared before the result is looked at, so a failed attempt can be repeated.
  self->completing_ = false;
  if (!result) {
    // The click would otherwise do nothing the user can see, a full disk as much as anything.
    if (generation == self->loadGeneration_)
      self->banners_.showSaveFeedback(ReaderSaveFeedbackContent::completionFailed(failure));
    co_return;
  }
  // The running focus session is handed over only once the article is stored as completed, so
  // a failed completion leaves it running instead of rewarding an article that stays unread.
  if (self->sanctuarySession_ && self->sanctuarySession_->articleId == shownId &&
      self->sanctuarySession_->status == FocusSessionStatus::active && self->env_.completeSanctuaryForCurrentArticle) {
    self->env_.completeSanctuaryForCurrentArticle(sessionId);
    self->refreshSanctuaryState();
  }
  if (self->env_.startAutoExport) self->env_.startAutoExport(shownId);
  // Another article was chosen meanwhile: it is the one on screen, and celebrates nothing.
  if (generation == self->loadGeneration_) {
    // No separate end is posted for the session here, since its id went along with the completion.
    self->currentSession_.reset();
    self->article_ = std::move(result->completedArticle);
    const std::string detail = CompletionCelebrationPresentation::detailLine(minutes, self->article_->highlightCount);
    self->completionCelebration_ = CompletionCelebrationPresentation::completedContent(detail);
    self->completionActions_ = CompletionCelebrationPresentation::navigationActions(result->nextArticleId);
    emit self->articleChanged();
    emit self->completionChanged();
  }
  self->selection_.toggleRefresh();
}

void ReaderPaneModel::clearCompletion() {
  if (!completionCelebration_ && completionActions_.empty()) return;
  completionCelebration_.reset();
  completionActions_.clear();
  emit completionChanged();
}

void ReaderPaneModel::chooseCompletionAction(int index) {
  if (index < 0 || index >= static_cast<int>(completionActions_.size())) return;
  // A copy, because clearCompletion empties the list it comes from.
  const CompletionNavigationAction action = completionActions_[static_cast<std::size_t>(index)];
  clearCompletion();
  if (action.kind == CompletionNavigationAction::Kind::nextArticle) {
    selection_.setArticleId(action.articleId);
  } else {
    selection_.setArticleId(std::nullopt);
    // Going back to the list also leaves focus mode, if it is on; moving to the next article keeps
    // it.
    if (isFocusMode && isFocusMode() && onToggleFocusMode) onToggleFocusMode();
  }
  selection_.toggleRefresh();
}

// --- keyboard block focus ---

void ReaderPaneModel::requestBlockFocusMove(ReaderBlockNavigationDirection direction) {
  // The page script takes a positive number as forward and anything else as backward. The request
  // number tells two moves in the same direction apart.
  blockFocusMoveDirection_ = direction == ReaderBlockNavigationDirection::next ? 1 : -1;
  ++blockFocusMoveRequestId_;
  updatePage();
}

// Only asks the page for the focused block's text. The answer comes back through onBlockActionText
// to pageBlockActionText, where the action is carried out.
void ReaderPaneModel::requestBlockAction(ReaderBlockActionKind kind) {
  blockActionKind_ = kind;
  ++blockActionRequestId_;
  updatePage();
}

// --- presentation ---

ReadingSettings ReaderPaneModel::effectiveReadingSettings() const {
  // Works on a copy: the pane's appearance replaces the stored theme, so a stored light theme is
  // drawn as warm or dark, while the other settings pass through unchanged.
  ReadingSettings settings = readingSettings_;
  settings.theme = pageDark_ ? "dark" : "warm";
  return settings;
}

void ReaderPaneModel::setPageDark(bool dark) {
  if (dark == pageDark_) return;
  pageDark_ = dark;
  emit pageDarkChanged();
  updatePage();
}

void ReaderPaneModel::setWebviewVisible(bool visible) {
  if (visible == webviewVisible_) return;
  webviewVisible_ = visible;
  emit webviewVisibleChanged();
}

QString ReaderPaneModel::title() const { return article_ ? QString::fromStdString(article_->title) : QString(); }
QString ReaderPaneModel::sourceUrl() const {
  return article_ ? QString::fromStdString(article_->sourceUrl) : QString();
}

QString ReaderPaneModel::sourceLabel() const {
  if (!article_ || article_->sourceUrl.empty() || isBuiltInSampleUrl(article_->sourceUrl)) return {};
  const auto url = Url::parse(article_->sourceUrl);
  if (!url || !url->host() || url->host()->empty()) return QString::fromStdString(article_->sourceUrl);
  return QString::fromStdString(text::replacingOccurrences(*url->host(), "www.", ""));
}

bool ReaderPaneModel::showsCompleteAction() const {
  return article_ && ReaderReReadPresentation::showsCompleteAction(article_->completedAt, true);
}

QString ReaderPaneModel::saveFeedbackMessage() const {
  return banners_.saveFeedback() ? QString::fromStdString(banners_.saveFeedback()->message) : QString();
}
QString ReaderPaneModel::jumpFeedbackMessage() const {
  return banners_.jumpFeedback() ? QString::fromStdString(banners_.jumpFeedback()->message) : QString();
}
QString ReaderPaneModel::completionMessage() const {
  return completionCelebration_ ? QString::fromStdString(completionCelebration_->message) : QString();
}
QString ReaderPaneModel::completionDetail() const {
  return completionCelebration_ ? QString::fromStdString(completionCelebration_->detail) : QString();
}

QString ReaderPaneModel::completionSystemImage() const {
  return completionCelebration_ ? QString::fromStdString(completionCelebration_->systemImage) : QString();
}

// The order is that of completionActions_, because chooseCompletionAction takes the position in
// this list.
QVariantList ReaderPaneModel::completionActions() const {
  QVariantList list;
  for (const auto& action : completionActions_) {
    if (action.kind == CompletionNavigationAction::Kind::nextArticle) {
      list.push_back(QVariantMap{{QStringLiteral("kind"), QStringLiteral("nextArticle")},
                                 {QStringLiteral("articleId"), QVariant::fromValue<qint64>(action.articleId)}});
    } else {
      list.push_back(QVariantMap{{QStringLiteral("kind"), QStringLiteral("returnToList")}});
    }
  }
  return list;
}

ReaderHtmlDocument::TranslationMode ReaderPaneModel::translationMode() const {
  if (!article_) return ReaderHtmlDocument::TranslationMode::original;
  return ReaderTranslationPresentation::translationMode(article_->sourceLanguage, article_->translatedContent,
                                                        translationModeRaw_);
}

bool ReaderPaneModel::showsTranslationRow() const {
  return article_ && ReaderTranslationPresentation::showsTranslationRow(article_->sourceLanguage);
}

bool ReaderPaneModel::showsTranslationPicker() const {
  return article_ && ReaderTranslationPresentation::showsPicker(article_->sourceLanguage, article_->translatedContent);
}

int ReaderPaneModel::translationModeIndex() const {
  // The cast gives the picker's position only because the enum and kAllTranslationModes share one
  // order: original 0, translation 1, bilingual 2. A change to either has to keep them in step.
  return static_cast<int>(ReaderTranslationPresentation::storedMode(translationModeRaw_));
}

void ReaderPaneModel::setTranslationModeIndex(int index) {
  if (index < 0 || index >= static_cast<int>(ReaderHtmlDocument::kAllTranslationModes.size())) return;
  const auto mode = ReaderHtmlDocument::kAllTranslationModes[static_cast<std::size_t>(index)];
  const std::string raw(ReaderHtmlDocument::toRaw(mode));
  // Choosing a segment overwrites whatever was stored, also a value the picker does not know.
  if (raw == translationModeRaw_) return;
  translationModeRaw_ = raw;
  if (env_.defaults) env_.defaults->set(kTranslationModeKey, raw);
  emit translationModeChanged();
  updatePage();
}

// --- the web page ---

WebViewReader ReaderPaneModel::webViewInputs() const {
  // A full snapshot is built for each update. The request numbers for jump, focus move and block
  // action travel with it, so a repeated snapshot carries the same numbers and a new request a
  // higher one.
  WebViewReader view;
  if (article_) {
    view.html = article_->contentHtml;
    view.sourceUrl = article_->sourceUrl;
    view.translatedContent = article_->translatedContent;
  }
  view.settings = effectiveReadingSettings();
  view.availableWidth = availableWidth_;
  view.translationMode = translationMode();
  if (selection_.jumpExcerpt()) view.jumpExcerpt = selection_.jumpExcerpt()->toStdString();
  view.jumpRequestId = selection_.jumpRequestId();
  view.restoreScrollPosition = savedScrollPosition_;
  view.focusMoveRequestId = blockFocusMoveRequestId_;
  view.focusMoveDirection = blockFocusMoveDirection_;
  view.blockActionRequestId = blockActionRequestId_;
  view.blockActionKind = blockActionKind_;
  // The callbacks call methods that change the pane, hence the cast in a const method. They may
  // outlive the pane, so each checks the pointer first.
  QPointer<ReaderPaneModel> self(const_cast<ReaderPaneModel*>(this));
  view.onSelectionChange = [self](const std::string& text) {
    if (self) self->pageSelectionChanged(text);
  };
  view.onJumpStart = [self] {
    if (self) self->banners_.showJumpFeedback(ReaderJumpFeedbackContent::locating());
  };
  view.onJumpResult = [self](bool found) {
    if (self) {
      self->banners_.showJumpFeedback(found ? ReaderJumpFeedbackContent::found() : ReaderJumpFeedbackContent::notFound());
    }
  };
  view.onLinkActivated = [self](const std::string& url) {
    if (self) self->pageLinkActivated(url);
  };
  view.onScrollPositionChange = [self](double fraction) {
    if (self) self->pageScrolled(fraction);
  };
  view.onBlockActionText = [self](ReaderBlockActionKind kind, const std::string& text) {
    if (self) self->pageBlockActionText(kind, text);
  };
  return view;
}

void ReaderPaneModel::attachWebSurface(ReaderWebSurface& surface,
                                       const std::function<void(ReaderWebViewHost&)>& connectHost) {
  // The old host refers to the old surface, so it goes before the new one takes its place.
  host_.reset();
  surface_ = &surface;
  // The web parts are asked for on the first attachment that needs them, and the tie stores cache
  // folder and scheme handler together. Without a handler or a write barrier no host is made, and
  // updatePage does nothing.
  if (!env_.schemeHandler && env_.webPages) std::tie(env_.cachesRoot, env_.schemeHandler) = env_.webPages();
  if (!env_.schemeHandler || !services_.localDataWriteBarrier) return;
  host_ = std::make_unique<ReaderWebViewHost>(
      surface, ReaderWebDocumentStorage(env_.cachesRoot, *services_.localDataWriteBarrier), *env_.schemeHandler);
  // Connected before the first update, so events from the first page already have a receiver.
  connectHost(*host_);
  updatePage();
}

void ReaderPaneModel::attachSurface(QObject* object) {
  auto* surface = dynamic_cast<AttachableReaderWebSurface*>(object);
  if (!surface) return;
  // The host must not outlive the surface it drives. If another surface was attached in the
  // meantime, surface_ no longer matches and the newer host stays.
  connect(object, &QObject::destroyed, this, [this, surface] {
    if (surface_ != static_cast<ReaderWebSurface*>(surface)) return;
    host_.reset();
    surface_ = nullptr;
  });
  attachWebSurface(*surface, [surface](ReaderWebViewHost& host) { surface->setHost(&host); });
}

void ReaderPaneModel::prepareWebPage() { webEngineParts(); }

void ReaderPaneModel::setAvailableWidth(double width) {
  // An unchanged width returns early, so repeated layout passes do not build the page inputs
  // again. The width decides in ReaderHtmlDocument::build whether the narrow layout applies.
  if (availableWidth_ && *availableWidth_ == width) return;
  availableWidth_ = width;
  updatePage();
}

void ReaderPaneModel::updatePage() {
  // The page exists only while an article is shown; the host keeps the last one until then.
  if (!host_ || !article_) return;
  host_->update(webViewInputs());
}

}  // namespace ls
