/*
 * Holds the state of the Ask-AI drawer and turns property writes and calls into work on the
 * streaming controller and the panel services. A new article, or opening the drawer, starts a
 * background read of the article's text and a load of its conversation; that text and the
 * controller's focus block together decide the badge. Header values share headerChanged, whichever
 * input moved. The coroutines can resume after the model is gone, so they test a guarded pointer
 * before touching it again.
 */
#include "app/ai/ai_floating_panel_model.h"

#include <QPointer>

#include <filesystem>

#include "app/ai/ai_panel_presentation.h"
#include "app/services/askai/ai_streaming_controller.h"
#include "app/services/askai/ask_ai_panel_services.h"
#include "app/services/askai/ask_ai_presentation.h"
#include "app/services/askai/ask_ai_services.h"
#include "app/ui/user_error_text.h"
#include "core/ai/ask_context.h"
#include "core/log/log.h"
#include "core/text/text.h"

namespace ls {

namespace {
QString q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

AiFloatingPanelModel::AiFloatingPanelModel(AskAiPanelServices& services, QObject* parent)
    : QObject(parent), services_(services), controller_(services.controller()), view_(services) {
  // Kept unclamped; the bounds are applied when drawerWidth() is read.
  storedWidth_ = services_.storedDrawerWidth();
  view_.onRouteSnapshotRefresh = [this](AskAiRequestRoute route) {
    if (cachedRoute_ == route) return;
    cachedRoute_ = route;
    emit headerChanged();
  };
  // Quota status feeds quotaLine() and loading feeds conversationActionsEnabled(). Both are read
  // from the controller on demand, so passing the signal on is enough.
  for (auto signal : {&AiStreamingController::quotaStatusChanged, &AiStreamingController::loadingChanged})
    connect(&controller_, signal, this, &AiFloatingPanelModel::headerChanged);
  // refreshBadge() emits only when the badge differs, so the extra emit covers
  // showConversationActions(), which depends on the messages too.
  connect(&controller_, &AiStreamingController::conversationChanged, this, [this] {
    refreshBadge();
    emit headerChanged();
  });
}

AiFloatingPanelModel::~AiFloatingPanelModel() = default;

// Setting the current state again does nothing, so an open drawer is not reloaded from here. The
// signal comes last, once both loads have been requested.
void AiFloatingPanelModel::setIsOpen(bool open) {
  if (open == isOpen_) return;
  isOpen_ = open;
  if (open) {
    refreshArticleText();
    controller_.loadConversation(articleId_, services_.askAi());
  }
  emit isOpenChanged();
}

void AiFloatingPanelModel::setPresentedText(const QString& text) {
  if (text == presentedText_) return;
  presentedText_ = text;
  view_.setSelectedText(text);
  emit presentedTextChanged();
}

// articleId_ has to change first, because the text read and the conversation load both take it
// from there. headerChanged follows since conversationActionsEnabled() depends on having an
// article.
void AiFloatingPanelModel::setArticleId(std::optional<std::int64_t> articleId) {
  if (articleId == articleId_) return;
  articleId_ = articleId;
  refreshArticleText();
  view_.setArticleId(articleId);
  controller_.loadConversation(articleId_, services_.askAi());
  emit articleChanged();
  emit headerChanged();
}

void AiFloatingPanelModel::setArticleValue(const QVariant& value) {
  bool ok = false;
  const qint64 id = value.toLongLong(&ok);
  // Null is tested separately because a typed null can convert to 0 with ok set, which would pass
  // as article 0. Text that is no number clears the article as well.
  setArticleId(value.isValid() && !value.isNull() && ok ? std::optional<std::int64_t>(id) : std::nullopt);
}

void AiFloatingPanelModel::setReaderColumnWidth(double width) {
  if (width == readerColumnWidth_) return;
  readerColumnWidth_ = width;
  emit widthChanged();
}

double AiFloatingPanelModel::drawerWidth() const {
  return AiPanelPresentation::resolvedDrawerWidth(storedWidth_, readerColumnWidth_);
}

void AiFloatingPanelModel::dragChanged(double translationX) {
  // The drag starts from the width on screen, not the stored one. With 700 stored beside a column
  // of 1000 the drawer shows 580, so moving 30 to the right gives 550 at once; starting from 700
  // it would stay at 580 for the first 120.
  if (!widthAtDragStart_) widthAtDragStart_ = drawerWidth();
  const double width = AiPanelPresentation::draggedDrawerWidth(*widthAtDragStart_, translationX, readerColumnWidth_);
  if (width == storedWidth_) return;
  storedWidth_ = width;
  emit widthChanged();
}

void AiFloatingPanelModel::dragEnded() {
  // An end without a change before it writes nothing. The reset lets the next drag take its own
  // starting width.
  if (!widthAtDragStart_) return;
  widthAtDragStart_.reset();
  // Written once per drag rather than on every pointer move: the default is a file.
  services_.setStoredDrawerWidth(storedWidth_);
}

// --- header ---

// The article's text is read off the interface thread; a read for an article no longer shown is
// dropped.
void AiFloatingPanelModel::refreshArticleText() {
  // The number rises even when there is no article. A read started as request 1 then finds 2 on
  // its return and cannot refill the text cleared below.
  const std::uint64_t request = ++articleTextRequest_;
  if (articleId_) {
    readArticleText(request, *articleId_);
    return;
  }
  articleText_.clear();
  refreshBadge();
}

// The caller drops the returned task; a QCoro task starts at once and runs on without it. The
// parameters are taken by value, so they last across the wait.
QCoro::Task<void> AiFloatingPanelModel::readArticleText(std::uint64_t request, std::int64_t articleId) {
  QPointer<AiFloatingPanelModel> self(this);
  // The job captures this pointer and the id rather than the model, whose members stay with the
  // interface thread.
  AskAiPanelServices* services = &services_;
  auto reading = reads_.run([services, articleId] { return services->articleText(articleId); });
  std::string text = co_await std::move(reading);
  // The pointer is tested first, because the request counter lives in the model.
  if (!self || request != self->articleTextRequest_) co_return;
  self->articleText_ = std::move(text);
  self->refreshBadge();
}

void AiFloatingPanelModel::refreshBadge() {
  const auto& focus = controller_.focusBlockForBadge();
  const auto label = q(AskContextBudget::badgeLabel(articleText_, focus));
  const auto explanation =
      q(AskAiContextBadgePresentation::popoverBody(AskContextBudget::badgeMode(articleText_, focus)));
  if (label == badgeLabel_ && explanation == badgeExplanation_) return;
  badgeLabel_ = label;
  badgeExplanation_ = explanation;
  emit headerChanged();
}

QString AiFloatingPanelModel::badgeLabel() const { return badgeLabel_; }

QString AiFloatingPanelModel::badgeTooltip() const { return QStringLiteral("AI 回答的范围：") + badgeLabel_; }

QString AiFloatingPanelModel::badgeExplanation() const { return badgeExplanation_; }

// Empty both before a route is known and when there is no remaining item to show;
// hasOverflowItems() reads empty as no line.
QString AiFloatingPanelModel::quotaLine() const {
  if (!cachedRoute_) return {};
  return q(AskAiQuotaOverflowPresentation::remainingItem(controller_.quotaStatus(), *cachedRoute_).value_or(""));
}

bool AiFloatingPanelModel::showConversationActions() const {
  return controller_.conversation() && !controller_.conversation()->messages.empty();
}

// The export and clear coroutines check the same two conditions again, so a call that bypasses the
// disabled menu also ends early.
bool AiFloatingPanelModel::conversationActionsEnabled() const { return !controller_.loading() && hasArticle(); }

// --- opening ---

void AiFloatingPanelModel::openAiPanel(const QString& selectedText) {
  setPresentedText(selectedText);
  // Needed for a drawer that is already open, where setIsOpen(true) returns at once.
  controller_.loadConversation(articleId_, services_.askAi());
  setIsOpen(true);
}

// Without an article the drawer stays as it is. Otherwise the conversation load is requested
// before the question is sent.
void AiFloatingPanelModel::quickAsk(const QString& label, const QString& selectedText) {
  if (!articleId_) return;
  openAiPanel(selectedText);
  controller_.startAsk(*articleId_, label.toStdString(), selectedText.toStdString(), services_.askAi());
}

// --- selection bubble ---

QStringList AiFloatingPanelModel::quickAskLabels(const QString& selectedText) const {
  QStringList labels;
  for (const auto& chip : AiSelectionQuickAskPresentation::chips(selectedText.toStdString())) labels << q(chip.label);
  return labels;
}

bool AiFloatingPanelModel::quickAsksFit(const QString& selectedText, double availableWidth) const {
  return AiSelectionQuickAskPresentation::chipRowFits(selectedText.toStdString(), availableWidth);
}

bool AiFloatingPanelModel::isNonBlank(const QString& text) const { return !text::isBlank(text.toStdString()); }

// --- export and clearing ---

void AiFloatingPanelModel::exportConversation() { exportConversationFromHeader(); }

// Like exportConversation(), drops the task, so callers learn the outcome only from the
// controller's notice.
void AiFloatingPanelModel::clearConversation() { clearConversationFromHeader(); }

QCoro::Task<void> AiFloatingPanelModel::exportConversationFromHeader() {
  if (!articleId_ || controller_.loading()) co_return;
  QPointer<AiFloatingPanelModel> self(this);
  AiStreamingController* controller = &controller_;
  std::string path;
  try {
    // The call sits inside the try with the wait, so an exception from either ends in the same
    // notice.
    auto pending = services_.exportConversation(*articleId_);
    path = co_await std::move(pending);
  } catch (const std::exception& error) {
    logger("ask-ai").error("conversation operation failed: " + errorDetail(error));
    if (self) controller->setNotice(userErrorText(error));
    co_return;
  }
  if (!self) co_return;
  // Shows the file name alone: "exports/talk.md" is reported as "talk.md".
  controller->setNotice("已导出到：" + std::filesystem::path(path).filename().string());
  controller->clearError();
}

QCoro::Task<void> AiFloatingPanelModel::clearConversationFromHeader() {
  if (!articleId_ || controller_.loading()) co_return;
  // Copied because articleId_ may change during the wait, and the comparison further down needs
  // the article that was cleared.
  const auto articleId = *articleId_;
  QPointer<AiFloatingPanelModel> self(this);
  AiStreamingController* controller = &controller_;
  try {
    auto pending = services_.clearConversation(articleId);
    co_await std::move(pending);
  } catch (const std::exception& error) {
    logger("ask-ai").error("conversation operation failed: " + errorDetail(error));
    if (self) controller->setNotice(userErrorText(error));
    co_return;
  }
  if (!self) co_return;
  // The drawer may show another article by now: that one is loaded, and only the cleared one is
  // told it was cleared.
  controller->loadConversation(self->articleId_, self->services_.askAi());
  if (self->articleId_ != articleId) co_return;
  controller->setNotice(std::string("对话已清空"));
  controller->clearError();
}

}  // namespace ls
