#pragma once

// The conversation view's state and actions: the composer, the route and availability as last
// refreshed, the transcript rows and turns, the streaming answer, the status blocks (availability,
// quota hint, quick start, error, truncation, notice) and what each control does. The view lays
// these out; every rule lives here or in the presentation rules.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <qcoro/qcorotask.h>

#include "app/ai/ask_ai_message_list.h"
#include "app/services/askai/ask_ai_route.h"
#include "app/ai/ask_ai_streaming_text.h"
#include "app/ai/ask_ai_transcript.h"

namespace ls {

class AiStreamingController;
class AskAiPanelServices;

class AskAiViewModel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool hasArticle READ hasArticle NOTIFY inputsChanged FINAL)
  Q_PROPERTY(QString selectedText READ selectedTextQ NOTIFY inputsChanged FINAL)
  Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY inputsChanged FINAL)
  Q_PROPERTY(QString inputPlaceholder READ inputPlaceholder NOTIFY inputsChanged FINAL)
  Q_PROPERTY(int selectionLines READ selectionLines NOTIFY inputsChanged FINAL)
  Q_PROPERTY(QString question READ question WRITE setQuestion NOTIFY questionChanged FINAL)
  Q_PROPERTY(bool canSend READ canSend NOTIFY stateChanged FINAL)
  Q_PROPERTY(bool loading READ loading NOTIFY stateChanged FINAL)
  Q_PROPERTY(bool chipsEnabled READ chipsEnabled NOTIFY stateChanged FINAL)

  Q_PROPERTY(bool showAvailabilityBlock READ showAvailabilityBlock NOTIFY stateChanged FINAL)
  Q_PROPERTY(QString availabilityTitle READ availabilityTitle NOTIFY stateChanged FINAL)
  Q_PROPERTY(QString availabilityMessage READ availabilityMessage NOTIFY stateChanged FINAL)
  Q_PROPERTY(QString availabilityActionLabel READ availabilityActionLabel NOTIFY stateChanged FINAL)
  Q_PROPERTY(QString availabilityActionSymbol READ availabilityActionSymbol NOTIFY stateChanged FINAL)
  Q_PROPERTY(QString quotaHint READ quotaHint NOTIFY stateChanged FINAL)
  Q_PROPERTY(bool showEmptyState READ showEmptyState NOTIFY stateChanged FINAL)
  Q_PROPERTY(QString emptyHint READ emptyHint NOTIFY inputsChanged FINAL)
  Q_PROPERTY(QString quickStartHeading READ quickStartHeading NOTIFY inputsChanged FINAL)
  Q_PROPERTY(QVariantList quickPrompts READ quickPrompts NOTIFY inputsChanged FINAL)

  Q_PROPERTY(ls::AskAiMessageList* messages READ messages CONSTANT FINAL)
  Q_PROPERTY(bool hasMessages READ hasMessages NOTIFY stateChanged FINAL)
  Q_PROPERTY(QVariantList turns READ turns NOTIFY turnsChanged FINAL)
  Q_PROPERTY(bool showTurnRail READ showTurnRail NOTIFY turnsChanged FINAL)
  Q_PROPERTY(QString turnCountText READ turnCountText NOTIFY turnsChanged FINAL)

  Q_PROPERTY(ls::AskAiStreamingText* streaming READ streaming CONSTANT FINAL)
  Q_PROPERTY(QString thinkingText READ thinkingText NOTIFY thinkingChanged FINAL)
  Q_PROPERTY(double streamingFontSize READ streamingFontSize NOTIFY typographyChanged FINAL)
  Q_PROPERTY(double streamingLineSpacing READ streamingLineSpacing NOTIFY typographyChanged FINAL)
  Q_PROPERTY(double answerBodySize READ answerBodySize NOTIFY typographyChanged FINAL)
  Q_PROPERTY(double answerLineSpacing READ answerLineSpacing NOTIFY typographyChanged FINAL)

  Q_PROPERTY(bool showError READ showError NOTIFY stateChanged FINAL)
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged FINAL)
  Q_PROPERTY(QString errorActionLabel READ errorActionLabel NOTIFY stateChanged FINAL)
  Q_PROPERTY(QString errorActionSymbol READ errorActionSymbol NOTIFY stateChanged FINAL)
  Q_PROPERTY(bool errorActionProminent READ errorActionProminent NOTIFY stateChanged FINAL)
  Q_PROPERTY(bool showTruncatedBanner READ showTruncatedBanner NOTIFY stateChanged FINAL)
  // The conversation ends with a question that has no answer (stopped, or the app quit meanwhile).
  Q_PROPERTY(bool showUnanswered READ showUnanswered NOTIFY stateChanged FINAL)
  Q_PROPERTY(QString notice READ notice NOTIFY stateChanged FINAL)

 public:
  AskAiViewModel(AskAiPanelServices& services, QObject* parent = nullptr);
  ~AskAiViewModel() override;

  // --- inputs from the drawer ---
  void setArticleId(std::optional<std::int64_t> articleId);
  void setSelectedText(const QString& text);
  const std::optional<std::int64_t>& articleId() const { return articleId_; }
  // Called with the route on every refresh.
  std::function<void(AskAiRequestRoute)> onRouteSnapshotRefresh;

  // --- view state ---
  QString question() const { return question_; }
  void setQuestion(const QString& question);
  const std::optional<AskAiAvailability>& cachedAvailability() const { return cachedAvailability_; }
  AskAiRequestRoute cachedRoute() const { return cachedRoute_; }
  const std::optional<int>& activeTurnId() const { return activeTurnId_; }
  const std::set<std::string>& savedSnippetKeys() const { return savedSnippetKeys_; }
  const AskAiAnswerTypography& answerTypography() const { return typography_; }
  int thinkingProgressIndex() const { return thinkingIndex_; }

  // --- operations ---
  // Sends the given text, or the composer's, as a new question.
  // A null text sends the composer's.
  Q_INVOKABLE void ask(const QString& text);
  Q_INVOKABLE void send() { ask(QString()); }
  Q_INVOKABLE void refreshRouteSnapshot();
  Q_INVOKABLE void stop();
  // Asks the unanswered last question again.
  Q_INVOKABLE void askUnansweredAgain();
  // The view came on screen: the route, then the composer's focus.
  Q_INVOKABLE void appeared();
  // The view went away: its excerpt marks are forgotten and article changes no longer run its task.
  Q_INVOKABLE void disappeared();
  Q_INVOKABLE void questionFocusChanged(bool focused);
  Q_INVOKABLE void runAvailabilityAction();
  Q_INVOKABLE void runErrorAction();
  Q_INVOKABLE void showQuotaDetails();
  Q_INVOKABLE void saveSnippet(int row);
  Q_INVOKABLE void selectTurn(int id);
  Q_INVOKABLE void jumpRelative(int delta);
  // A link of a rendered answer: opened only for http and https.
  Q_INVOKABLE void openLink(const QString& url);
  // The streaming row came on screen / the thinking wait ended.
  Q_INVOKABLE void streamingRowShown();
  Q_INVOKABLE void advanceThinking();
  // The article task: route, conversation, reading sizes, then the relay's quota.
  QCoro::Task<void> runArticleTask();
  QCoro::Task<void> preflightQuota();
  // The route, taken off the interface thread and shown unless a newer one was shown first;
  // nothing when this object went away meanwhile.
  QCoro::Task<std::optional<AskAiRouteSnapshot>> takeRouteSnapshot();
  // Focuses the composer when sending is possible.
  void focusQuestionIfReady();

  // --- derived ---
  bool hasArticle() const { return articleId_.has_value(); }
  QString selectedTextQ() const { return selectedText_; }
  bool hasSelection() const;
  QString inputPlaceholder() const;
  int selectionLines() const;
  bool canSend() const;
  bool loading() const;
  bool chipsEnabled() const;
  bool showAvailabilityBlock() const;
  QString availabilityTitle() const;
  QString availabilityMessage() const;
  QString availabilityActionLabel() const;
  QString availabilityActionSymbol() const;
  QString quotaHint() const;
  bool showEmptyState() const;
  QString emptyHint() const;
  QString quickStartHeading() const;
  QVariantList quickPrompts() const;
  AskAiMessageList* messages() { return &messages_; }
  bool hasMessages() const { return messages_.count() > 0; }
  QVariantList turns() const;
  bool showTurnRail() const { return turns_.size() >= 2; }
  QString turnCountText() const;
  AskAiStreamingText* streaming() { return &streaming_; }
  QString thinkingText() const;
  double streamingFontSize() const { return typography_.fontSize; }
  double streamingLineSpacing() const;
  double answerBodySize() const;
  double answerLineSpacing() const;
  bool showError() const;
  QString errorMessage() const;
  QString errorActionLabel() const;
  QString errorActionSymbol() const;
  bool errorActionProminent() const;
  bool showTruncatedBanner() const;
  bool showUnanswered() const;
  QString notice() const;

 signals:
  void inputsChanged();
  void questionChanged();
  void stateChanged();
  void turnsChanged();
  void thinkingChanged();
  void typographyChanged();
  // Scrolling requests for the view: the bottom row, or a row's anchor at the top.
  void scrollToBottomRequested();
  void scrollToAnchorRequested(const QString& anchor);
  void focusQuestionRequested();

 private:
  struct ErrorControl;
  std::optional<ErrorControl> errorControl() const;
  void conversationChanged();
  void loadingChanged();
  void streamingPartialAppended();
  void streamingPartialChanged();
  QCoro::Task<void> focusQuestionWhenRouted();
  void showCurrentTurn();

  AskAiPanelServices& services_;
  AiStreamingController& controller_;
  std::optional<std::int64_t> articleId_;
  QString selectedText_;
  QString question_;
  int thinkingIndex_ = 0;
  AskAiAnswerTypography typography_;
  std::set<std::string> savedSnippetKeys_;
  std::optional<int> activeTurnId_;
  std::optional<AskAiAvailability> cachedAvailability_;
  AskAiRequestRoute cachedRoute_ = AskAiRequestRoute::unavailable;
  std::uint64_t routeRequests_ = 0;
  std::uint64_t shownRouteRequest_ = 0;
  AskAiMessageList messages_;
  std::vector<AskAiTurnJump> turns_;
  AskAiStreamingText streaming_;
  QTimer thinkingTimer_;
  std::uint64_t articleTaskGeneration_ = 0;
  bool shown_ = false;
};

}  // namespace ls
