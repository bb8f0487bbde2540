/*
 * Turns a question about an article into a streamed, stored answer and keeps the state the views
 * show meanwhile. startAsk and retryLast both await the route, check that no newer request came,
 * and meet in runStream, which creates the Run and hands it to startWorker. A new question first
 * saves the running answer, while a retry or a cancel drops it; in each case activeRequestId_
 * changes along with run_, so calls still queued for the old run find no match. articleId_ is the
 * article on screen and streamingArticleId_ the one being answered; they differ once the reader
 * moves on.
 */
#include "app/services/askai/ai_streaming_controller.h"

#include <QPointer>

#include "app/services/askai/ai_stream_run.h"
#include "app/services/askai/ask_ai_presentation.h"
#include "app/services/askai/ask_ai_services.h"
#include "app/ui/user_error_text.h"
#include "core/ai/answer_markers.h"
#include "core/ai/ask_ai_usage_store.h"
#include "core/ai/claude_client.h"
#include "core/log/log.h"
#include "core/net/url.h"
#include "core/text/markdown_outside_text.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls {

namespace {

// Fills just the members left empty, so a test can replace the clock alone. As env_ is built from
// the result, the other methods use its members without a null check.
AiStreamingController::Environment completed(AiStreamingController::Environment env) {
  if (!env.clock) env.clock = SystemClock::shared();
  if (!env.monotonic) env.monotonic = [] { return std::chrono::steady_clock::now(); };
  if (!env.usage) env.usage = &AskAiUsageStore::shared();
  if (!env.log) env.log = [](const std::string& line) { logger("ai").info(line); };
  return env;
}

}  // namespace

AiStreamingController::AiStreamingController(QObject* parent) : AiStreamingController(Environment{}, parent) {}

AiStreamingController::AiStreamingController(Environment environment, QObject* parent)
    : QObject(parent), env_(completed(std::move(environment))) {}

AiStreamingController::~AiStreamingController() {
  // Workers post to this object: stop them and wait before it goes.
  for (auto& worker : workers_) worker->thread.request_stop();
  // Destroying a jthread joins it. Asking all of them to stop first lets them wind down together,
  // where clearing alone would stop and await one after another. The members are still alive here,
  // so a worker may go on posting until it ends.
  workers_.clear();
}

// --- loading and asking ---

void AiStreamingController::loadConversation(std::optional<std::int64_t> articleId, AskAiServices& services) {
  const auto previous = articleId_;
  // A question still waiting for its route belongs to the article left.
  if (articleId != previous) ++routeRequests_;
  setArticleId(articleId);
  // Stays empty when the read fails, so the article then shows no conversation.
  std::optional<AiConversation> conversation;
  if (articleId) {
    try {
      conversation = services.conversation(*articleId);
    } catch (const std::exception&) {
    }
  }
  setConversation(std::move(conversation));
  // Loading the article already on screen is a refresh of its conversation: error, notice and the
  // running answer stay as they are.
  if (articleId == previous) return;
  setError(std::nullopt);
  setNotice(std::nullopt);
  setAnswerTruncated(false);
  // Back on the article still being answered. Leaving it cleared the partial, so the text returns
  // whole with the run's next publication, through the replacement at the end of publish.
  if (articleId && articleId == streamingArticleId_ && run_) {
    setLoading(true);
  } else {
    // A run for another article is not stopped here; it goes on unseen and saves its answer there.
    setLoading(false);
    resetStreaming(std::nullopt);
  }
}

void AiStreamingController::startAsk(std::int64_t articleId, const std::string& question,
                                     const std::string& selectedText, AskAiServices& services,
                                     std::optional<std::vector<AiConversationMessage>> priorMessages) {
  // The task is not kept: a QCoro task starts at once and goes on after its handle is gone, hence
  // the checks askWhenRouted makes after its await.
  askWhenRouted(articleId, question, selectedText, &services, std::move(priorMessages));
}

