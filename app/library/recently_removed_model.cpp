/*
 * Backs the list of removed articles, with its selection, restoring and permanent deletion. Store
 * work is awaited in coroutines, and restoring or deleting ends in a reload that replaces the
 * rows, so the list follows the store and is not patched by hand. A removal first passes through
 * request, which deletes at once, parks the ids in pendingIds_ for confirm or cancel, or does
 * nothing. working_ counts the operations under way, and generation_ lets only the newest reload
 * deliver.
 */
#include "app/library/recently_removed_model.h"

#include <QPointer>

#include "app/library/article_row_presentation.h"
#include "app/library/library_article_source.h"
#include "app/services/pool_task.h"
#include "core/log/log.h"

namespace ls {

RecentlyRemovedModel::RecentlyRemovedModel(std::shared_ptr<LibraryArticleSource> source, std::function<Timestamp()> now,
                                           QString zoneId, QObject* parent)
    : QAbstractListModel(parent), source_(std::move(source)), now_(std::move(now)), zoneId_(zoneId.toStdString()) {
  // An empty std::function throws when called, so the system clock stands in for a missing one.
  if (!now_) now_ = [] { return std::chrono::system_clock::now(); };
}

int RecentlyRemovedModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: a valid parent is a row, and rows have no children.
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QHash<int, QByteArray> RecentlyRemovedModel::roleNames() const {
  return {{ArticleIdRole, "articleId"}, {TitleRole, "title"}, {RemovedAgoRole, "removedAgo"}, {CheckedRole, "checked"}};
}

QVariant RecentlyRemovedModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || static_cast<std::size_t>(index.row()) >= items_.size()) return {};
  const Article& article = items_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case ArticleIdRole: return QVariant::fromValue<qint64>(article.id);
    case Qt::DisplayRole:
    case TitleRole: return QString::fromStdString(ArticleRowPresentation::displayTitle(article));
    case RemovedAgoRole:
      // Computed against the clock at each read, so the label ages only when the view asks again.
      return QString::fromStdString(RecentlyRemovedPresentation::removedAgoLabel(article.archivedAt, now_(), zoneId_));
    case CheckedRole: return selection_.selectedIds.contains(article.id);
    default: return {};
  }
}

std::vector<std::int64_t> RecentlyRemovedModel::listedIds() const {
  std::vector<std::int64_t> ids;
  for (const Article& article : items_) ids.push_back(article.id);
  return ids;
}

QString RecentlyRemovedModel::selectionLabel() const {
  return QString::fromStdString(RecentlyRemovedPresentation::selectionLabel(selectedCount()));
}

QString RecentlyRemovedModel::confirmTitle() const {
  const auto count = static_cast<std::int64_t>(pendingIds_.size());
  return QString::fromStdString(pendingIsBatch_ ? RecentlyRemovedPresentation::batchConfirmTitle(count)
                                                : RecentlyRemovedPresentation::assetsConfirmTitle(count));
}

QString RecentlyRemovedModel::state() const {
  if (!loaded_) return QStringLiteral("loading");
  // A failed load also leaves items_ empty, so this has to be tested before the "empty" case. A
  // later reload leaves loaded_ set, and the old rows stay up meanwhile.
  if (loadFailed_) return QStringLiteral("failed");
  return items_.empty() ? QStringLiteral("empty") : QStringLiteral("content");
}

void RecentlyRemovedModel::reload() { reloadInBackground(); }

QCoro::Task<void> RecentlyRemovedModel::reloadInBackground() {
  const std::uint64_t generation = ++generation_;
  QPointer<RecentlyRemovedModel> self(this);
  ++working_;
  // Stays without a value when the read fails, which keeps a failure distinct from an empty list.
  std::optional<std::vector<Article>> removed;
  try {
    // The task captures its own shared pointer to the source and not the model, which may be gone
    // before the pool finishes.
    auto reading = runOnPool([source = source_] { return source->listRemoved(); });
    removed = co_await std::move(reading);
  } catch (const std::exception& error) {
    logger("library").error(std::string("recently removed list failed: ") + error.what());
  }
  if (!self) co_return;
  // Comes before the generation test so that an outdated reload also gives back its count;
  // otherwise working_ would never return to zero.
  --self->working_;
  if (generation != self->generation_) co_return;
  // Views must hear of the reset before items_ changes, and endResetModel must follow once the
  // rows and selection agree again.
  self->beginResetModel();
  self->loaded_ = true;
  self->loadFailed_ = !removed;
  self->items_ = removed ? RecentlyRemovedPresentation::items(*removed, self->now_(), self->zoneId_) : std::vector<Article>{};
  // Has to follow the assignment to items_, because listedIds reads the new rows.
  self->selection_.keepListed(self->listedIds());
  self->endResetModel();
  emit self->itemsChanged();
  emit self->selectionChanged();
}

