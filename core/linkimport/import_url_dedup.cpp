#include "core/linkimport/import_url_dedup.h"

#include <algorithm>
#include <optional>

#include "core/net/url.h"
#include "core/text/text.h"
#include "core/wechat/wechat_article_cache_scanner.h"

namespace ls {
namespace {

// Filters the query as written, so the items that stay keep their exact encoding.
std::string withoutTrackingItems(std::string_view query) {
  std::string kept;
  bool first = true;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    std::string_view piece = query.substr(start, end - start);
    std::string_view rawName = piece.substr(0, piece.find('='));
    std::string name = percentDecode(rawName).value_or(std::string(rawName));
    if (!isTrackingQueryName(name)) {
      if (!first) kept += '&';
      kept += piece;
      first = false;
    }
    start = end + 1;
  }
  return kept;
}

std::optional<UrlComponents> parseForDedup(const std::string& text) {
  if (auto strict = UrlComponents::parse(text)) return strict;
  // A link with a scheme and host but unescaped characters (a Chinese path, a blank) is still a
  // link; anything else that does not parse is kept as text.
  if (!namesSchemeAndAuthority(text)) return std::nullopt;
  if (auto lenient = Url::parseEncodingInvalidCharacters(text)) return lenient->components();
  return std::nullopt;
}

}  // namespace

bool isTrackingQueryName(std::string_view name) {
  const std::string lower = text::asciiLower(name);
  if (std::ranges::find(kTrackingQueryNames, lower) != std::end(kTrackingQueryNames)) return true;
  return std::ranges::any_of(kTrackingQueryNamePrefixes,
                             [&](std::string_view prefix) { return lower.starts_with(prefix); });
}

std::string normalizeImportUrlForDedup(std::string_view url) {
  std::string trimmed = text::trimWhitespace(url);
  if (trimmed.empty()) return trimmed;
  if (auto canonical = WeChatArticleCacheScanner::canonicalArticleURLString(trimmed)) return *canonical;
  auto components = parseForDedup(trimmed);
  if (!components) return trimmed;

  if (auto scheme = components->lowercasedScheme()) {
    if (!components->setScheme(*scheme)) return trimmed;
  }
  if (auto host = components->lowercasedHost()) {
    std::string name = *host;
    if (name.size() > 4 && name.starts_with("www.")) name.erase(0, 4);
    if (!components->setHost(name)) return trimmed;
  }
  if (!components->setFragment(std::nullopt)) return trimmed;
  if (const auto& query = components->query()) {
    std::string filtered = withoutTrackingItems(*query);
    if (!components->setQuery(filtered.empty() ? std::nullopt : std::optional<std::string>(filtered)))
      return trimmed;
  }
  if (std::string path = components->path(); path.ends_with('/')) {
    path.pop_back();
    if (!components->setPath(path)) return trimmed;
  }
  return components->string().value_or(trimmed);
}

DuplicateImportDisposition duplicateImportDisposition(const Article& article) {
  if (article.qualityStatus != ImportQualityStatus::ok || !article.importWarnings.empty())
    return DuplicateImportDisposition::refreshExisting;
  return DuplicateImportDisposition::skipExisting;
}

}  // namespace ls
