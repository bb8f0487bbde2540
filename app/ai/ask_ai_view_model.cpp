/*
 * Connects the Ask-AI panel to the streaming controller: user actions become controller calls, and
 * controller signals become rows, turns, scroll requests and change signals. Most getters compute
 * their value on the spot from the controller, the inputs and the cached route snapshot, so a
 * change has to be stored before its signal goes out. Work that waits runs in coroutines, which
 * check on resuming that the view model still exists and, for the quota, that
 * articleTaskGeneration_ has not moved on. appeared starts the article's work, and disappeared
 * makes a pending quota answer stale.
 */
#include "app/ai/ask_ai_view_model.h"

#include <algorithm>

#include <QVariantMap>

#include "app/services/askai/ai_streaming_controller.h"
#include "app/services/askai/ask_ai_error_presentation.h"
#include "app/services/askai/ask_ai_panel_services.h"
#include "app/services/askai/ask_ai_presentation.h"
#include "app/services/askai/ask_ai_services.h"
#include "app/ui/external_link_policy.h"
#include "app/services/pool_task.h"
#include "app/ui/user_error_text.h"
#include "core/ai/ai_proxy_client.h"
#include "core/log/log.h"
#include "core/text/text.h"

namespace ls {

namespace {
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
constexpr int kThinkingInterval = 1800;
constexpr int kSettingsRefreshDelay = 600;
constexpr int kQuotaHintThreshold = 20;
// The length is repeated as % 3 in advanceThinking and thinkingText; change all three together.
const char* const kThinkingTexts[] = {"正在阅读文章…", "组织回答…", "马上就好…"};
}  // namespace

// The one button offered beside an error. Its label, symbol and effect all come from errorControl,
// so what the button says and what runErrorAction does cannot drift apart.
struct AskAiViewModel::ErrorControl {
  AskAiErrorAction action;
  QString label;
  QString symbol;
};

AskAiViewModel::AskAiViewModel(AskAiPanelServices& services, QObject* parent)
    : QObject(parent), services_(services), controller_(services.controller()) {
  // Single shot, because advanceThinking decides at each tick whether another one is wanted and
  // starts the timer again itself.
  thinkingTimer_.setSingleShot(true);
  thinkingTimer_.setInterval(kThinkingInterval);
  connect(&thinkingTimer_, &QTimer::timeout, this, &AskAiViewModel::advanceThinking);
  auto& c = controller_;
  connect(&c, &AiStreamingController::conversationChanged, this, &AskAiViewModel::conversationChanged);
  connect(&c, &AiStreamingController::loadingChanged, this, &AskAiViewModel::loadingChanged);
  connect(&c, &AiStreamingController::streamingPartialAppended, this, &AskAiViewModel::streamingPartialAppended);
  connect(&c, &AiStreamingController::streamingPartialChanged, this, &AskAiViewModel::streamingPartialChanged);
  // A new failure is shown where the answer would have been: at the end of the transcript.
  connect(&c, &AiStreamingController::errorChanged, this, [this] {
    if (controller_.error()) emit scrollToBottomRequested();
  });
  // The getters read these values straight from the controller, so forwarding the signals as one
  // stateChanged is enough; nothing is copied here.
  for (auto signal : {&AiStreamingController::errorChanged, &AiStreamingController::errorPresentationChanged,
                      &AiStreamingController::noticeChanged, &AiStreamingController::answerTruncatedChanged,
                      &AiStreamingController::quotaStatusChanged})
    connect(&c, signal, this, &AskAiViewModel::stateChanged);
  // The rows of what is already loaded; no scrolling for the first value.
  const auto* conversation = c.conversation() ? &c.conversation()->messages : nullptr;
  // The controller may already hold a conversation and a partial answer, for which no signal will
  // come, so they are read once by hand.
  messages_.setMessages(conversation ? *conversation : std::vector<AiConversationMessage>{});
  turns_ = AskAiTurnJump::turns(conversation ? *conversation : std::vector<AiConversationMessage>{});
  messages_.setStarsEnabled(!c.loading() && hasArticle());
  streaming_.setText(c.streamingPartial().value_or(std::string()));
}

AskAiViewModel::~AskAiViewModel() = default;

void AskAiViewModel::setArticleId(std::optional<std::int64_t> articleId) {
  if (articleId == articleId_) return;
  articleId_ = articleId;
  // Whether stars are enabled depends on having an article, so it is worked out again after
  // articleId_ is set and before the signals make the view read the new state.
  messages_.setStarsEnabled(!loading() && hasArticle());
  emit inputsChanged();
  emit stateChanged();
  // While the panel is hidden only the id is kept; appeared runs the article task for it later.
  if (shown_) runArticleTask();
}

void AskAiViewModel::setSelectedText(const QString& text) {
  if (text == selectedText_) return;
  selectedText_ = text;
  emit inputsChanged();
}

void AskAiViewModel::setQuestion(const QString& question) {
  if (question == question_) return;
  question_ = question;
  emit questionChanged();
  // canSend depends on the typed question, hence the second signal.
  emit stateChanged();
}

// --- sending ---

void AskAiViewModel::ask(const QString& text) {
  refreshRouteSnapshot();
  if (!articleId_) return;
  // A null text means the typed question is to be sent. An empty text that is not null counts as
  // given, and ends at the blank check below.
  const auto trimmed = text::trimWhitespace((text.isNull() ? question_ : text).toStdString());
  if (trimmed.empty()) return;
  // Clears the input for a prompt chip as well as for a typed question. trimmed already holds its
  // own copy of what is sent.
  setQuestion(QString());
  controller_.startAsk(*articleId_, trimmed, selectedText_.toStdString(), services_.askAi());
}

// The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
// handle, so the cached values are still updated.
void AskAiViewModel::refreshRouteSnapshot() { takeRouteSnapshot(); }

// Fetches the current route and caches its availability for the getters. The caller gets its own
// snapshot even when a newer request has already been shown, and nullopt only if the view model
// was destroyed during the wait.
QCoro::Task<std::optional<AskAiRouteSnapshot>> AskAiViewModel::takeRouteSnapshot() {
  // Numbers the requests in the order they were made. If request 2 lands first, shownRouteRequest_
  // becomes 2 and request 1, landing later, fails the comparison below and leaves the cache alone.
  const auto request = ++routeRequests_;
  // The view model can be destroyed while the coroutine is suspended, so after co_await members
  // are reached through this pointer once it has been checked.
  QPointer<AskAiViewModel> self(this);
  auto routing = services_.askAi().askAiRouteSnapshot();
  AskAiRouteSnapshot snapshot = co_await std::move(routing);
  if (!self) co_return std::nullopt;
  // Snapshots may land out of order: an older one never replaces what a newer one showed.
  if (request > self->shownRouteRequest_) {
    self->shownRouteRequest_ = request;
    self->cachedAvailability_ = snapshot.decision.availability;
    self->cachedRoute_ = snapshot.decision.route;
    emit self->stateChanged();
    if (self->onRouteSnapshotRefresh) self->onRouteSnapshotRefresh(self->cachedRoute_);
  }
  co_return snapshot;
}

void AskAiViewModel::stop() { controller_.cancel(true); }

void AskAiViewModel::askUnansweredAgain() {
  // showUnanswered also proves what the lines below rely on: an article id, a conversation, and a
  // last message that is the user's.
  if (!showUnanswered()) return;
  const auto& messages = controller_.conversation()->messages;
  // Both the question and the messages before it are copied, so the new request does not depend on
  // the controller's list staying unchanged. For Q1, A1, Q2 the question is Q2 and before holds Q1
  // and A1.
  const AiConversationMessage question = messages.back();
  std::vector<AiConversationMessage> before(messages.begin(), messages.end() - 1);
  refreshRouteSnapshot();
  // Already in the conversation: asked again with what came before it, not recorded twice.
  controller_.startAsk(*articleId_, question.content, question.selectedText.value_or(std::string()),
                       services_.askAi(), std::move(before));
}

void AskAiViewModel::appeared() {
  // Set first, because focusQuestionWhenRouted looks at it after its wait and setArticleId uses it
  // to decide whether to load.
  shown_ = true;
  focusQuestionWhenRouted();
  runArticleTask();
  // Comes after runArticleTask, which reaches loadConversation before it first suspends, so turns
  // already published by then are taken into account.
  showCurrentTurn();
}

// Each showing opens on the turn the rail marks, the last one's answer to its end, not wherever
// the transcript was left.
void AskAiViewModel::showCurrentTurn() {
  // Dereferences activeTurnId_, which is fine only because the condition below tests it before
  // any_of runs.
  const auto named = [this](const AskAiTurnJump& turn) { return turn.id == *activeTurnId_; };
  // With turns 0, 2, 4 an active 2 scrolls to its anchor; an active 4, an id no longer in the
  // list, or no active turn scrolls to the bottom.
  const bool earlierTurn = activeTurnId_ && !turns_.empty() && *activeTurnId_ != turns_.back().id &&
                           std::any_of(turns_.begin(), turns_.end(), named);
  if (earlierTurn)
    emit scrollToAnchorRequested(QStringLiteral("turn-%1").arg(*activeTurnId_));
  else
    emit scrollToBottomRequested();
}

QCoro::Task<void> AskAiViewModel::focusQuestionWhenRouted() {
  QPointer<AskAiViewModel> self(this);
  auto routing = takeRouteSnapshot();
  co_await std::move(routing);
  // The panel may have been hidden during the wait, and a hidden panel must not ask for focus.
  if (self && self->shown_) self->focusQuestionIfReady();
}

void AskAiViewModel::disappeared() {
  shown_ = false;
  // Makes a quota preflight still under way stale, so its result is dropped when it arrives.
  ++articleTaskGeneration_;
  thinkingTimer_.stop();
  // The saved marks last for one showing; the empty set has to be handed to the rows too, since
  // they are told of changes only through setSavedKeys.
  savedSnippetKeys_.clear();
  messages_.setSavedKeys(savedSnippetKeys_);
}

void AskAiViewModel::questionFocusChanged(bool focused) {
  if (focused) refreshRouteSnapshot();
}

void AskAiViewModel::focusQuestionIfReady() {
  // An availability not yet known counts as not ready, so no focus is asked for before the first
  // snapshot has landed.
  if (!cachedAvailability_ || !cachedAvailability_->isReady || loading() || !articleId_) return;
  // Waits for the next turn of the event loop, so that bindings updated by the current signal are
  // settled first. With this as context the call is dropped if the view model is gone.
  QTimer::singleShot(0, this, &AskAiViewModel::focusQuestionRequested);
}

QCoro::Task<void> AskAiViewModel::runArticleTask() {
  // Has to come before preflightQuota, which remembers the generation it starts in: raised
  // afterwards, it would make this task discard its own quota.
  ++articleTaskGeneration_;
  refreshRouteSnapshot();
  controller_.loadConversation(articleId_, services_.askAi());
  // Read again at each run, which is how a size changed in the meantime reaches the panel; the
  // signal goes out only for a real difference.
  const auto typography = services_.answerTypography();
  if (typography != typography_) {
    typography_ = typography;
    emit typographyChanged();
  }
  auto pending = preflightQuota();
  co_await std::move(pending);
}

// Asks the relay for the remaining quota before the first question. It does so only when the route
// is the relay and the snapshot brings a client, and it hands over the result only if no newer
// article task or hiding came in between.
QCoro::Task<void> AskAiViewModel::preflightQuota() {
  const auto generation = articleTaskGeneration_;
  QPointer<AskAiViewModel> self(this);
  auto routing = takeRouteSnapshot();
  const auto snapshot = co_await std::move(routing);
  // Checked after each wait, since the article can change or the panel close during either one.
  if (!snapshot || !self || generation != self->articleTaskGeneration_) co_return;
  if (snapshot->decision.route != AskAiRequestRoute::relay || !snapshot->proxyClient) co_return;
  std::optional<AiQuotaStatus> quota;
  try {
    // The pool thread gets the client alone and does not touch the view model, which belongs to
    // the thread of its event loop.
    auto pending = runOnPool([client = snapshot->proxyClient] { return client->fetchQuota(); });
    quota = co_await std::move(pending);
  } catch (const std::exception& error) {
    // A failed preflight is only logged: the user asked for nothing yet, so no error is shown and
    // the quota stays as it was.
    logger("ask-ai").info(std::string("quota preflight failed: ") + error.what());
    co_return;
  }
  // A newer article task replaced this one: its answer belongs to the earlier article.
  if (!self || generation != self->articleTaskGeneration_) co_return;
  self->controller_.updateQuota(*quota);
}

// --- status blocks ---

void AskAiViewModel::runAvailabilityAction() {
  if (!cachedAvailability_ || !cachedAvailability_->primaryAction) return;
  const auto& destination = cachedAvailability_->primaryAction->destination;
  // A destination of any other kind leads to the settings.
  if (destination.kind == AskAiAvailabilityAction::Destination::Kind::openURL) {
    openLink(q(destination.url));
    return;
  }
  services_.openSettings();
  // Looks at the route once more after 600 ms; a later change is picked up when the question field
  // gets the focus, through questionFocusChanged.
  QTimer::singleShot(kSettingsRefreshDelay, this, &AskAiViewModel::refreshRouteSnapshot);
}

// Chooses the button for the current error. An action named by the presentation wins; without one,
// a retry is offered if the error is retryable and there is something to repeat.
std::optional<AskAiViewModel::ErrorControl> AskAiViewModel::errorControl() const {
  if (!controller_.error()) return std::nullopt;
  // A retry needs both the failed question and its context.
  const bool canRetry = controller_.lastFailedQuestion() && controller_.lastFailedContext();
  const auto& presentation = controller_.errorPresentation();
  if (presentation && presentation->action) {
    const auto& action = *presentation->action;
    switch (action.kind) {
      case AskAiErrorAction::Kind::openDownload: return ErrorControl{action, "前往下载", "arrow.down.circle"};
      case AskAiErrorAction::Kind::viewQuota: return ErrorControl{action, "查看配额", "chart.bar.xaxis"};
      case AskAiErrorAction::Kind::openSettings: return ErrorControl{action, "打开设置", "gearshape"};
      case AskAiErrorAction::Kind::retry:
        // Returns instead of falling through to the general check, which would refuse as well with
        // canRetry false.
        if (!canRetry) return std::nullopt;
        return ErrorControl{action, "重试", "arrow.clockwise"};
    }
  }
  if (AskAiErrorPresentation::isRetryable(*controller_.error()) && canRetry)
    return ErrorControl{AskAiErrorAction::retry(), "重试", "arrow.clockwise"};
  return std::nullopt;
}

void AskAiViewModel::runErrorAction() {
  // Worked out anew at the click, so a button whose error has since gone does nothing.
  const auto control = errorControl();
  if (!control) return;
  switch (control->action.kind) {
    case AskAiErrorAction::Kind::openDownload:
      openLink(q(control->action.url));
      break;
    case AskAiErrorAction::Kind::viewQuota:
      showQuotaDetails();
      break;
    case AskAiErrorAction::Kind::retry:
      // As in ask, the route is looked at again along with the request, so the panel shows the
      // current one.
      refreshRouteSnapshot();
      controller_.retryLast(services_.askAi());
      break;
    case AskAiErrorAction::Kind::openSettings:
      services_.openSettings();
      break;
  }
}

void AskAiViewModel::showQuotaDetails() {
  controller_.setNotice(AskAiQuotaOverflowPresentation::quotaDetailsNotice(controller_.quotaStatus(), cachedRoute_));
  controller_.clearError();
}

void AskAiViewModel::openLink(const QString& url) {
  // The only way out for links in this class: a URL the policy refuses is dropped silently, and
  // what is opened is the form the policy returns, not the one passed in.
  if (const auto openable = ExternalLinkPolicy::openableUrl(url.toStdString())) services_.openUrl(q(*openable));
}

// --- transcript ---

void AskAiViewModel::saveSnippet(int row) {
  const auto* r = messages_.row(row);
  // Only answers can be saved; a row number out of date or a question's row is ignored.
  if (!r || r->isUser || !articleId_) return;
  const auto trimmed = text::trimWhitespace(r->content);
  if (trimmed.empty()) {
    controller_.setNotice(std::string("回答内容为空，未保存"));
    return;
  }
  try {
    const auto outcome = services_.saveSnippet(*articleId_, trimmed, r->precedingQuestion);
    // Reached only when saving did not throw, so a failed save leaves the row unmarked. An excerpt
    // that already existed is marked too. The key is made from the trimmed text, hence answers
    // with the same text share one mark.
    savedSnippetKeys_.insert(AiSnippetActionPresentation::key(trimmed));
    messages_.setSavedKeys(savedSnippetKeys_);
    controller_.setNotice(std::string(outcome.kind == AiSnippetHighlight::DedupOutcome::Kind::created
                                          ? "已存为摘抄"
                                          : "这条回答已在摘抄库"));
    controller_.clearError();
  } catch (const std::exception& error) {
    logger("ask-ai").error("saving the snippet failed: " + errorDetail(error));
    controller_.setNotice("存摘抄失败：" + userErrorText(error));
  }
}

void AskAiViewModel::selectTurn(int id) {
  // Stored before turnsChanged, because turns reads it to mark the current one.
  activeTurnId_ = id;
  emit turnsChanged();
  emit scrollToAnchorRequested(QStringLiteral("turn-%1").arg(id));
}

void AskAiViewModel::jumpRelative(int delta) {
  const auto target = AskAiTurnJump::relativeTarget(turns_, activeTurnId_, delta);
  if (target) selectTurn(*target);
}

void AskAiViewModel::conversationChanged() {
  const int before = messages_.count();
  const auto& conversation = controller_.conversation();
  // A static list lets the reference below bind to either side without copying the messages.
  static const std::vector<AiConversationMessage> none;
  const auto& list = conversation ? conversation->messages : none;
  messages_.setMessages(list);
  turns_ = AskAiTurnJump::turns(list);
  // Only a changed number of rows scrolls and moves the rail to the last turn; new content in the
  // same rows does neither.
  if (messages_.count() != before) {
    emit scrollToBottomRequested();
    // Uses the turns rebuilt above, as ids from the earlier list may not fit the new one.
    if (!turns_.empty()) activeTurnId_ = turns_.back().id;
  }
  emit turnsChanged();
  emit stateChanged();
}

void AskAiViewModel::loadingChanged() {
  messages_.setStarsEnabled(!loading() && hasArticle());
  if (!loading()) thinkingTimer_.stop();
  emit stateChanged();
  // The input could not take the focus during loading, so it is tried again now; while loading has
  // just begun the call returns at once.
  focusQuestionIfReady();
}

void AskAiViewModel::streamingPartialAppended() {
  const auto& partial = controller_.streamingPartial();
  // Passes on only the new bytes: with 120 shown and a partial of 150, the last 30 are appended.
  // The shown part is not compared, so this signal must stand for a pure extension.
  if (partial && partial->size() > streaming_.text().size())
    streaming_.append(std::string_view(*partial).substr(streaming_.text().size()));
}

void AskAiViewModel::streamingPartialChanged() {
  const auto& partial = controller_.streamingPartial();
  // An appended publication is shown already; only a text put in place of another is compared.
  if (!partial || partial->size() != streaming_.text().size()) streaming_.setText(partial.value_or(std::string()));
  if (!streaming_.isEmpty()) thinkingTimer_.stop();
  // Follows the answer only while it is being written, so clearing the partial afterwards does not
  // move the transcript.
  if (loading()) emit scrollToBottomRequested();
}

void AskAiViewModel::streamingRowShown() {
  // Each time the row appears the hints begin again with the first; the timer runs only as long as
  // no text has arrived.
  thinkingIndex_ = 0;
  emit thinkingChanged();
  if (loading() && streaming_.isEmpty()) thinkingTimer_.start();
}

void AskAiViewModel::advanceThinking() {
  // A tick can still arrive after loading has ended or text has come; it then stops the cycle by
  // not starting the timer again.
  if (!loading() || !streaming_.isEmpty()) return;
  thinkingIndex_ = (thinkingIndex_ + 1) % 3;
  emit thinkingChanged();
  thinkingTimer_.start();
}

// --- derived values ---

bool AskAiViewModel::hasSelection() const { return !text::isBlank(selectedText_.toStdString()); }

QString AskAiViewModel::inputPlaceholder() const { return hasSelection() ? "问选中的文字…" : "问这篇文章…"; }

int AskAiViewModel::selectionLines() const {
  // 0 stands for a selection without a line limit.
  return AskAiSelectedContextPresentation::lineLimit(selectedText_.toStdString()).value_or(0);
}

bool AskAiViewModel::canSend() const {
  // Before the first snapshot the availability is unknown and sending is off.
  return cachedAvailability_ && cachedAvailability_->isReady && articleId_ &&
         !text::trimSpaces(question_.toStdString()).empty();
}

bool AskAiViewModel::loading() const { return controller_.loading(); }

bool AskAiViewModel::chipsEnabled() const {
  // Chips bring their own question, so the typed one does not matter here.
  return !loading() && cachedAvailability_ && cachedAvailability_->isReady && articleId_;
}

// An unknown availability shows neither this block nor the empty state, which avoids a flash of
// the wrong one while the first snapshot is on its way.
bool AskAiViewModel::showAvailabilityBlock() const { return cachedAvailability_ && !cachedAvailability_->isReady; }

QString AskAiViewModel::availabilityTitle() const {
  if (!showAvailabilityBlock()) return {};
  return q(cachedAvailability_->title.value_or("AI 暂不可用"));
}

QString AskAiViewModel::availabilityMessage() const {
  if (!showAvailabilityBlock()) return {};
  return q(cachedAvailability_->message.value_or(std::string()));
}

QString AskAiViewModel::availabilityActionLabel() const {
  if (!showAvailabilityBlock() || !cachedAvailability_->primaryAction) return {};
  return q(cachedAvailability_->primaryAction->label);
}

QString AskAiViewModel::availabilityActionSymbol() const {
  if (!showAvailabilityBlock() || !cachedAvailability_->primaryAction) return {};
  return q(cachedAvailability_->primaryAction->systemImage);
}

QString AskAiViewModel::quotaHint() const {
  if (!cachedAvailability_ || !cachedAvailability_->isReady || !controller_.quotaStatus()) return {};
  const auto item = AskAiQuotaOverflowPresentation::remainingItem(controller_.quotaStatus(), cachedRoute_);
  // The hint appears only when little is left: at 20 remaining it shows, at 21 it does not.
  if (!item || controller_.quotaStatus()->remaining > kQuotaHintThreshold) return {};
  return q(*item);
}

bool AskAiViewModel::showEmptyState() const {
  return !hasMessages() && cachedAvailability_ && cachedAvailability_->isReady;
}

QString AskAiViewModel::emptyHint() const {
  // Only whether there is a selection is passed on; "…" stands in for its text.
  return q(AskAiEmptyStatePresentation::hint(hasSelection() ? "…" : ""));
}

QString AskAiViewModel::quickStartHeading() const {
  return q(AskAiArticlePrompts::heading(selectedText_.toStdString()));
}

QVariantList AskAiViewModel::quickPrompts() const {
  QVariantList out;
  for (const auto& prompt : AskAiArticlePrompts::quickStart(selectedText_.toStdString()))
    out.push_back(QVariantMap{{"label", q(prompt.label)},
                              {"question", q(prompt.question)},
                              {"icon", q(AskAiPromptIcon::icon(prompt.label))}});
  return out;
}

QVariantList AskAiViewModel::turns() const {
  // Without a chosen turn the last one is marked; -1 matches no turn, as ids are message indexes.
  const int current = activeTurnId_.value_or(turns_.empty() ? -1 : turns_.back().id);
  QVariantList out;
  for (const auto& turn : turns_)
    out.push_back(QVariantMap{{"id", turn.id},
                              {"ordinal", turn.ordinal},
                              {"title", q(turn.title)},
                              {"tooltip", QStringLiteral("%1. %2").arg(turn.ordinal).arg(q(turn.title))},
                              {"current", turn.id == current}});
  return out;
}

QString AskAiViewModel::turnCountText() const { return QStringLiteral("本篇 %1 问").arg(turns_.size()); }

QString AskAiViewModel::thinkingText() const { return QString::fromUtf8(kThinkingTexts[thinkingIndex_ % 3]); }

double AskAiViewModel::streamingLineSpacing() const { return AskAiStreamingTypography::lineSpacing(typography_); }

double AskAiViewModel::answerBodySize() const { return AskAiAnswerMarkdownTypography::forAnswer(typography_).bodySize; }

double AskAiViewModel::answerLineSpacing() const { return AskAiAnswerMarkdownTypography::forAnswer(typography_).lineSpacing; }

bool AskAiViewModel::showError() const { return controller_.error().has_value(); }

bool AskAiViewModel::showUnanswered() const {
  const auto& conversation = controller_.conversation();
  // The controller may still hold another article's conversation, so its id is compared before its
  // last message is taken as an unanswered question of this one.
  return articleId_ && !loading() && !showError() && controller_.articleId() == articleId_ && conversation &&
         !conversation->messages.empty() && conversation->messages.back().role == AiConversationMessage::Role::user;
}

QString AskAiViewModel::errorMessage() const {
  if (!controller_.error()) return {};
  // The presentation's wording is preferred; the general message for the error is the fallback.
  if (const auto& presentation = controller_.errorPresentation()) return q(presentation->message);
  return q(AskAiErrorPresentation::message(*controller_.error()));
}

QString AskAiViewModel::errorActionLabel() const {
  const auto control = errorControl();
  return control ? control->label : QString();
}

QString AskAiViewModel::errorActionSymbol() const {
  const auto control = errorControl();
  return control ? control->symbol : QString();
}

bool AskAiViewModel::errorActionProminent() const {
  const auto control = errorControl();
  return control && control->action.kind == AskAiErrorAction::Kind::openDownload;
}

// Held back during loading, so it does not appear beside an answer still being written.
bool AskAiViewModel::showTruncatedBanner() const { return controller_.answerTruncated() && !loading(); }

QString AskAiViewModel::notice() const { return q(controller_.notice().value_or(std::string())); }

}  // namespace ls