// The strings and messages are taken by value, because the caller's own may be gone by the time
// the coroutine resumes.
QCoro::Task<void> AiStreamingController::askWhenRouted(std::int64_t articleId, std::string question,
                                                      std::string selectedText, AskAiServices* services,
                                                      std::optional<std::vector<AiConversationMessage>> priorMessages) {
  // Taking a new number drops any request still waiting. If this one is 5 and a cancel makes the
  // counter 6, then on resuming 5 no longer matches and the question goes no further.
  const auto request = ++routeRequests_;
  // Turns null if the controller is destroyed during the await, so it is tested before
  // routeRequests_ is read through it.
  QPointer<AiStreamingController> self(this);
  auto routing = services->askAiRouteSnapshot();
  const AskAiRouteSnapshot snapshot = co_await std::move(routing);
  if (!self || request != self->routeRequests_) co_return;
  self->ask(snapshot, articleId, question, selectedText, *services, std::move(priorMessages));
}

void AiStreamingController::ask(const AskAiRouteSnapshot& snapshot, std::int64_t articleId, const std::string& question,
                                const std::string& selectedText, AskAiServices& services,
                                std::optional<std::vector<AiConversationMessage>> priorMessages) {
  // Tested before the running answer is touched: a route that is not ready shows its error and
  // lets that answer go on.
  if (!showsReady(snapshot)) return;
  // Has to come before the article ids change, since it saves under the old ones. It also has to
  // come before the history is read: when the same article is asked again, the part just saved is
  // among the prior messages.
  interruptActiveStreamIfAny(services);
  setArticleId(articleId);
  setStreamingArticleId(articleId);
  beginAnswer();

  const auto selection = text::trimWhitespace(selectedText);
  std::vector<AiConversationMessage> history;
  // With messages passed in, the stored history is not read and the question is not recorded
  // below.
  if (priorMessages) {
    history = *priorMessages;
  } else {
    try {
      if (auto stored = services.conversation(articleId)) history = std::move(stored->messages);
    } catch (const std::exception&) {
    }
  }
  // Uses the history as read before the question is recorded; read afterwards, it would hold the
  // question as one of its own prior messages.
  const auto context = askContext(articleId, selection, history, services);
  if (!priorMessages) {
    try {
      auto updated = services.recordAiUserQuestion(articleId, question,
                                                   selection.empty() ? std::nullopt : std::optional(selection),
                                                   env_.clock->now());
      setConversation(std::move(updated));
    } catch (...) {
      // The question could not be stored, so no stream is started for it.
      logFailure("recording the question failed", std::current_exception());
      setError(AskAiErrorCategoryPresentation::present(std::current_exception()));
      setLoading(false);
      return;
    }
  }
  runStream(snapshot, articleId, context, question, services);
}

void AiStreamingController::retryLast(AskAiServices& services) {
  if (!articleId_ || !lastFailedQuestion_ || !lastFailedContext_) return;
  retryWhenRouted(&services);
}

QCoro::Task<void> AiStreamingController::retryWhenRouted(AskAiServices* services) {
  // Shares its counter with askWhenRouted, so a retry and a question also displace each other, and
  // the later one goes on.
  const auto request = ++routeRequests_;
  QPointer<AiStreamingController> self(this);
  auto routing = services->askAiRouteSnapshot();
  const AskAiRouteSnapshot snapshot = co_await std::move(routing);
  if (!self || request != self->routeRequests_) co_return;
  self->retry(snapshot, *services);
}

