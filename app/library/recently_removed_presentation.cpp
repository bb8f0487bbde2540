/*
 * Picks and orders the removed articles, words their age labels and confirmation titles, and
 * decides whether a deletion has to ask first. Results follow from the arguments, with the clock
 * and zone passed in, apart from the assets reader the caller supplies. The selection is a plain
 * set of ids that is toggled and later trimmed to the ids still listed.
 */
#include "app/library/recently_removed_presentation.h"

#include <algorithm>

#include "core/metrics/article_library_bucket.h"
#include "core/time/calendar.h"

namespace ls {

namespace RecentlyRemovedPresentation {

int wholeElapsedDays(Timestamp from, Timestamp to, std::string_view zoneId) {
  if (to <= from) return 0;
  int days = calendar::daysBetween(from, to, zoneId);
  // Steps back when the last day is not complete. Removed at 23:00 and looked at 01:00 the next
  // day: a count of 1 would put the end at 23:00, past now, so the result is 0 and the label says
  // today.
  if (days > 0 && calendar::addDays(from, days, zoneId) > to) --days;
  return days;
}

std::vector<Article> items(std::span<const Article> articles, Timestamp now, std::string_view zoneId) {
  const Timestamp cutoff = calendar::addDays(now, -30, zoneId);
  std::vector<Article> listed;
  for (const Article& article : articles) {
    // This check has to come first: the cutoff test and the sort dereference archivedAt unchecked
    // and rely on this bucket having a removal time.
    if (articleLibraryBucket(article) != ArticleLibraryBucket::removed) continue;
    if (*article.archivedAt < cutoff) continue;
    listed.push_back(article);
  }
  std::stable_sort(listed.begin(), listed.end(),
                   [](const Article& a, const Article& b) { return *a.archivedAt > *b.archivedAt; });
  return listed;
}

std::string removedAgoLabel(std::optional<Timestamp> archivedAt, Timestamp now, std::string_view zoneId) {
  if (!archivedAt) return {};
  const int days = wholeElapsedDays(*archivedAt, now, zoneId);
  if (days < 1) return "今天移除";
  return std::to_string(days) + " 天前移除";
}

std::string batchConfirmTitle(std::int64_t count) {
  return "彻底移除后无法恢复，确定要彻底移除这 " + std::to_string(count) + " 篇文章吗？";
}

std::string assetsConfirmTitle(std::int64_t count) {
  return std::to_string(count) + " 篇文章带有摘抄、笔记或阅读记录，彻底移除后无法恢复。";
}

std::string selectionLabel(std::int64_t selectedCount) {
  return selectedCount > 0 ? "已选 " + std::to_string(selectedCount) : std::string("全选");
}

}  // namespace RecentlyRemovedPresentation

PermanentRemovalDecision PermanentRemovalPolicy::decide(std::span<const std::int64_t> ids, bool alwaysConfirm,
                                                        const AssetsReader& hasAssets) {
  if (ids.empty()) return PermanentRemovalDecision::nothing;
  if (alwaysConfirm) return PermanentRemovalDecision::confirm;
  for (std::int64_t id : ids) {
    const std::optional<bool> assets = hasAssets ? hasAssets(id) : std::nullopt;
    // A missing reader counts like a failed read, so it leads to asking.
    if (!assets || *assets) return PermanentRemovalDecision::confirm;
  }
  return PermanentRemovalDecision::removeNow;
}

void RecentlyRemovedSelection::toggle(std::int64_t id) {
  // erase returns 0 when the id was not selected, and then it is added.
  if (!selectedIds.erase(id)) selectedIds.insert(id);
}

void RecentlyRemovedSelection::toggleAll(std::span<const std::int64_t> listedIds) {
  if (selectedIds.size() == listedIds.size())
    selectedIds.clear();
  else
    selectedIds = std::set<std::int64_t>(listedIds.begin(), listedIds.end());
}

void RecentlyRemovedSelection::keepListed(std::span<const std::int64_t> listedIds) {
  std::set<std::int64_t> listed(listedIds.begin(), listedIds.end());
  std::erase_if(selectedIds, [&](std::int64_t id) { return !listed.contains(id); });
}

}  // namespace ls
