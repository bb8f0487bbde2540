#pragma once

// The answer as it streams in, as a list of rows: its paragraphs (split at blank lines), a long
// paragraph going on in rows of at most rowBytes, split at a line break, else after a blank or a
// sentence mark, else between characters. A publication that extends the text changes only the
// last row and appends new ones, so the view lays out at most one row's text plus what arrived,
// however long the answer or its paragraph has grown.

#include <string>
#include <string_view>
#include <vector>

#include <QAbstractListModel>

namespace ls {

class AskAiStreamingText final : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged FINAL)

 public:
  enum Role { TextRole = Qt::UserRole + 1, ContinuesRole };
  static constexpr std::size_t rowBytes = 1500;

  explicit AskAiStreamingText(QObject* parent = nullptr);

  // The whole text published so far: appended when it extends the previous one, else replaced.
  void setText(std::string_view text);
  // The text that came after what is shown.
  void append(std::string_view suffix);
  const std::string& text() const { return text_; }
  bool isEmpty() const { return text_.empty(); }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void isEmptyChanged();

 private:
  struct Row {
    std::size_t start = 0;  // byte offset in text_
    bool continues = false;  // goes on with the paragraph of the row before
    QString text;
  };
  struct Split {
    std::size_t end;
    std::size_t next;
  };
  // Where the row beginning at `start` ends when its paragraph is longer than rowBytes.
  Split split(std::size_t start) const;
  void appendRows(std::string_view suffix);
  void reset(std::string_view text);

  std::string text_;
  std::vector<Row> rows_;
};

}  // namespace ls
