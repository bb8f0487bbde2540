/*
 * Keeps one ordered table of sites and answers route, kind and marker questions from it. A URL
 * text is offered to each row's detector in turn and the first row that accepts it gives the
 * route, so the order of the rows decides. The detectors come from the host checks, and a text in
 * which they find no host ends at the open-web row.
 */
#include "core/importing/import_source_definition.h"

#include "core/importing/import_source_hosts.h"

namespace ls {
namespace {

ImportSourceDefinition siteRow(ImportSourceKind kind, ImportPriority priority, DomStrategy strategy,
                               std::int64_t seconds, std::string marker, bool (*detector)(std::string_view)) {
  // The kind goes in twice, for the row and for its route, so the two cannot differ.
  return ImportSourceDefinition{kind,
                                ImportRoute{kind, priority, strategy, FallbackPolicy::needsReviewOnly, false, seconds},
                                {std::move(marker)},
                                detector};
}

}  // namespace

const std::vector<ImportSourceDefinition>& importRouteDefinitions() {
  // Built on the first call and then shared; C++ lets only one thread run this initialiser.
  static const std::vector<ImportSourceDefinition> rows = [] {
    std::vector<ImportSourceDefinition> table;
    table.push_back(siteRow(ImportSourceKind::wechat, ImportPriority::p0, DomStrategy::wechatDom, 6, "wechat", isWeChatUrl));
    table.push_back(siteRow(ImportSourceKind::xTwitter, ImportPriority::p0, DomStrategy::xTweetDom, 6, "x", isXUrl));
    table.push_back(siteRow(ImportSourceKind::chatgpt, ImportPriority::p0, DomStrategy::chatgptDom, 8, "chatgpt", isChatGptUrl));
    table.push_back(siteRow(ImportSourceKind::gemini, ImportPriority::p0, DomStrategy::geminiDom, 8, "gemini", isGeminiUrl));
    table.push_back(siteRow(ImportSourceKind::feishu, ImportPriority::deferred, DomStrategy::feishuLightDom, 2, "feishu", isFeishuUrl));
    // Must stay last: its detector accepts every text, so a row added behind it would never be
    // reached.
    table.push_back(ImportSourceDefinition{ImportSourceKind::normalWeb, normalWebImportRoute(), {},
                                           [](std::string_view) { return true; }});
    return table;
  }();
  return rows;
}

ImportRoute resolveImportRoute(std::string_view sourceUrl) {
  for (const auto& row : importRouteDefinitions())
    if (row.matches(sourceUrl)) return row.route;
  return normalWebImportRoute();
}

std::optional<ImportSourceDefinition> importSourceDefinition(ImportSourceKind kind) {
  // Hands out a copy, so a caller's changes do not reach the shared table.
  for (const auto& row : importRouteDefinitions())
    if (row.sourceKind == kind) return row;
  return std::nullopt;
}

std::set<std::string> supportedCapturedSourceMarkers() {
  std::set<std::string> markers;
  for (const auto& row : importRouteDefinitions()) markers.insert(row.capturedSourceMarkers.begin(), row.capturedSourceMarkers.end());
  return markers;
}

}  // namespace ls
