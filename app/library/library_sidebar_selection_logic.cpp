/*
 * Decides from ids and a class name alone which rows a selection covers and whether a key belongs
 * to the library column. LibrarySidebarBulkSelection holds the state: applyRange measures from
 * anchorId through rangeIds and then moves it, so the order of clicks decides what the next range
 * covers. Ids are located by their position in the caller's orderedIds, and an id missing from it
 * is an ordinary case with its own result.
 */
#include "app/library/library_sidebar_selection_logic.h"

#include <algorithm>
#include <array>

#include "core/text/text.h"

namespace ls {

namespace {

bool containsAny(std::string_view name, std::span<const std::string_view> needles) {
  return std::any_of(needles.begin(), needles.end(),
                     [&](std::string_view needle) { return name.find(needle) != std::string_view::npos; });
}

constexpr std::array<std::string_view, 5> kTextInputs = {"NSTextView", "NSTextField", "NSSearchField", "NSComboBox",
                                                         "NSTokenField"};
constexpr std::array<std::string_view, 2> kWebPages = {"WKWebView", "WKContentView"};
// "NSText" is also a substring of "NSTextField", so a text field keeps its own select-all without
// an entry here.
constexpr std::array<std::string_view, 4> kSelectAllOwners = {"NSTextView", "NSText", "WKWebView", "WKContentView"};

std::optional<std::size_t> firstPosition(std::span<const std::int64_t> ids, std::int64_t id) {
  auto it = std::find(ids.begin(), ids.end(), id);
  if (it == ids.end()) return std::nullopt;
  return static_cast<std::size_t>(it - ids.begin());
}

}  // namespace

// The target may come before the anchor: in {10, 20, 30, 40}, anchor 40 and target 20 sit at
// positions 3 and 1, minmax orders them, and the result is {20, 30, 40}. With no anchor, or one no
// longer listed, the target stands alone.
std::vector<std::int64_t> LibrarySidebarSelectionLogic::rangeIds(std::span<const std::int64_t> orderedIds,
                                                                 std::optional<std::int64_t> anchor,
                                                                 std::int64_t target) {
  auto targetAt = firstPosition(orderedIds, target);
  if (!targetAt) return {};
  if (!anchor) return {target};
  auto anchorAt = firstPosition(orderedIds, *anchor);
  if (!anchorAt) return {target};
  auto [low, high] = std::minmax(*targetAt, *anchorAt);
  // The end of an iterator pair is excluded, so the + 1 keeps the row at high.
  return {orderedIds.begin() + static_cast<std::ptrdiff_t>(low), orderedIds.begin() + static_cast<std::ptrdiff_t>(high) + 1};
}

bool LibrarySidebarSelectionLogic::isUndoRemovalChord(std::optional<std::string_view> characters, bool hasCommand,
                                                      bool hasOtherModifiers) {
  if (!characters || hasOtherModifiers) return false;
  const std::string lower = text::toLower(*characters);
  return lower == (hasCommand ? "z" : "u");
}

bool LibrarySidebarSelectionLogic::shouldHandleUndoRemoval(std::optional<std::string_view> firstResponderClassName,
                                                           bool hasModifiers) {
  if (!firstResponderClassName || firstResponderClassName->empty()) return true;
  if (containsAny(*firstResponderClassName, kTextInputs)) return false;
  // Text inputs were ruled out above, modifiers or not. Without modifiers only a web page gives up
  // the key: "WKWebView" yields true, "NSButton" false.
  if (hasModifiers) return true;
  return containsAny(*firstResponderClassName, kWebPages);
}

bool LibrarySidebarSelectionLogic::shouldHandleSelectAll(std::optional<std::string_view> firstResponderClassName) {
  if (!firstResponderClassName || firstResponderClassName->empty()) return true;
  return !containsAny(*firstResponderClassName, kSelectAllOwners);
}

void LibrarySidebarBulkSelection::clear() {
  selectedIds.clear();
  anchorId.reset();
}

void LibrarySidebarBulkSelection::applyRange(std::span<const std::int64_t> orderedIds, std::int64_t target) {
  // The old anchor must be read before the next line replaces it. An unlisted target adds nothing
  // here, yet still becomes the anchor.
  for (std::int64_t id : LibrarySidebarSelectionLogic::rangeIds(orderedIds, anchorId, target)) selectedIds.insert(id);
  anchorId = target;
}

void LibrarySidebarBulkSelection::toggle(std::int64_t id) {
  // erase returns how many ids it removed, so 0 means the id was absent and has to be added.
  if (!selectedIds.erase(id)) selectedIds.insert(id);
  anchorId = id;
}

void LibrarySidebarBulkSelection::selectAll(std::span<const std::int64_t> orderedIds) {
  selectedIds = std::set<std::int64_t>(orderedIds.begin(), orderedIds.end());
}

std::optional<std::int64_t> adjacentArticleId(std::span<const std::int64_t> orderedIds,
                                              std::optional<std::int64_t> openId, int direction) {
  if (orderedIds.empty()) return std::nullopt;
  if (!openId) return orderedIds.front();
  auto at = firstPosition(orderedIds, *openId);
  if (!at) return orderedIds.front();
  // Signed arithmetic lets a step up from position 0 give -1, which the range check catches
  // instead of wrapping to a huge index.
  const auto next = static_cast<std::ptrdiff_t>(*at) + direction;
  if (next < 0 || next >= static_cast<std::ptrdiff_t>(orderedIds.size())) return std::nullopt;
  return orderedIds[static_cast<std::size_t>(next)];
}

}  // namespace ls
