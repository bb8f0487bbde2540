#pragma once

// The library column's list until the library sidebar takes its place: the articles of one tab,
// read with one query into plain rows. rowCount() and data() answer from memory.

#include <QAbstractListModel>
#include <QStringList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

#include "app/ui/library_sidebar_tab.h"
#include "core/records/article.h"

namespace ls {

struct LibraryPreviewRow {
  qint64 id = 0;
  QString title;
  QString source;  // the source's host, or "粘贴内容"
  QString dateLabel;
  QString excerpt;
  bool needsReview = false;
  LibrarySidebarTab tab = LibrarySidebarTab::inbox;
};

namespace LibraryPreviewRules {
LibraryPreviewRow row(const Article& article, Timestamp now);
// "今天 14:05", "昨天", "3月12日" or "2024年3月12日", in the process's time zone.
QString dateLabel(Timestamp time, Timestamp now);
// The article's text as paragraphs (blank lines dropped, blanks collapsed), at most `limit`.
QStringList paragraphs(const std::string& content, int limit = 400);
}  // namespace LibraryPreviewRules

class LibraryPreviewModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The root window provides the library")

  Q_PROPERTY(QString tab READ tabTitle WRITE setTabTitle NOTIFY tabChanged FINAL)
  Q_PROPERTY(int inboxCount READ inboxCount NOTIFY countsChanged FINAL)
  Q_PROPERTY(int completedCount READ completedCount NOTIFY countsChanged FINAL)
  Q_PROPERTY(int removedCount READ removedCount NOTIFY countsChanged FINAL)
  Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY countsChanged FINAL)

 public:
  enum Role { IdRole = Qt::UserRole + 1, TitleRole, SourceRole, DateRole, ExcerptRole, NeedsReviewRole };

  using Loader = std::function<std::vector<Article>()>;
  explicit LibraryPreviewModel(Loader loader, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  QString tabTitle() const;
  void setTabTitle(const QString& title);
  int inboxCount() const { return counts_[0]; }
  int completedCount() const { return counts_[1]; }
  int removedCount() const { return counts_[2]; }
  bool loadFailed() const { return loadFailed_; }

  Q_INVOKABLE void reload();

 signals:
  void tabChanged();
  void countsChanged();

 private:
  void applyFilter();
  // A row's texts are made when a view first asks for them, so a large library costs one pass
  // over its tabs at load and texts only for the rows shown.
  const LibraryPreviewRow& rowAt(std::size_t index) const;

  Loader loader_;
  LibrarySidebarTab tab_ = LibrarySidebarTab::inbox;
  Timestamp now_{};
  std::vector<Article> all_;
  std::vector<LibrarySidebarTab> tabs_;
  mutable std::vector<std::optional<LibraryPreviewRow>> made_;
  std::vector<std::size_t> rows_;
  int counts_[3] = {0, 0, 0};
  bool loadFailed_ = false;
};

}  // namespace ls
