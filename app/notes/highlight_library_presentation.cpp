/*
 * Turns highlight items and view state into the values the library panel shows: matching
 * positions, article order, menu topics, row actions and status texts. Searching takes two steps:
 * key() lower-cases an item's texts and preparedQuery() treats the query the same way, so
 * filtered() only has to look for substrings. The functions keep no state between calls, so the
 * caller holds the keys and display topics and must keep both in the same order as its items.
 */
#include "app/notes/highlight_library_presentation.h"

#include <algorithm>
#include <map>
#include <set>

#include "app/ui/external_link_policy.h"
#include "core/ai/ai_snippet_highlight.h"
#include "core/text/text.h"

namespace ls {

HighlightLibraryEmptyStateContent HighlightLibraryEmptyStateContent::emptyLibrary() {
  return {"还没有摘抄", "阅读时选中文字保存为摘抄，之后可以在这里按主题和应用找回。", "highlighter", std::nullopt,
          std::nullopt};
}

HighlightLibraryEmptyStateContent HighlightLibraryEmptyStateContent::noMatch() {
  return {"没有匹配摘抄", "清空搜索或筛选，重新查看所有摘抄。", "magnifyingglass", "清空筛选", "xmark.circle"};
}

// An empty library wins over active filters, since clearing filters could not bring up a row. The
// function never sees the filtered list: with items and a filter it returns noMatch() even if rows
// pass, so the caller must check for rows itself.
std::optional<HighlightLibraryEmptyStateContent> HighlightLibraryEmptyStateContent::choose(bool hasItems,
                                                                                         bool hasActiveFilters) {
  if (!hasItems) return emptyLibrary();
  if (hasActiveFilters) return noMatch();
  return std::nullopt;
}

namespace HighlightLibraryRowPresentation {

std::vector<HighlightLibraryRowAction> actions(bool hasSourceUrl, bool isExported) {
  std::vector<HighlightLibraryRowAction> list{
      {HighlightLibraryRowActionKind::jumpToSource, "回到原文", "text.viewfinder"},
      {HighlightLibraryRowActionKind::exportHighlight, isExported ? "再次导出" : "导出到 Obsidian", "square.and.arrow.up"},
  };
  if (hasSourceUrl) list.push_back({HighlightLibraryRowActionKind::openSource, "打开来源", "globe"});
  return list;
}

std::string_view kindName(HighlightLibraryRowActionKind kind) {
  switch (kind) {
    case HighlightLibraryRowActionKind::jumpToSource: return "jumpToSource";
    case HighlightLibraryRowActionKind::exportHighlight: return "export";
    case HighlightLibraryRowActionKind::openSource: return "openSource";
  }
  return "jumpToSource";
}

// Searches through kindName(), so both directions share one spelling, such as "export" for
// exportHighlight. A new kind must be added to this list too, or its name yields nullopt.
std::optional<HighlightLibraryRowActionKind> kindFromName(std::string_view name) {
  for (auto kind : {HighlightLibraryRowActionKind::jumpToSource, HighlightLibraryRowActionKind::exportHighlight,
                    HighlightLibraryRowActionKind::openSource})
    if (kindName(kind) == name) return kind;
  return std::nullopt;
}

}  // namespace HighlightLibraryRowPresentation

namespace HighlightLibrarySearchPresentation {

std::string preparedQuery(std::string_view query) { return text::toLower(text::trimWhitespace(query)); }

HighlightSearchKey key(const HighlightLibraryItem& item) {
  const Highlight& h = item.highlight;
  // The order of the fields does not matter to matches(). A field left out would stay an empty
  // string, which no non-empty query can match.
  return {{text::toLower(h.excerpt), text::toLower(h.note), text::toLower(h.topic), text::toLower(item.articleTopic),
           text::toLower(h.usage), text::toLower(item.articleSourceUrl), text::toLower(item.articleTitle)}};
}

bool matches(const HighlightSearchKey& key, std::string_view preparedQuery) {
  if (preparedQuery.empty()) return true;
  // The query must lie whole within one field: "foo bar" does not match an item with "foo" in its
  // note and "bar" in its title.
  return std::any_of(key.fields.begin(), key.fields.end(),
                     [&](const std::string& field) { return field.find(preparedQuery) != std::string::npos; });
}

bool matches(const HighlightLibraryItem& item, std::string_view query) {
  return matches(key(item), preparedQuery(query));
}

std::vector<std::size_t> filtered(const std::vector<HighlightSearchKey>& keys,
                                  const std::vector<std::string>& displayTopics, std::string_view preparedQuery,
                                  std::string_view topic) {
  std::vector<std::size_t> passed;
  passed.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // displayTopics is read by the key's index, so it needs at least as many entries as keys. The
    // comparison is case-sensitive, unlike the text search.
    if (!topic.empty() && displayTopics[i] != topic) continue;
    if (matches(keys[i], preparedQuery)) passed.push_back(i);
  }
  return passed;
}

}  // namespace HighlightLibrarySearchPresentation