void AiStreamingController::retry(const AskAiRouteSnapshot& snapshot, AskAiServices& services) {
  // Tested again, because other calls may have changed these fields during the await.
  if (!articleId_ || !lastFailedQuestion_ || !lastFailedContext_) return;
  // Comes before the values are moved out, so that a route that is not ready leaves them for
  // another try.
  if (!showsReady(snapshot)) return;
  // An optional that was moved from still counts as holding a value, hence the resets; runStream
  // stores both again. The question is not recorded a second time, and the context is the earlier
  // attempt's, not one rebuilt from the article.
  const auto question = std::move(*lastFailedQuestion_);
  const auto context = std::move(*lastFailedContext_);
  lastFailedQuestion_.reset();
  lastFailedContext_.reset();
  beginAnswer();
  runStream(snapshot, *articleId_, context, question, services);
}

bool AiStreamingController::showsReady(const AskAiRouteSnapshot& snapshot) {
  const auto& availability = snapshot.decision.availability;
  if (availability.isReady) return true;
  setError(AskAiErrorDisplayContent{AskAiErrorCategory::apiKey,
                                    availability.message.value_or("AI 暂不可用，请检查设置。"),
                                    AskAiErrorAction::openSettings()});
  return false;
}

void AiStreamingController::beginAnswer() {
  setLoading(true);
  setError(std::nullopt);
  setNotice(std::nullopt);
  setAnswerTruncated(false);
  setLastTerminalState(std::nullopt);
  // An empty string rather than nullopt: isStreamingShown turns true before any text has come, and
  // the size 0 equals a new run's publishedSize, which lets publish append from the start.
  resetStreaming(std::string());
}

void AiStreamingController::resetStreaming(std::optional<std::string> partial) {
  setStreamingPartial(std::move(partial));
  // With no earlier time to measure from, publish treats the next delta as due at once.
  lastStreamingPublish_.reset();
  setStreamingUsage(std::nullopt);
}

void AiStreamingController::runStream(const AskAiRouteSnapshot& snapshot, std::int64_t articleId,
                                      const ArticleAskContext& context, const std::string& question,
                                      AskAiServices& services) {
  const auto requestId = QUuid::createUuid();
  // From here on, events still queued for an earlier run fail the id test in their handlers.
  activeRequestId_ = requestId;
  if (run_) {
    // A retry replaces the running answer, which is dropped.
    setLastTerminalState(AskStreamTerminalState::of(AskStreamTerminalState::Kind::cancelled));
    logTerminalState(*lastTerminalState_, std::nullopt);
    run_->stop.request_stop();
    run_.reset();
  }
  // Stored at the start instead of on failure, so that they are there however the run breaks off.
  // finishRun clears them when it succeeds with its article on screen.
  lastFailedQuestion_ = question;
  lastFailedContext_ = context;

  auto run = std::make_shared<Run>();
  run->requestId = requestId;
  run->articleId = articleId;
  run->snapshot = snapshot;
  run->context = context;
  run->question = question;
  // The handlers get no services from the worker's calls, so the run carries those it was asked
  // with.
  run->services = &services;
  // The notice is shown and saved as part of the answer. If it takes 60 bytes, prefixLength is 62
  // and the blank checks start at byte 62, so a run that received no text is not taken for an
  // answer.
  if (const auto notice = AskContextBudget::truncationNotice(context.articleText)) {
    run->accumulated = *notice + "\n\n";
    run->prefixLength = run->accumulated.size();
  }
  // Needed for a retry, since endRun or cancelStream has cleared it by then; ask has already set
  // it.
  setStreamingArticleId(articleId);
  // Must be set before startWorker, which may end the run at once: endRun takes the article from
  // run_.
  run_ = run;
  startWorker(run);
}

