#pragma once

// The library column's selection rules: the ids a range covers, the keys that undo the last
// removal, whether a key may be taken from the focused control, and the multi-selection itself.
// Pure; nothing here fails.
//
// The focused control is described by a class name. The Qt views pass the names these rules test
// for: "NSTextField" (or "NSSearchField") for a text field, "NSTextView" for a multi-line text
// area, "WKWebView" for the reader's web page, another name for any other control, and none when
// nothing has the focus; the rules stay a plain substring test.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

namespace ls {

namespace LibrarySidebarSelectionLogic {

std::vector<std::int64_t> rangeIds(std::span<const std::int64_t> orderedIds, std::optional<std::int64_t> anchor,
                                   std::int64_t target);
bool isUndoRemovalChord(std::optional<std::string_view> characters, bool hasCommand, bool hasOtherModifiers);
bool shouldHandleUndoRemoval(std::optional<std::string_view> firstResponderClassName, bool hasModifiers);
bool shouldHandleSelectAll(std::optional<std::string_view> firstResponderClassName);

}  // namespace LibrarySidebarSelectionLogic

// The multi-selection for bulk actions with its range anchor. Ids are kept sorted, so a bulk action
// walks them in one fixed order and a failure part-way leaves a predictable set changed.
struct LibrarySidebarBulkSelection {
  std::set<std::int64_t> selectedIds;
  std::optional<std::int64_t> anchorId;

  void clear();
  // Adds the anchor-to-target run of the listed ids; the target becomes the anchor.
  void applyRange(std::span<const std::int64_t> orderedIds, std::int64_t target);
  // Adds or removes one id; it becomes the anchor.
  void toggle(std::int64_t id);
  // Exactly the listed ids; the anchor stays.
  void selectAll(std::span<const std::int64_t> orderedIds);
  bool contains(std::int64_t id) const { return selectedIds.contains(id); }
  std::vector<std::int64_t> ids() const { return {selectedIds.begin(), selectedIds.end()}; }

  bool operator==(const LibrarySidebarBulkSelection&) const = default;
};

// The article opened by the up (-1) or down (+1) key: the first listed one when none is open or the
// open one is not listed; nothing at either end or for an empty list.
std::optional<std::int64_t> adjacentArticleId(std::span<const std::int64_t> orderedIds,
                                              std::optional<std::int64_t> openId, int direction);

}  // namespace ls
