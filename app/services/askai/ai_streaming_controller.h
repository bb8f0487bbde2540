#pragma once

// The one owner of the reader's Ask-AI exchange: the article whose conversation is shown, the
// running answer and its partial text, the last error, notice, quota and outcomes. Lives on the
// Qt main thread; an answer streams on a worker thread whose events come back to the main thread
// in order, tagged with their run's request id, so that a replaced or cancelled run changes
// nothing. Fields notify only when their value changes.
//
// An answer the user stops, or a retry replaces, is dropped: its question stays unanswered and can
// be asked again. One that a new question cuts off is saved up to what was received, ending in
// words that say so; a failed one with a warning line. A stream that ends without its final event
// is a failure. An answer is bounded: past what the requested output tokens can take, with a wide
// margin, the stream stops and the answer is saved cut, saying so. Nothing stored leaves a code
// fence open.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>
#include <QUuid>
#include <qcoro/qcorotask.h>

#include "app/services/askai/ai_diagnostics.h"
#include "app/services/askai/ask_ai_error_presentation.h"
#include "app/services/askai/ask_ai_route.h"
#include "core/ai/ask_context.h"
#include "core/ai/ask_stream_event.h"
#include "core/ai/claude_client.h"
#include "core/records/ai_conversation.h"
#include "core/time/clock.h"

namespace ls {

class AskAiServices;
class AskAiUsageStore;

struct AskAiTokenUsage {
  std::int64_t input = 0;
  std::int64_t output = 0;
  friend bool operator==(const AskAiTokenUsage&, const AskAiTokenUsage&) = default;
};

class AiStreamingController final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool hasArticle READ hasArticle NOTIFY articleIdChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(QString streamingPartial READ streamingPartialText NOTIFY streamingPartialChanged)
  Q_PROPERTY(bool isStreamingShown READ isStreamingShown NOTIFY streamingPartialChanged)
  Q_PROPERTY(QString notice READ noticeText NOTIFY noticeChanged)
  Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
  Q_PROPERTY(bool answerTruncated READ answerTruncated NOTIFY answerTruncatedChanged)
  Q_PROPERTY(bool justCompleted READ justCompleted NOTIFY justCompletedChanged)
  Q_PROPERTY(QString activeProviderLabel READ activeProviderLabelText NOTIFY activeProviderLabelChanged)

 public:
  // What the controller reads besides its services; tests replace each.
  struct Environment {
    std::shared_ptr<const Clock> clock;                                // dates of messages and outcomes
    std::function<std::chrono::steady_clock::time_point()> monotonic;  // the publishing throttle
    AskAiUsageStore* usage = nullptr;                                  // null: AskAiUsageStore::shared()
    std::function<void(const std::string&)> log;                       // empty: the "[LS-AI]" log
  };

  static constexpr std::chrono::milliseconds publishInterval{50};
  static constexpr std::size_t publishEveryDeltaUpTo = 79;
  static constexpr std::string_view failedAnswerWarning = "⚠️ 因网络中断，回答不完整，可重试或追问「继续」。";
  static constexpr std::string_view truncatedNotice = "回答可能不完整（达到长度上限），可追问「继续」";
  // Tokens average 3 to 4 bytes of text, Chinese or English; a provider that sends 16 a token
  // ignores the budget (or never ends) and would grow the answer, and the time it takes to show,
  // without bound.
  static constexpr std::size_t answerByteLimit = std::size_t{ClaudeClient::askMaxTokens} * 16;
  static constexpr std::string_view answerCutNote = "_（回答过长，已在此截断）_";

  explicit AiStreamingController(QObject* parent = nullptr);
  AiStreamingController(Environment environment, QObject* parent = nullptr);
  // Stops the running answer and waits for its worker.
  ~AiStreamingController() override;