void AiStreamingController::interruptActiveStreamIfAny(AskAiServices& services) {
  // Prefers the article being answered, which need not be the one on screen.
  const auto target = streamingArticleId_ ? streamingArticleId_ : articleId_;
  if (!target || (!run_ && !loading_)) return;
  // The run and its id are taken out first, so that views reacting to the signals sent below no
  // longer find a stream in progress.
  auto run = std::move(run_);
  activeRequestId_.reset();
  if (run) {
    run->stop.request_stop();
    saveInterruptedRun(*run);
  } else if (streamingPartial_ && !text::isBlank(*streamingPartial_)) {
    // Loading without a run: the partial on screen is the one text there is to save.
    std::optional<std::int64_t> tokens;
    if (streamingUsage_) tokens = streamingUsage_->input + streamingUsage_->output;
    auto saved = saveAssistantMessage(*target, InterruptedAnswerMarker::ended(*streamingPartial_), tokens, services);
    if (saved && articleId_ == target) setConversation(std::move(saved));
  }
  setLastTerminalState(AskStreamTerminalState::of(AskStreamTerminalState::Kind::cancelled));
  logTerminalState(*lastTerminalState_, std::nullopt);
  setLoading(false);
  setStreamingArticleId(std::nullopt);
  resetStreaming(std::nullopt);
}

void AiStreamingController::cancel(bool showNotice) {
  cancelStream(showNotice, AskStreamTerminalState::of(AskStreamTerminalState::Kind::cancelled));
}

// Differs from cancel just in the terminal state that is kept and logged.
void AiStreamingController::cancelForUiLifecycle(bool showNotice) {
  cancelStream(showNotice, AskStreamTerminalState::of(AskStreamTerminalState::Kind::uiLifecycle));
}

void AiStreamingController::cancelStream(bool showNotice, const AskStreamTerminalState& terminalState) {
  // Comes before the early return, because a question still waiting for its route has no run yet
  // and need not be loading; the new number is what drops it.
  ++routeRequests_;
  if (!loading_ && !run_) return;
  // Stopping drops the answer; its question stays, to be asked again.
  if (auto run = std::move(run_)) run->stop.request_stop();
  activeRequestId_.reset();
  setStreamingArticleId(std::nullopt);
  setLoading(false);
  setError(std::nullopt);
  setLastTerminalState(terminalState);
  resetStreaming(std::nullopt);
  logTerminalState(terminalState, std::nullopt);
  if (showNotice) setNotice("已停止");
}

// Each source is read in its own try, so one that fails leaves its part of the context empty and
// the question still goes out with the rest.
ArticleAskContext AiStreamingController::askContext(std::int64_t articleId, const std::string& selectedText,
                                                    const std::vector<AiConversationMessage>& priorMessages,
                                                    AskAiServices& services) {
  std::optional<Article> article;
  std::optional<Note> note;
  std::vector<Highlight> highlights;
  try {
    article = services.article(articleId);
  } catch (const std::exception&) {
  }
  try {
    note = services.note(articleId);
  } catch (const std::exception&) {
  }
  try {
    highlights = services.highlights(articleId);
  } catch (const std::exception&) {
  }
  ArticleAskContext context;
  if (article) {
    context.title = article->title;
    context.sourceDomain = domain(article->sourceUrl);
    context.articleText = article->content;
  }
  context.selectedText = selectedText;
  context.surroundingSentence = ClaudeClient::findSurroundingSentence(context.articleText, selectedText);
  if (note) context.readerNote = note->body;
  for (const auto& highlight : highlights) context.highlightExcerpts.push_back(highlight.excerpt);
  // A copy: the answers in it are reworded below, while the caller's messages keep their text.
  context.priorMessages = priorMessages;
  // Answers stored with the old interruption marker go back to the model in words.
  for (auto& message : context.priorMessages)
    if (message.role == AiConversationMessage::Role::assistant)
      message.content = InterruptedAnswerMarker::inWords(message.content);
  return context;
}

std::string AiStreamingController::domain(std::string_view url) {
  const auto parsed = Url::parse(url);
  if (!parsed || !parsed->hasNonEmptyHost()) return std::string(url);
  static const Regex leadingWww("^www\\.");
  return leadingWww.replaceAll(*parsed->host(), "");
}

// --- saving ---

