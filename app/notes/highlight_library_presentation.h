#pragma once

// The highlight library's rules without a window: the search test, the empty states, the row
// actions, display topics, the topic menu, the article order, which source links may be opened
// and the export status lines. Plain C++.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/highlight_library_item.h"

namespace ls {

struct HighlightLibraryEmptyStateContent {
  std::string title;
  std::string message;
  std::string systemImage;
  std::optional<std::string> primaryActionLabel;
  std::optional<std::string> primaryActionSystemImage;
  friend bool operator==(const HighlightLibraryEmptyStateContent&, const HighlightLibraryEmptyStateContent&) = default;

  static HighlightLibraryEmptyStateContent emptyLibrary();
  static HighlightLibraryEmptyStateContent noMatch();
  // Shown instead of an empty filtered list: nothing loaded at all, or filters that hide everything.
  static std::optional<HighlightLibraryEmptyStateContent> choose(bool hasItems, bool hasActiveFilters);
};

enum class HighlightLibraryRowActionKind { jumpToSource, exportHighlight, openSource };

struct HighlightLibraryRowAction {
  HighlightLibraryRowActionKind kind;
  std::string label;
  std::string systemImage;
  friend bool operator==(const HighlightLibraryRowAction&, const HighlightLibraryRowAction&) = default;
};

namespace HighlightLibraryRowPresentation {
std::vector<HighlightLibraryRowAction> actions(bool hasSourceUrl, bool isExported);
std::string_view kindName(HighlightLibraryRowActionKind kind);
std::optional<HighlightLibraryRowActionKind> kindFromName(std::string_view name);
}  // namespace HighlightLibraryRowPresentation

// An item's texts lower-cased once, so that a keystroke only searches.
struct HighlightSearchKey {
  std::array<std::string, 7> fields;
};

namespace HighlightLibrarySearchPresentation {
// Blanks and line breaks trimmed at both ends, lower-cased without a locale.
std::string preparedQuery(std::string_view query);
HighlightSearchKey key(const HighlightLibraryItem& item);
bool matches(const HighlightSearchKey& key, std::string_view preparedQuery);
bool matches(const HighlightLibraryItem& item, std::string_view query);
// Positions of the entries that pass the topic (exact, empty for all) and the prepared query.
std::vector<std::size_t> filtered(const std::vector<HighlightSearchKey>& keys,
                                  const std::vector<std::string>& displayTopics, std::string_view preparedQuery,
                                  std::string_view topic);
}  // namespace HighlightLibrarySearchPresentation

namespace HighlightLibraryPresentation {

// The highlight's own topic for a highlight saved from an AI answer, else its article's.
std::string displayTopic(const HighlightLibraryItem& item);
// Distinct non-empty display topics in ascending order (after the all-topics entry).
std::vector<std::string> topicMenuEntries(const std::vector<HighlightLibraryItem>& items);
bool hasActiveFilters(std::string_view searchText, std::string_view topicFilter);
// The articles of the listed items, by the export time of each article's first listed item,
// latest first; never-exported first items last. Stable.
std::vector<std::int64_t> sortedArticleIds(const std::vector<const HighlightLibraryItem*>& listed);
// The source address to open: http or https with a host only, since stored sources come from
// imported pages and the clipboard and another scheme could start a local handler.
std::optional<std::string> openableSource(const HighlightLibraryItem& item);
std::string rowTitle(const HighlightLibraryItem& item);

std::string singleExportStatus(bool failed, bool wasExported);
std::string batchHighlightStatus(int count, std::size_t failures);
std::string articlePackageStatus(int generated, int failed);
std::string cardCount(std::size_t count);
// Nothing up to three entries.
std::optional<std::string> cardMoreLine(std::size_t count);

}  // namespace HighlightLibraryPresentation

}  // namespace ls
