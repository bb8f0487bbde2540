// The answer run: the stream on a worker thread, its events handled on the main thread.

#include "app/services/askai/ai_stream_run.h"

#include "app/services/askai/ask_ai_services.h"
#include "app/services/askai/ask_request_builder.h"
#include "core/ai/ai_proxy_client.h"
#include "core/ai/ask_ai_usage_store.h"
#include "core/ai/claude_client.h"
#include "core/text/markdown_outside_text.h"
#include "core/text/text.h"

namespace ls {

namespace {

// At most `maxBytes` bytes of the text, never ending inside a character's encoding.
std::string utf8Prefix(const std::string& text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // text[end] is the first byte left out. While it is a continuation byte (10xxxxxx) the cut would
  // split a character, so it moves back to that character's lead byte. Two 3-byte characters cut
  // at 4 take end from 4 to 3, which keeps the first character whole.
  std::size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

// Needs run_ and activeRequestId_ set already, since a route that cannot answer ends the run right
// here through endRun, which ignores an id that is not active. Otherwise it starts the thread and
// returns at once; what the thread learns comes back as posted calls to handleEvent,
// handleAnswerCut and handleStreamFailure.
void AiStreamingController::startWorker(const std::shared_ptr<Run>& run) {
  // Dropping a worker joins its thread. Only those that have set finished, their last step, are
  // dropped, so the main thread does not wait here for a stream still running.
  std::erase_if(workers_, [](const auto& worker) { return worker->finished->load(); });

  setActiveProviderLabel(run->snapshot.decision.providerLabel);
  env_.usage->recordAskStarted(run->providerLabel(), env_.clock->now());

  const auto route = run->snapshot.decision.route;
  const bool relayReady = route == AskAiRequestRoute::relay && run->snapshot.proxyClient;
  // The byok route needs no proxy client, relay needs one, and any other route has nothing to send
  // to. The error stays on screen after endRun, which clears loading and the partial text but not
  // the error.
  if (route != AskAiRequestRoute::byok && !relayReady) {
    const char* text = route == AskAiRequestRoute::relay ? "AI 路由配置不完整，请打开设置重试" : "AI 暂不可用，请打开设置检查配置";
    setError(AskAiErrorCategoryPresentation::present(AiProxyError::notConfigured(text)));
    endRun(run->requestId);
    return;
  }

  auto worker = std::make_unique<Worker>();
  const QUuid requestId = run->requestId;
  // The thread works on its own copies: the main thread changes the run while the stream goes on,
  // and may drop it before the thread ends.
  const auto snapshot = run->snapshot;
  const auto context = run->context;
  const auto question = run->question;
  worker->thread = std::jthread([this, requestId, snapshot, context, question,
                                 finished = worker->finished](std::stop_token stop) {
    bool ended = false;  // done or an error event came, or the answer reached its bound
    std::size_t received = 0;
    // Stops the stream at the answer's bound, and whenever the run is stopped.
    std::stop_source bound;
    // If the stop was requested before this line, the callback runs while it is being constructed,
    // so a run stopped that early still stops its stream.
    const std::stop_callback forward(stop, [&bound] { bound.request_stop(); });
    // Queued calls run on this object's thread in the order posted, and Qt discards those still
    // waiting when the object is destroyed.
    const auto post = [this](auto call) { QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection); };
    const AskStreamHandler onEvent = [&](const AskStreamEvent& event) {
      if (ended) return;
      if (event.kind == AskStreamEvent::Kind::done || event.kind == AskStreamEvent::Kind::error) ended = true;
      // With 10 bytes of room left, a 25-byte delta is cut to at most 10 and the answer ends
      // there. A delta of exactly 10 passes whole, and the next one with text triggers the cut
      // with nothing left to hand on.
      if (event.kind == AskStreamEvent::Kind::delta && received + event.text.size() > answerByteLimit) {
        AskStreamEvent fits = event;
        fits.text = utf8Prefix(event.text, answerByteLimit - received);
        post([this, requestId, fits] { handleEvent(requestId, fits); });
        // Posted after the text that fits, so that accumulated already holds it when finishRun
        // saves the answer.
        post([this, requestId] { handleAnswerCut(requestId); });
        // Set before the stop is requested: whatever the stream still reports or throws while
        // stopping is then ignored, and the cut stays the run's one outcome.
        ended = true;
        bound.request_stop();
        return;
      }
      received += event.text.size();
      post([this, requestId, event] { handleEvent(requestId, event); });
    };
    try {
      if (snapshot.decision.route == AskAiRequestRoute::byok) {
        ClaudeClient(snapshot.claudeConfig, snapshot.claudeSession)
            .askStream(context, question, onEvent, bound.get_token());
      } else {
        snapshot.proxyClient->ask(AskRequestBuilder::build(question, context), onEvent, bound.get_token());
      }
      if (!ended) {
        // A stream that stops without its final event is cut off, never a complete answer.
        auto error = std::make_exception_ptr(AiProxyError::connectionDropped("连接中断，回答可能不完整"));
        post([this, requestId, error] { handleStreamFailure(requestId, error); });
      }
    } catch (...) {
      auto error = std::current_exception();
      // After a cut both flags are set and the exception is dropped. One thrown after a done event
      // without a stop is still posted, but by then endRun has cleared the id and
      // handleStreamFailure ignores it.
      if (!ended || !bound.stop_requested())
        post([this, requestId, error] { handleStreamFailure(requestId, error); });
    }
    finished->store(true);
  });
  // Lets the main thread stop the worker through the run. No posted event can run before this
  // assignment, because the events wait for the event loop, which this function is holding up.
  run->stop = worker->thread.get_stop_source();
  workers_.push_back(std::move(worker));
}

void AiStreamingController::handleEvent(const QUuid& requestId, const AskStreamEvent& event) {
  if (activeRequestId_ != requestId || !run_ || run_->requestId != requestId || run_->stop.stop_requested()) return;
  const auto keep = run_;  // the run may end while its event is handled
  Run& run = *keep;
  // When the reader has opened another article, the run goes on collecting its text and flags;
  // just the fields on screen are left alone.
  const bool shown = articleId_ == run.articleId;
  switch (event.kind) {
    case AskStreamEvent::Kind::delta:
      run.accumulated += event.text;
      if (shown) publish(run);
      break;
    case AskStreamEvent::Kind::usage:
      // Replaces the earlier counts instead of adding to them: 900 in and 10 out, then 900 in and
      // 200 out, end as 1100 tokens in finishRun.
      run.usage = AskAiTokenUsage{event.inputTokens, event.outputTokens};
      if (shown) setStreamingUsage(run.usage);
      break;
    case AskStreamEvent::Kind::quota:
      if (event.quota) setQuotaStatus(*event.quota);
      break;
    case AskStreamEvent::Kind::truncated:
      run.truncated = true;
      if (shown) setAnswerTruncated(true);
      break;
    case AskStreamEvent::Kind::error:
      failRun(run, std::make_exception_ptr(event.error.value_or(AiProxyError::decodingFailed())));
      break;
    case AskStreamEvent::Kind::done:
      finishRun(run);
      break;
  }
}

// Publishes at each delta up to 79 graphemes, then at most once in 50 ms: deltas at 0, 20 and 60
// ms publish at 0 and 60, the second carrying both later texts. No timer sends a tail held back at
// the end; finishRun clears the partial and shows the saved conversation.
void AiStreamingController::publish(Run& run) {
  const auto now = env_.monotonic();
  if (!run.pastShortLength) run.pastShortLength = text::graphemeCount(run.accumulated) > publishEveryDeltaUpTo;
  const bool due = !lastStreamingPublish_ || now - *lastStreamingPublish_ >= publishInterval || !run.pastShortLength;
  if (!due) return;
  lastStreamingPublish_ = now;
  // Only this run's publications grow the shown text: when it still holds what the run published
  // last, the text that came since is appended, so a publication costs what arrived, not what
  // is shown.
  if (streamingPartial_ && streamingPartial_->size() == run.publishedSize) {
    // The first publication comes this way too: beginAnswer left an empty partial and
    // publishedSize is 0, so the whole text, with any leading notice, counts as added.
    if (run.publishedSize == run.accumulated.size()) return;
    const std::string_view added = std::string_view(run.accumulated).substr(run.publishedSize);
    streamingPartial_->append(added);
    run.publishedSize = run.accumulated.size();
    emit streamingPartialAppended(QString::fromUtf8(added.data(), static_cast<qsizetype>(added.size())));
    emit streamingPartialChanged();
    return;
  }
  // Reached when the partial was cleared meanwhile, as after leaving the article and coming back:
  // the whole text so far replaces it.
  streamingPartial_ = run.accumulated;
  run.publishedSize = run.accumulated.size();
  emit streamingPartialChanged();
}

void AiStreamingController::handleStreamFailure(const QUuid& requestId, const std::exception_ptr& error) {
  if (activeRequestId_ != requestId || !run_ || run_->requestId != requestId) return;
  // A cancelled stream saves nothing and shows no error; endRun just clears the progress.
  if (AskStreamTerminalState::classify(error).kind == AskStreamTerminalState::Kind::cancelled) {
    setLastTerminalState(AskStreamTerminalState::of(AskStreamTerminalState::Kind::cancelled));
    logTerminalState(*lastTerminalState_, requestId);
    endRun(requestId);
    return;
  }
  const auto keep = run_;
  failRun(*keep, error);
}

void AiStreamingController::handleAnswerCut(const QUuid& requestId) {
  if (activeRequestId_ != requestId || !run_ || run_->requestId != requestId || run_->stop.stop_requested()) return;
  const auto keep = run_;
  // cut adds the note to the saved text; truncated makes finishRun report modelTruncated and show
  // the notice.
  keep->cut = true;
  keep->truncated = true;
  if (articleId_ == keep->articleId) setAnswerTruncated(true);
  finishRun(*keep);
}

// Saves into the run's own article, whichever one is on screen. The caller must hold a shared_ptr
// to the run, because endRun resets run_ while this reference is still in use.
void AiStreamingController::finishRun(Run& run) {
  const auto requestId = run.requestId;
  const auto state = AskStreamTerminalState::of(run.truncated ? AskStreamTerminalState::Kind::modelTruncated
                                                              : AskStreamTerminalState::Kind::completed);
  setLastTerminalState(state);
  logTerminalState(state, requestId);

  std::optional<std::int64_t> tokens;
  if (run.usage) tokens = run.usage->input + run.usage->output;
  std::optional<AiConversation> updated;
  // The truncation notice alone is no answer.
  if (!text::isBlank(std::string_view(run.accumulated).substr(run.prefixLength))) {
    try {
      if (run.services->hasArticle(run.articleId)) {
        AiConversationMessage message;
        message.role = AiConversationMessage::Role::assistant;
        // Fences are closed before the cut note is added, so that a code block broken off by the
        // cut does not swallow the note.
        message.content = MarkdownOutsideText::withFencesClosed(text::trimWhitespace(run.accumulated));
        if (run.cut) message.content += "\n\n" + std::string(answerCutNote);
        message.occurredAt = env_.clock->now();
        message.usageTokens = tokens;
        updated = run.services->appendConversationMessage(run.articleId, message);
      }
    } catch (const std::exception&) {
    }
  }
  if (articleId_ == run.articleId) {
    setStreamingPartial(std::nullopt);
    lastStreamingPublish_.reset();
    setLoading(false);
    if (updated) setConversation(std::move(updated));
    setNotice(run.truncated ? std::optional<std::string>(truncatedNotice) : std::nullopt);
    setError(std::nullopt);
    lastFailedQuestion_.reset();
    lastFailedContext_.reset();
    setJustCompleted(true);
  }
  recordDiagnostic(AiDiagnosticResult::succeeded);
  env_.usage->recordAskFinished(true, run.providerLabel(), tokens, env_.clock->now());
  endRun(requestId);
}

// Leaves lastFailedQuestion_ and lastFailedContext_ in place, which is what retryLast works from.
// As in finishRun, the caller keeps the run alive.
void AiStreamingController::failRun(Run& run, const std::exception_ptr& error) {
  const auto requestId = run.requestId;
  const auto state = AskStreamTerminalState::classify(error);
  setLastTerminalState(state);
  logTerminalState(state, requestId);
  persistPartialIfAny(run);
  if (articleId_ == run.articleId) {
    std::optional<AskAiErrorDisplayContent> shown;
    try {
      std::rethrow_exception(error);
    } catch (const AiProxyError& relay) {
      // handleQuotaExhaustion sets the error itself, so shown stays empty and the setError below
      // is skipped.
      if (relay.kind() == AiProxyError::Kind::quotaExceeded && relay.quota()) {
        handleQuotaExhaustion(*relay.quota(), relay.message());
      } else {
        shown = AskAiErrorCategoryPresentation::present(relay);
      }
    } catch (const ClaudeError& messages) {
      // On the relay route, or with a secondary configured, a 401 gets the general presentation
      // instead.
      if (messages.kind() == ClaudeError::Kind::requestFailed && messages.status() == 401 &&
          run.snapshot.decision.route == AskAiRequestRoute::byok && !run.snapshot.claudeConfig.hasSecondary()) {
        shown = AskAiErrorDisplayContent{
            AskAiErrorCategory::apiKey,
            "主用中转返回 401（密钥失效或额度问题）。请更新设置里的 Auth Token，或配置智谱备援（GLM_API_KEY）。",
            AskAiErrorAction::openSettings()};
      } else {
        shown = AskAiErrorCategoryPresentation::present(messages);
      }
    } catch (...) {
      logFailure("the answer failed", error);
      shown = AskAiErrorCategoryPresentation::present(error);
    }
    if (shown) setError(std::move(shown));
  }
  recordDiagnostic(AiDiagnosticResultClassifier::classify(error));
  env_.usage->recordAskFinished(false, run.providerLabel(), std::nullopt, env_.clock->now());
  endRun(requestId);
}

// The common end of a run. An id that is no longer active changes nothing, so a late call cannot
// clear the state of the run that followed.
void AiStreamingController::endRun(const QUuid& requestId) {
  if (activeRequestId_ != requestId) return;
  // Copied before run_ is reset, as the tests below still need the article.
  const auto articleId = run_ ? std::optional(run_->articleId) : std::nullopt;
  lastStreamingPublish_.reset();
  run_.reset();
  activeRequestId_.reset();
  if (articleId && streamingArticleId_ == articleId) setStreamingArticleId(std::nullopt);
  if (articleId && articleId_ == articleId) {
    setLoading(false);
    setStreamingPartial(std::nullopt);
    setStreamingUsage(std::nullopt);
  }
}

}  // namespace ls