void AiStreamingController::saveInterruptedRun(const Run& run) {
  // Looks only past the notice, so a run stopped before its first text leaves no message.
  if (text::isBlank(std::string_view(run.accumulated).substr(run.prefixLength))) return;
  std::optional<std::int64_t> tokens;
  if (run.usage) tokens = run.usage->input + run.usage->output;
  // Goes through the run's own article and services, whatever is on screen, hence the test before
  // the result is shown.
  auto saved = saveAssistantMessage(run.articleId, InterruptedAnswerMarker::ended(run.accumulated), tokens, *run.services);
  if (saved && articleId_ == run.articleId) setConversation(std::move(saved));
}

// Keeps what arrived before a failure, called by failRun ahead of showing the error. Like an
// interrupted run, one that received nothing but blank text is not saved.
void AiStreamingController::persistPartialIfAny(const Run& run) {
  if (text::isBlank(std::string_view(run.accumulated).substr(run.prefixLength))) return;
  std::optional<std::int64_t> tokens;
  if (run.usage) tokens = run.usage->input + run.usage->output;
  // The fence is closed before the rule and the warning are added; after an answer that broke off
  // inside a code block, both would otherwise be shown as code.
  auto saved = saveAssistantMessage(
      run.articleId,
      MarkdownOutsideText::withFencesClosed(text::trimWhitespace(run.accumulated)) + "\n\n---\n" +
          std::string(failedAnswerWarning),
      tokens, *run.services);
  if (saved && articleId_ == run.articleId) setConversation(std::move(saved));
}