  // --- operations ---
  void loadConversation(std::optional<std::int64_t> articleId, AskAiServices& services);
  // Both take the route first, which they await (its keys may come from the keyring); stopping,
  // another question or another article meanwhile drops them. The services must outlive this
  // object.
  void startAsk(std::int64_t articleId, const std::string& question, const std::string& selectedText,
                AskAiServices& services, std::optional<std::vector<AiConversationMessage>> priorMessages = std::nullopt);
  void retryLast(AskAiServices& services);
  void cancel(bool showNotice);
  void cancelForUiLifecycle(bool showNotice);
  void setNotice(std::optional<std::string> notice);
  void clearError();
  void clearJustCompleted();
  void updateQuota(AiQuotaStatus quota);
  void refreshConversation(AiConversation conversation);
  std::vector<AiDiagnosticEvent> recentDiagnosticEvents() const { return diagnosticEventBuffer_.recentEvents(); }

  // "[LS-AI] stream_terminal_state=<code>" and, with a request id, " request_id=<UUID>".
  static std::string terminalStateLine(const AskStreamTerminalState& state, const std::optional<QUuid>& requestId);
  // The host without a leading "www."; a text that is not a URL with a host comes back unchanged.
  static std::string domain(std::string_view url);

  // --- state ---
  const std::optional<std::int64_t>& articleId() const { return articleId_; }
  const std::optional<std::int64_t>& streamingArticleId() const { return streamingArticleId_; }
  const std::optional<AiConversation>& conversation() const { return conversation_; }
  bool loading() const { return loading_; }
  const std::optional<std::string>& streamingPartial() const { return streamingPartial_; }
  const std::optional<AskAiTokenUsage>& streamingUsage() const { return streamingUsage_; }
  const std::optional<AiQuotaStatus>& quotaStatus() const { return quotaStatus_; }
  bool answerTruncated() const { return answerTruncated_; }
  const std::optional<AskStreamTerminalState>& lastTerminalState() const { return lastTerminalState_; }
  const std::optional<std::string>& notice() const { return notice_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::optional<AskAiErrorDisplayContent>& errorPresentation() const { return errorPresentation_; }
  const std::optional<std::string>& activeProviderLabel() const { return activeProviderLabel_; }
  const AiDiagnosticEventBuffer& diagnosticEventBuffer() const { return diagnosticEventBuffer_; }
  bool justCompleted() const { return justCompleted_; }
  const std::optional<std::string>& lastFailedQuestion() const { return lastFailedQuestion_; }
  const std::optional<ArticleAskContext>& lastFailedContext() const { return lastFailedContext_; }
  const std::optional<FocusBlockContext>& focusBlockForBadge() const { return focusBlockForBadge_; }
  const std::optional<QUuid>& activeRequestId() const { return activeRequestId_; }
  bool isStreaming() const { return run_ != nullptr; }

  bool hasArticle() const { return articleId_.has_value(); }
  bool isStreamingShown() const { return streamingPartial_.has_value(); }
  QString streamingPartialText() const;
  QString noticeText() const;
  QString errorText() const;
  QString activeProviderLabelText() const;

 signals:
  void articleIdChanged();
  void streamingArticleIdChanged();
  void conversationChanged();
  void loadingChanged();
  void streamingPartialChanged();
  // The part of the answer a publication added after the previous one, sent just before
  // streamingPartialChanged: a view appends it instead of laying out the whole text again. Not
  // sent when the text was replaced.
  void streamingPartialAppended(const QString& appended);
  void streamingUsageChanged();
  void quotaStatusChanged();
  void answerTruncatedChanged();
  void lastTerminalStateChanged();
  void noticeChanged();
  void errorChanged();
  void errorPresentationChanged();
  void activeProviderLabelChanged();
  void diagnosticEventsChanged();
  void justCompletedChanged();

 private:
  struct Run;
  struct Worker;

  QCoro::Task<void> askWhenRouted(std::int64_t articleId, std::string question, std::string selectedText,
                                  AskAiServices* services,
                                  std::optional<std::vector<AiConversationMessage>> priorMessages);
  void ask(const AskAiRouteSnapshot& snapshot, std::int64_t articleId, const std::string& question,
           const std::string& selectedText, AskAiServices& services,
           std::optional<std::vector<AiConversationMessage>> priorMessages);
  QCoro::Task<void> retryWhenRouted(AskAiServices* services);
  void retry(const AskAiRouteSnapshot& snapshot, AskAiServices& services);
  // False, with the settings error shown, when the route cannot answer.
  bool showsReady(const AskAiRouteSnapshot& snapshot);
  // Clears the previous outcome and shows an empty answer in progress.
  void beginAnswer();
  void resetStreaming(std::optional<std::string> partial);
  void runStream(const AskAiRouteSnapshot& snapshot, std::int64_t articleId, const ArticleAskContext& context,
                 const std::string& question, AskAiServices& services);
  void interruptActiveStreamIfAny(AskAiServices& services);
  void cancelStream(bool showNotice, const AskStreamTerminalState& terminalState);
  ArticleAskContext askContext(std::int64_t articleId, const std::string& selectedText,
                               const std::vector<AiConversationMessage>& priorMessages, AskAiServices& services);
  // Saves what the run received, ending in the interruption note, into its article.
  void saveInterruptedRun(const Run& run);
  void persistPartialIfAny(const Run& run);
  std::optional<AiConversation> saveAssistantMessage(std::int64_t articleId, const std::string& text,
                                                     std::optional<std::int64_t> tokens, AskAiServices& services);
  void handleQuotaExhaustion(const AiQuotaStatus& quota, const std::string& message);
  void recordDiagnostic(std::optional<AiDiagnosticResult> result);
  // The error's own words, for the log; the user reads the presentation's.
  static void logFailure(std::string_view what, const std::exception_ptr& error);
  void logTerminalState(const AskStreamTerminalState& state, const std::optional<QUuid>& requestId);
  void setError(std::optional<AskAiErrorDisplayContent> presentation);
  void startWorker(const std::shared_ptr<Run>& run);

  // The run's events, on the main thread.
  void handleEvent(const QUuid& requestId, const AskStreamEvent& event);
  void handleStreamFailure(const QUuid& requestId, const std::exception_ptr& error);
  // The worker stopped the stream at the answer's bound, after handing on what fits.
  void handleAnswerCut(const QUuid& requestId);
  void finishRun(Run& run);
  void failRun(Run& run, const std::exception_ptr& error);
  void endRun(const QUuid& requestId);
  void publish(Run& run);

  // Field setters that notify only on change.
  void setArticleId(std::optional<std::int64_t> value);
  void setStreamingArticleId(std::optional<std::int64_t> value);
  void setConversation(std::optional<AiConversation> value);
  void setLoading(bool value);
  void setStreamingPartial(std::optional<std::string> value);
  void setStreamingUsage(std::optional<AskAiTokenUsage> value);
  void setQuotaStatus(std::optional<AiQuotaStatus> value);
  void setAnswerTruncated(bool value);
  void setLastTerminalState(std::optional<AskStreamTerminalState> value);
  void setActiveProviderLabel(std::optional<std::string> value);
  void setJustCompleted(bool value);

  Environment env_;

  std::optional<std::int64_t> articleId_;
  std::optional<std::int64_t> streamingArticleId_;
  std::optional<AiConversation> conversation_;
  bool loading_ = false;
  std::optional<std::string> streamingPartial_;
  std::optional<AskAiTokenUsage> streamingUsage_;
  std::optional<AiQuotaStatus> quotaStatus_;
  bool answerTruncated_ = false;
  std::optional<AskStreamTerminalState> lastTerminalState_;
  std::optional<std::string> notice_;
  std::optional<std::string> error_;
  std::optional<AskAiErrorDisplayContent> errorPresentation_;
  std::optional<std::chrono::steady_clock::time_point> lastStreamingPublish_;
  std::optional<std::string> activeProviderLabel_;
  AiDiagnosticEventBuffer diagnosticEventBuffer_{20};
  bool justCompleted_ = false;
  std::optional<std::string> lastFailedQuestion_;
  std::optional<ArticleAskContext> lastFailedContext_;
  std::optional<FocusBlockContext> focusBlockForBadge_;
  // Counts the questions and retries that waited for their route; only the latest goes on.
  std::uint64_t routeRequests_ = 0;
  std::shared_ptr<Run> run_;  // the stream task
  std::optional<QUuid> activeRequestId_;

  std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace ls