namespace HighlightLibraryPresentation {

std::string displayTopic(const HighlightLibraryItem& item) {
  return AiSnippetHighlight::isAiSnippet(item.highlight) ? item.highlight.topic : item.articleTopic;
}

std::vector<std::string> topicMenuEntries(const std::vector<HighlightLibraryItem>& items) {
  // The set both removes duplicates and sorts, by byte value rather than by a language's
  // collation.
  std::set<std::string> topics;
  for (const auto& item : items) {
    std::string topic = displayTopic(item);
    if (!topic.empty()) topics.insert(std::move(topic));
  }
  return {topics.begin(), topics.end()};
}

bool hasActiveFilters(std::string_view searchText, std::string_view topicFilter) {
  // Trimmed as in preparedQuery(), so a search of blanks alone, which matches everything, does not
  // count as a filter.
  return !text::trimWhitespace(searchText).empty() || !topicFilter.empty();
}

std::vector<std::int64_t> sortedArticleIds(const std::vector<const HighlightLibraryItem*>& listed) {
  std::vector<std::int64_t> ids;
  std::map<std::int64_t, std::optional<Timestamp>> keys;
  for (const HighlightLibraryItem* item : listed) {
    // Only an article's first listed item sets its sort key; a later item with a newer export time
    // changes nothing.
    if (keys.contains(item->highlight.articleId)) continue;
    keys.emplace(item->highlight.articleId, item->exportedAt);
    ids.push_back(item->highlight.articleId);
  }
  std::stable_sort(ids.begin(), ids.end(), [&](std::int64_t a, std::int64_t b) {
    const auto& ka = keys[a];
    const auto& kb = keys[b];
    // Two never-exported articles compare as equal and keep their listed order. With A never
    // exported, B exported at 10 and C at 20, the result is C, B, A.
    if (!kb) return ka.has_value();
    return ka && *ka > *kb;
  });
  return ids;
}

std::optional<std::string> openableSource(const HighlightLibraryItem& item) {
  return ExternalLinkPolicy::openableUrl(item.articleSourceUrl);
}

std::string rowTitle(const HighlightLibraryItem& item) {
  return item.articleTitle.empty() ? "（无标题）" : item.articleTitle;
}

std::string singleExportStatus(bool failed, bool wasExported) {
  if (failed) return "导出失败";
  return wasExported ? "已重新导出" : "已导出";
}

std::string batchHighlightStatus(int count, std::size_t failures) {
  // The count is printed as passed, with no failures subtracted: 5 and 2 give "已导出 5 条，2 条失败".
  std::string text = "已导出 " + std::to_string(count) + " 条";
  if (failures > 0) text += "，" + std::to_string(failures) + " 条失败";
  return text;
}

std::string articlePackageStatus(int generated, int failed) {
  std::string text = "已生成 " + std::to_string(generated) + " 个文章包";
  if (failed > 0) text += "，" + std::to_string(failed) + " 个失败";
  return text;
}

std::string cardCount(std::size_t count) { return std::to_string(count) + " 条摘抄"; }

std::optional<std::string> cardMoreLine(std::size_t count) {
  if (count < 4) return std::nullopt;
  // Assumes the card itself shows three excerpts, so 4 highlights give "还有 1 条…".
  return "还有 " + std::to_string(count - 3) + " 条…";
}

}  // namespace HighlightLibraryPresentation

}  // namespace ls