// Returns the updated conversation, or nullopt when nothing was stored: the text was blank, the
// article is gone, or the store threw. The callers then leave the conversation on screen
// unchanged.
std::optional<AiConversation> AiStreamingController::saveAssistantMessage(std::int64_t articleId,
                                                                          const std::string& text,
                                                                          std::optional<std::int64_t> tokens,
                                                                          AskAiServices& services) {
  const auto now = env_.clock->now();
  const auto trimmed = text::trimWhitespace(text);
  if (trimmed.empty()) return std::nullopt;
  try {
    if (!services.hasArticle(articleId)) return std::nullopt;
    AiConversationMessage message;
    message.role = AiConversationMessage::Role::assistant;
    message.content = trimmed;
    message.occurredAt = now;
    message.usageTokens = tokens;
    return services.appendConversationMessage(articleId, message);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// --- outcomes ---

void AiStreamingController::logFailure(std::string_view what, const std::exception_ptr& error) {
  // Rethrowing is how the error inside an exception_ptr is reached. A null pointer throws nothing
  // here and so logs nothing.
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    logger("ask-ai").error(std::string(what) + ": " + errorDetail(caught));
  } catch (...) {
    logger("ask-ai").error(std::string(what) + ": unknown error");
  }
}

// Rebuilds the relay error from its message and quota to get its presentation. It leaves
// quotaStatus_ alone; that changes through quota events and updateQuota.
void AiStreamingController::handleQuotaExhaustion(const AiQuotaStatus& quota, const std::string& message) {
  setError(AskAiErrorCategoryPresentation::present(AiProxyError::quotaExceeded(message, quota)));
}

void AiStreamingController::recordDiagnostic(std::optional<AiDiagnosticResult> result) {
  // An error the classifier gives no result for leaves the buffer as it is and sends no signal.
  if (!result) return;
  diagnosticEventBuffer_.record(*result, env_.clock->now());
  emit diagnosticEventsChanged();
}

std::string AiStreamingController::terminalStateLine(const AskStreamTerminalState& state,
                                                     const std::optional<QUuid>& requestId) {
  std::string line = "[LS-AI] stream_terminal_state=" + std::string(state.code());
  if (requestId) line += " request_id=" + requestId->toString(QUuid::WithoutBraces).toUpper().toStdString();
  return line;
}

// Stops made by the controller itself, in cancelStream, runStream and interruptActiveStreamIfAny,
// pass no id; outcomes reported by the stream pass theirs.
void AiStreamingController::logTerminalState(const AskStreamTerminalState& state,
                                             const std::optional<QUuid>& requestId) {
  env_.log(terminalStateLine(state, requestId));
}

// --- plain setters ---

void AiStreamingController::setNotice(std::optional<std::string> notice) {
  if (notice_ == notice) return;
  notice_ = std::move(notice);
  emit noticeChanged();
}

void AiStreamingController::clearError() { setError(std::nullopt); }

void AiStreamingController::clearJustCompleted() { setJustCompleted(false); }

void AiStreamingController::updateQuota(AiQuotaStatus quota) { setQuotaStatus(std::move(quota)); }

// Replaces what is shown and writes nothing to the store.
void AiStreamingController::refreshConversation(AiConversation conversation) {
  setConversation(std::move(conversation));
}

// error_ repeats the presentation's message under a signal of its own. Two presentations that
// differ but share a message therefore send errorPresentationChanged alone.
void AiStreamingController::setError(std::optional<AskAiErrorDisplayContent> presentation) {
  std::optional<std::string> message;
  // Copied here because the presentation is moved from below.
  if (presentation) message = presentation->message;
  if (errorPresentation_ != presentation) {
    errorPresentation_ = std::move(presentation);
    emit errorPresentationChanged();
  }
  if (error_ != message) {
    error_ = std::move(message);
    emit errorChanged();
  }
}

QString AiStreamingController::streamingPartialText() const {
  // Absent and empty text both come out as an empty string; isStreamingShown tells them apart.
  // Each read converts the whole text, a cost a view avoids by taking streamingPartialAppended.
  return streamingPartial_ ? QString::fromStdString(*streamingPartial_) : QString();
}
QString AiStreamingController::noticeText() const { return notice_ ? QString::fromStdString(*notice_) : QString(); }
QString AiStreamingController::errorText() const { return error_ ? QString::fromStdString(*error_) : QString(); }
QString AiStreamingController::activeProviderLabelText() const {
  return activeProviderLabel_ ? QString::fromStdString(*activeProviderLabel_) : QString();
}

// The comparison has to come before the move, and it is what keeps an unchanged value silent.
// publish does not go through here when it appends: it grows streamingPartial_ in place and emits
// the signals itself.
#define LS_SETTER(Name, member, Type, signal) \
  void AiStreamingController::Name(Type value) { \
    if (member == value) return;                \
    member = std::move(value);                  \
    emit signal();                              \
  }

// Because equal values are silent, the end of a run may set the same field twice: finishRun sets
// loading to false and endRun does so again, yet the views hear of it once.
LS_SETTER(setArticleId, articleId_, std::optional<std::int64_t>, articleIdChanged)
LS_SETTER(setStreamingArticleId, streamingArticleId_, std::optional<std::int64_t>, streamingArticleIdChanged)
LS_SETTER(setConversation, conversation_, std::optional<AiConversation>, conversationChanged)
LS_SETTER(setLoading, loading_, bool, loadingChanged)
LS_SETTER(setStreamingPartial, streamingPartial_, std::optional<std::string>, streamingPartialChanged)
LS_SETTER(setQuotaStatus, quotaStatus_, std::optional<AiQuotaStatus>, quotaStatusChanged)
LS_SETTER(setAnswerTruncated, answerTruncated_, bool, answerTruncatedChanged)
LS_SETTER(setLastTerminalState, lastTerminalState_, std::optional<AskStreamTerminalState>, lastTerminalStateChanged)
LS_SETTER(setActiveProviderLabel, activeProviderLabel_, std::optional<std::string>, activeProviderLabelChanged)
LS_SETTER(setJustCompleted, justCompleted_, bool, justCompletedChanged)

#undef LS_SETTER

void AiStreamingController::setStreamingUsage(std::optional<AskAiTokenUsage> value) {
  // Notifies on every assignment: the views show the running count.
  streamingUsage_ = std::move(value);
  emit streamingUsageChanged();
}

}  // namespace ls
