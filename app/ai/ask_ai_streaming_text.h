#pragma once

// The answer as it streams in, as a list of its paragraphs (split at blank lines): a publication
// that extends the text changes only the last paragraph and appends new ones, so the view lays
// out the one paragraph that grew instead of the whole answer on every delta.

#include <string>
#include <string_view>
#include <vector>

#include <QAbstractListModel>

namespace ls {

class AskAiStreamingText final : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged FINAL)

 public:
  enum Role { TextRole = Qt::UserRole + 1 };

  explicit AskAiStreamingText(QObject* parent = nullptr);

  // The whole text published so far: appended when it extends the previous one, else replaced.
  void setText(std::string_view text);
  const std::string& text() const { return text_; }
  bool isEmpty() const { return text_.empty(); }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void isEmptyChanged();

 private:
  void append(std::string_view suffix);
  void reset(std::string_view text);

  std::string text_;
  std::vector<std::size_t> starts_;  // byte offset of each paragraph in text_
  std::vector<QString> paragraphs_;
};

}  // namespace ls
