#pragma once

// The Ask-AI drawer beside the reader: whether it is open and which text it is about (the reader
// opens it through openAiPanel), its width (remembered across launches, bounded by the column),
// the header's context badge and quota line, and exporting and clearing the conversation. It owns
// the conversation view's model and keeps it on the shown article.

#include <cstdint>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <qcoro/qcorotask.h>

#include "app/services/askai/ask_ai_route.h"
#include "app/ai/ask_ai_view_model.h"
#include "app/services/ordered_pool_work.h"

namespace ls {

class AskAiPanelServices;
class AiStreamingController;

class AiFloatingPanelModel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isOpen READ isOpen WRITE setIsOpen NOTIFY isOpenChanged FINAL)
  Q_PROPERTY(QString presentedText READ presentedText WRITE setPresentedText NOTIFY presentedTextChanged FINAL)
  Q_PROPERTY(bool hasArticle READ hasArticle NOTIFY articleChanged FINAL)
  // The article as the window's shared selection holds it: an id, or nothing.
  Q_PROPERTY(QVariant articleValue READ articleValue WRITE setArticleValue NOTIFY articleChanged FINAL)
  Q_PROPERTY(double readerColumnWidth READ readerColumnWidth WRITE setReaderColumnWidth NOTIFY widthChanged FINAL)
  Q_PROPERTY(double drawerWidth READ drawerWidth NOTIFY widthChanged FINAL)
  Q_PROPERTY(QString badgeLabel READ badgeLabel NOTIFY headerChanged FINAL)
  Q_PROPERTY(QString badgeTooltip READ badgeTooltip NOTIFY headerChanged FINAL)
  Q_PROPERTY(QString badgeExplanation READ badgeExplanation NOTIFY headerChanged FINAL)
  Q_PROPERTY(QString quotaLine READ quotaLine NOTIFY headerChanged FINAL)
  Q_PROPERTY(bool showConversationActions READ showConversationActions NOTIFY headerChanged FINAL)
  Q_PROPERTY(bool conversationActionsEnabled READ conversationActionsEnabled NOTIFY headerChanged FINAL)
  // Whether the "⋯" menu has anything to show (a quota line or the conversation's actions); an
  // empty menu would open as an empty box.
  Q_PROPERTY(bool hasOverflowItems READ hasOverflowItems NOTIFY headerChanged FINAL)
  Q_PROPERTY(ls::AskAiViewModel* view READ view CONSTANT FINAL)

 public:
  explicit AiFloatingPanelModel(AskAiPanelServices& services, QObject* parent = nullptr);
  ~AiFloatingPanelModel() override;

  bool isOpen() const { return isOpen_; }
  void setIsOpen(bool open);
  QString presentedText() const { return presentedText_; }
  void setPresentedText(const QString& text);
  const std::optional<std::int64_t>& articleId() const { return articleId_; }
  // The article the reader shows; none when it shows none.
  void setArticleId(std::optional<std::int64_t> articleId);
  QVariant articleValue() const { return articleId_ ? QVariant::fromValue<qint64>(*articleId_) : QVariant(); }
  void setArticleValue(const QVariant& value);
  Q_INVOKABLE void setArticle(qint64 articleId) { setArticleId(articleId); }
  Q_INVOKABLE void clearArticle() { setArticleId(std::nullopt); }
  bool hasArticle() const { return articleId_.has_value(); }
  double readerColumnWidth() const { return readerColumnWidth_; }
  void setReaderColumnWidth(double width);
  double drawerWidth() const;
  double storedDrawerWidth() const { return storedWidth_; }
  const std::optional<AskAiRequestRoute>& cachedRoute() const { return cachedRoute_; }

  QString badgeLabel() const;
  QString badgeTooltip() const;
  QString badgeExplanation() const;
  QString quotaLine() const;
  bool showConversationActions() const;
  bool conversationActionsEnabled() const;
  bool hasOverflowItems() const { return !quotaLine().isEmpty() || showConversationActions(); }
  AskAiViewModel* view() { return &view_; }

  // The reader's way in: the text the questions are about, the conversation of the shown article,
  // then the drawer opens.
  Q_INVOKABLE void openAiPanel(const QString& selectedText);
  // A quick ask over a selection: the drawer opens with it and the question is sent at once.
  Q_INVOKABLE void quickAsk(const QString& label, const QString& selectedText);
  Q_INVOKABLE void close() { setIsOpen(false); }

  // The selection bubble's rules: the quick asks offered for a selection, whether their chip row
  // fits the column, and whether a typed thought can be saved.
  Q_INVOKABLE QStringList quickAskLabels(const QString& selectedText) const;
  Q_INVOKABLE bool quickAsksFit(const QString& selectedText, double availableWidth) const;
  Q_INVOKABLE bool isNonBlank(const QString& text) const;

  // A resize drag of the leading edge: each change with the drag's horizontal translation.
  Q_INVOKABLE void dragChanged(double translationX);
  Q_INVOKABLE void dragEnded();

  Q_INVOKABLE void exportConversation();
  Q_INVOKABLE void clearConversation();
  QCoro::Task<void> exportConversationFromHeader();
  QCoro::Task<void> clearConversationFromHeader();

 signals:
  void isOpenChanged();
  void presentedTextChanged();
  void articleChanged();
  void widthChanged();
  void headerChanged();
  // An action asked for the settings; the window brings them up.
  void settingsRequested();

 private:
  void refreshArticleText();
  QCoro::Task<void> readArticleText(std::uint64_t request, std::int64_t articleId);
  void refreshBadge();

  AskAiPanelServices& services_;
  AiStreamingController& controller_;
  AskAiViewModel view_;
  bool isOpen_ = false;
  QString presentedText_;
  std::optional<std::int64_t> articleId_;
  std::string articleText_;
  QString badgeLabel_;
  QString badgeExplanation_;
  double readerColumnWidth_ = 0;
  double storedWidth_ = 0;
  std::optional<double> widthAtDragStart_;
  std::optional<AskAiRequestRoute> cachedRoute_;
  std::uint64_t articleTextRequest_ = 0;
  // Last: it waits for its read before the services that read goes through.
  OrderedPoolWork reads_;
};

}  // namespace ls
