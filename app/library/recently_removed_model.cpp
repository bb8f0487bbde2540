#include "app/library/recently_removed_model.h"

#include <QPointer>

#include "app/library/article_row_presentation.h"
#include "app/library/library_article_source.h"

namespace ls {

RecentlyRemovedModel::RecentlyRemovedModel(std::shared_ptr<LibraryArticleSource> source, std::function<Timestamp()> now,
                                           QString zoneId, QObject* parent)
    : QAbstractListModel(parent), source_(std::move(source)), now_(std::move(now)), zoneId_(zoneId.toStdString()) {
  if (!now_) now_ = [] { return std::chrono::system_clock::now(); };
}

int RecentlyRemovedModel::rowCount(const QModelIndex& parent) const {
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

void RecentlyRemovedModel::reload() {
  std::vector<Article> all;
  try {
    all = source_->list();
  } catch (const std::exception&) {
    all.clear();
  }
  beginResetModel();
  items_ = RecentlyRemovedPresentation::items(all, now_(), zoneId_);
  selection_.keepListed(listedIds());
  endResetModel();
  emit itemsChanged();
  emit selectionChanged();
}

void RecentlyRemovedModel::toggleSelection(qint64 id) {
  selection_.toggle(id);
  for (std::size_t row = 0; row < items_.size(); ++row)
    if (items_[row].id == id) emit dataChanged(index(int(row)), index(int(row)), {CheckedRole});
  emit selectionChanged();
}

void RecentlyRemovedModel::toggleSelectAll() {
  selection_.toggleAll(listedIds());
  if (!items_.empty()) emit dataChanged(index(0), index(int(items_.size()) - 1), {CheckedRole});
  emit selectionChanged();
}

void RecentlyRemovedModel::restore(qint64 id) {
  try {
    source_->restore(id);
  } catch (const std::exception&) {
    // The reload shows the row as it still is.
  }
  selection_.selectedIds.erase(id);
  reload();
  if (onChanged) onChanged();
}

void RecentlyRemovedModel::requestRemoval(qint64 id) { request({id}, false); }

void RecentlyRemovedModel::requestRemovalOfSelection() {
  request({selection_.selectedIds.begin(), selection_.selectedIds.end()}, true);
}

void RecentlyRemovedModel::requestRemovalOfAll() { request(listedIds(), true); }

void RecentlyRemovedModel::request(std::vector<std::int64_t> ids, bool alwaysConfirm) {
  const auto decision = PermanentRemovalPolicy::decide(ids, alwaysConfirm, [this](std::int64_t id) -> std::optional<bool> {
    try {
      return source_->hasReadingAssets(id);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  });
  if (decision == PermanentRemovalDecision::removeNow) {
    performRemoval(std::move(ids));
  } else if (decision == PermanentRemovalDecision::confirm) {
    pendingIds_ = std::move(ids);
    pendingIsBatch_ = alwaysConfirm;
    emit confirmChanged();
  }
}

void RecentlyRemovedModel::confirm() {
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
  if (ids.empty()) co_return;
  QPointer<RecentlyRemovedModel> self(this);
  const auto notify = onChanged;
  try {
    auto deleting = source_->bulkDelete(ids);
    co_await std::move(deleting);
  } catch (const std::exception&) {
    // What was deleted before the failure stays deleted; the reload shows the rest.
  }
  if (self) {
    for (std::int64_t id : ids) self->selection_.selectedIds.erase(id);
    self->reload();
  }
  if (notify) notify();
}

}  // namespace ls
