#pragma once

// The global search panel's state: the query, the sections on screen and what the results area
// shows. Each change of the query waits for a pause in typing (180 ms), then searches on the
// thread pool; only the search for the latest text may change what is shown. Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QString>
#include <QTimer>
#include <QUuid>

#include "app/search/global_search_run.h"

namespace ls {

class GlobalSearchModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged FINAL)
  Q_PROPERTY(bool showsClearButton READ showsClearButton NOTIFY queryChanged FINAL)
  // "prompt", "empty", "results" or "failed".
  Q_PROPERTY(QString state READ state NOTIFY stateChanged FINAL)
  // The prompt, no-results or failure text; empty while results are shown.
  Q_PROPERTY(QString message READ message NOTIFY stateChanged FINAL)

 public:
  using Runner = GlobalSearchRunner;

  struct JumpTarget {
    QUuid id;
    std::int64_t articleId = 0;
    QString excerpt;
  };

  enum Role { IsHeaderRole = Qt::UserRole + 1, TitleRole, SnippetRole, ResultIdRole, ArticleIdRole };

  static constexpr int debounceMilliseconds = 180;
  static constexpr const char* promptText = "输入以搜索文章、正文与摘抄";
  static constexpr const char* noResultsText = "没有找到匹配结果";
  static constexpr const char* failurePrefix = "加载失败：";

  explicit GlobalSearchModel(Runner runner, QObject* parent = nullptr);
  ~GlobalSearchModel() override;

  QString query() const { return query_; }
  void setQuery(const QString& query);
  bool showsClearButton() const { return !query_.isEmpty(); }
  QString state() const;
  QString message() const;
  const GlobalSearchPresentation::Sections& sections() const { return sections_; }
  // Tests shorten the pause.
  void setDebounceInterval(int milliseconds) { debounce_.setInterval(milliseconds); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  Q_INVOKABLE void clearQuery() { setQuery(QString()); }
  // Return in the field: the first result on screen, an article hit before an excerpt hit.
  Q_INVOKABLE void openTopResult();
  // A click on the result row `row` of the flat list (header rows do nothing).
  Q_INVOKABLE void choose(int row);
  // After a failure, searches the current text again at once.
  Q_INVOKABLE void retry();

 signals:
  void queryChanged();
  void stateChanged();
  // A chosen hit; the panel stays open, closing is the receiver's business.
  void selected(const QString& targetId, qint64 articleId, const QString& excerpt);

 public:
  // The C++ side of selected(), for callers that want the whole target.
  std::function<void(const JumpTarget&)> onSelect;

 private:
  struct Row {
    bool header = false;
    QString title;
    QString snippet;
    std::int64_t resultId = 0;
    std::int64_t articleId = 0;
    std::optional<std::string> jumpExcerpt;
  };

  void scheduleSearch();
  void startSearch();
  void showSections(GlobalSearchPresentation::Sections sections);
  void showFailure(const QString& description);
  void select(const Row& row);
  QString trimmedQuery() const;

  Runner runner_;
  QString query_;
  GlobalSearchPresentation::Sections sections_;
  std::vector<Row> rows_;
  std::optional<QString> failure_;
  QTimer debounce_;
  // Raised by every change of the query; a search's result is shown only if it still matches.
  std::uint64_t generation_ = 0;
};

}  // namespace ls
