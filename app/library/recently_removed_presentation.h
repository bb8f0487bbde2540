#pragma once

// The recently-removed panel's rules: which articles it lists, their age labels, its toolbar
// selection and when a permanent removal must be confirmed. Pure; nothing here fails.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/article.h"
#include "core/time/timestamp.h"

namespace ls {

namespace RecentlyRemovedPresentation {

// Removed articles whose removal lies at most 30 calendar days back, newest removal first (equal
// times keep the list's order). An empty zone id is the user's own time zone.
std::vector<Article> items(std::span<const Article> articles, Timestamp now, std::string_view zoneId = {});
// "今天移除", "3 天前移除"; empty without a removal time.
std::string removedAgoLabel(std::optional<Timestamp> archivedAt, Timestamp now, std::string_view zoneId = {});
// Whole days elapsed from one time to another as the calendar counts them; 0 or less when `to`
// is not later.
int wholeElapsedDays(Timestamp from, Timestamp to, std::string_view zoneId = {});

std::string batchConfirmTitle(std::int64_t count);   // "彻底移除后无法恢复，确定要彻底移除这 3 篇文章吗？"
std::string assetsConfirmTitle(std::int64_t count);  // "1 篇文章带有摘抄、笔记或阅读记录，彻底移除后无法恢复。"
std::string selectionLabel(std::int64_t selectedCount);  // "已选 3", or "全选" with nothing selected

}  // namespace RecentlyRemovedPresentation

// Whether a permanent removal goes ahead at once or asks first.
enum class PermanentRemovalDecision { nothing, removeNow, confirm };

namespace PermanentRemovalPolicy {

// Whether an article has highlights, a note or reading sessions; nothing when that could not be
// read.
using AssetsReader = std::function<std::optional<bool>(std::int64_t id)>;

// Nothing for no ids; confirm when asked to always confirm, or at the first article that has
// reading assets or whose assets cannot be read (a failed read never deletes without asking);
// otherwise remove at once.
PermanentRemovalDecision decide(std::span<const std::int64_t> ids, bool alwaysConfirm, const AssetsReader& hasAssets);

}  // namespace PermanentRemovalPolicy

// The toolbar selection of the recently-removed panel.
struct RecentlyRemovedSelection {
  std::set<std::int64_t> selectedIds;

  void toggle(std::int64_t id);
  // Clears when as many ids are selected as are listed (counts only), else selects all listed.
  void toggleAll(std::span<const std::int64_t> listedIds);
  // Keeps only ids still listed.
  void keepListed(std::span<const std::int64_t> listedIds);
  bool allSelected(std::size_t listedCount) const { return selectedIds.size() == listedCount; }
};

}  // namespace ls
