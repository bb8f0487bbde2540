#pragma once

// The stored conversation as transcript rows: a question row (its ordinal, the quoted selection,
// the question) or an answer row (its Markdown without the follow-up block and the interruption
// marker, whether it was cut off, its follow-ups, and whether it was saved as an
// excerpt). Rows are built once per conversation change, not per frame.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QStringList>

#include "app/ai/ask_ai_transcript.h"
#include "core/records/ai_conversation.h"

namespace ls {

class AskAiMessageList final : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)

 public:
  enum Role {
    IsUserRole = Qt::UserRole + 1,
    AnchorRole,
    LabelRole,        // "问 N" or "答"
    QuoteRole,        // "「selection」", or empty
    QuoteLinesRole,   // 0: no limit
    ContentRole,      // the question as stored; an answer's shown Markdown
    InterruptedRole,
    FollowUpsRole,
    SavedRole,
    StarEnabledRole,
  };

  struct Row {
    int index = 0;
    bool isUser = false;
    std::optional<int> ordinal;
    std::string selectedText;
    std::string content;  // question as stored, or the answer's shown text
    bool interrupted = false;
    std::vector<std::string> followUps;
    std::string snippetKey;
    std::optional<std::string> precedingQuestion;
    friend bool operator==(const Row&, const Row&) = default;
  };

  explicit AskAiMessageList(QObject* parent = nullptr);

  // Messages that extend the shown ones only add rows, so the rows already drawn keep their layout.
  void setMessages(const std::vector<AiConversationMessage>& messages);
  // Saved marks follow the keys; the stars are enabled only while nothing streams and an article is shown.
  void setSavedKeys(const std::set<std::string>& keys);
  void setStarsEnabled(bool enabled);

  int count() const { return static_cast<int>(rows_.size()); }
  const Row* row(int index) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void countChanged();

 private:
  std::vector<Row> rows_;
  std::set<std::string> savedKeys_;
  bool starsEnabled_ = false;
};

}  // namespace ls