void RecentlyRemovedModel::toggleSelection(qint64 id) {
  selection_.toggle(id);
  // Only the row's check mark is announced; an id that is not listed changes the selection without
  // touching a row.
  for (std::size_t row = 0; row < items_.size(); ++row)
    if (items_[row].id == id) emit dataChanged(index(int(row)), index(int(row)), {CheckedRole});
  emit selectionChanged();
}

void RecentlyRemovedModel::toggleSelectAll() {
  selection_.toggleAll(listedIds());
  // With no rows the last index would be -1, so the signal is skipped.
  if (!items_.empty()) emit dataChanged(index(0), index(int(items_.size()) - 1), {CheckedRole});
  emit selectionChanged();
}

void RecentlyRemovedModel::restore(qint64 id) { restoreInBackground(id); }

QCoro::Task<void> RecentlyRemovedModel::restoreInBackground(std::int64_t id) {
  QPointer<RecentlyRemovedModel> self(this);
  // Copied before the await so that the listener is still told when the model is destroyed
  // meanwhile. It is called after a failure too.
  const auto notify = onChanged;
  ++working_;
  try {
    auto restoring = runOnPool([source = source_, id] { source->restore(id); });
    co_await std::move(restoring);
  } catch (const std::exception&) {
    // The reload shows the row as it still is.
  }
  if (self) {
    --self->working_;
    // The id leaves the selection whether or not the restore succeeded; after a failure the row
    // comes back unchecked.
    self->selection_.selectedIds.erase(id);
    self->reload();
  }
  if (notify) notify();
}

void RecentlyRemovedModel::requestRemoval(qint64 id) { request({id}, false); }

void RecentlyRemovedModel::requestRemovalOfSelection() {
  // Copies the ids, so changes to the selection while the decision is pending do not alter what
  // gets removed.
  request({selection_.selectedIds.begin(), selection_.selectedIds.end()}, true);
}

void RecentlyRemovedModel::requestRemovalOfAll() { request(listedIds(), true); }

// ids is taken by value because the coroutine needs it after the await, when the caller's list may
// be gone. alwaysConfirm also marks a batch: it is stored as pendingIsBatch_ and picks the wording
// of confirmTitle.
QCoro::Task<void> RecentlyRemovedModel::request(std::vector<std::int64_t> ids, bool alwaysConfirm) {
  QPointer<RecentlyRemovedModel> self(this);
  ++working_;
  auto deciding = decidePermanentRemoval(source_, ids, alwaysConfirm);
  const PermanentRemovalDecision decision = co_await std::move(deciding);
  if (!self) co_return;
  --self->working_;
  if (decision == PermanentRemovalDecision::removeNow) {
    self->performRemoval(std::move(ids));
  } else if (decision == PermanentRemovalDecision::confirm) {
    self->pendingIds_ = std::move(ids);
    self->pendingIsBatch_ = alwaysConfirm;
    emit self->confirmChanged();
  }
}

void RecentlyRemovedModel::confirm() {
  // The pending list is emptied before deletion starts, so a second confirm passes on no ids and
  // performRemoval returns at once.
  auto ids = std::move(pendingIds_);
  pendingIds_.clear();
  pendingIsBatch_ = false;
  emit confirmChanged();
  performRemoval(std::move(ids));
}

void RecentlyRemovedModel::cancel() {
  pendingIds_.clear();
  pendingIsBatch_ = false;
  emit confirmChanged();
}

QCoro::Task<void> RecentlyRemovedModel::performRemoval(std::vector<std::int64_t> ids) {
  // Nothing to delete means no reload and no call to onChanged.
  if (ids.empty()) co_return;
  QPointer<RecentlyRemovedModel> self(this);
  const auto notify = onChanged;
  ++working_;
  try {
    auto deleting = source_->bulkDelete(ids);
    co_await std::move(deleting);
  } catch (const std::exception&) {
    // What was deleted before the failure stays deleted; the reload shows the rest.
  }
  if (self) {
    --self->working_;
    // Every requested id is deselected, including those a partial failure left in the store.
    for (std::int64_t id : ids) self->selection_.selectedIds.erase(id);
    self->reload();
  }
  if (notify) notify();
}

}  // namespace ls
