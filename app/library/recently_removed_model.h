#pragma once

// The recently-removed panel: removed articles of the last 30 days, newest removal first, with
// restore and permanent removal one at a time or as a batch. One per opening of the panel, so
// that no selection or pending confirmation outlives it. Main thread only; every store call runs
// on the pool and is awaited, and a list read that a newer one overtook is dropped.

#include <QAbstractListModel>
#include <QString>
#include <QVariant>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/library/recently_removed_presentation.h"
#include "core/records/article.h"

namespace ls {

class LibraryArticleSource;

class RecentlyRemovedModel : public QAbstractListModel {
  Q_OBJECT
  // "loading" until the first list is read, then "content", "empty" or "failed".
  Q_PROPERTY(QString state READ state NOTIFY itemsChanged FINAL)
  Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY itemsChanged FINAL)
  Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged FINAL)
  Q_PROPERTY(bool allSelected READ allSelected NOTIFY selectionChanged FINAL)
  Q_PROPERTY(QString selectionLabel READ selectionLabel NOTIFY selectionChanged FINAL)
  Q_PROPERTY(bool showConfirm READ showConfirm NOTIFY confirmChanged FINAL)
  Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY confirmChanged FINAL)

 public:
  enum Role { ArticleIdRole = Qt::UserRole + 1, TitleRole, RemovedAgoRole, CheckedRole };

  RecentlyRemovedModel(std::shared_ptr<LibraryArticleSource> source, std::function<Timestamp()> now = {},
                       QString zoneId = {}, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  QString state() const;
  bool isEmpty() const { return items_.empty(); }
  int selectedCount() const { return int(selection_.selectedIds.size()); }
  bool allSelected() const { return selection_.allSelected(items_.size()); }
  QString selectionLabel() const;
  bool showConfirm() const { return !pendingIds_.empty(); }
  QString confirmTitle() const;
  std::vector<std::int64_t> listedIds() const;
  // Whether a read or a change is under way off the interface thread.
  bool working() const { return working_ > 0; }

  // Reads the list again; the rows shown stay until it is in.
  Q_INVOKABLE void reload();
  Q_INVOKABLE void toggleSelection(qint64 id);
  Q_INVOKABLE void toggleSelectAll();
  Q_INVOKABLE void restore(qint64 id);
  // The row's button: deletes at once unless the article has (or may have) reading assets.
  Q_INVOKABLE void requestRemoval(qint64 id);
  Q_INVOKABLE void requestRemovalOfSelection();
  Q_INVOKABLE void requestRemovalOfAll();
  Q_INVOKABLE void confirm();
  Q_INVOKABLE void cancel();

  // After each restore and permanent removal, so that the library reloads; also for a removal
  // that ends after the panel has gone.
  std::function<void()> onChanged;

 signals:
  void itemsChanged();
  void selectionChanged();
  void confirmChanged();

 private:
  QCoro::Task<void> reloadInBackground();
  QCoro::Task<void> restoreInBackground(std::int64_t id);
  QCoro::Task<void> request(std::vector<std::int64_t> ids, bool alwaysConfirm);
  QCoro::Task<void> performRemoval(std::vector<std::int64_t> ids);

  std::shared_ptr<LibraryArticleSource> source_;
  std::function<Timestamp()> now_;
  std::string zoneId_;
  std::vector<Article> items_;
  bool loaded_ = false;
  bool loadFailed_ = false;
  std::uint64_t generation_ = 0;
  int working_ = 0;
  RecentlyRemovedSelection selection_;
  std::vector<std::int64_t> pendingIds_;
  bool pendingIsBatch_ = false;
};

}  // namespace ls
