#include "core/linkimport/import_url_dedup.h"

#include <algorithm>
#include <optional>

#include "core/net/url.h"
#include "core/net/web_url.h"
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

bool isUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One spelling of every escape: an unreserved character stands for itself ("%7E" is "~"), any
// other escape is written in upper case ("%2f" is "%2F"). Reserved characters keep their
// escapes, since "a%2Fb" and "a/b" are different addresses.
std::string withNormalizedEscapes(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int high = text[i] == '%' && i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
    const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
    if (low < 0) {
      out += text[i];
      continue;
    }
    const auto byte = static_cast<unsigned char>(high * 16 + low);
    if (isUnreserved(byte)) {
      out += static_cast<char>(byte);
    } else {
      out += '%';
      out += kHex[high];
      out += kHex[low];
    }
    i += 2;
  }
  return out;
}

// The key of a web address, read as a browser reads it: its default port, dot segments,
// backslashes, tabs and newlines, host case and IPv4 spelling make no difference.
std::optional<std::string> webAddressKey(std::string_view text) {
  std::optional<WebUrl> url = WebUrl::parse(text);
  if (!url || (url->scheme != "http" && url->scheme != "https") || !url->host) return std::nullopt;
  std::string host = *url->host;
  if (host.size() > 4 && host.starts_with("www.")) host.erase(0, 4);
  std::string key = url->scheme + "://";
  if (!url->username.empty() || !url->password.empty()) {
    key += url->username;
    if (!url->password.empty()) key += ":" + url->password;
    key += '@';
  }
  key += host;
  if (url->port) key += ":" + std::to_string(*url->port);
  std::string path = withNormalizedEscapes(url->path());
  if (path.ends_with('/')) path.pop_back();
  key += path;
  if (url->query) {
    const std::string query = withNormalizedEscapes(withoutTrackingItems(*url->query));
    if (!query.empty()) key += "?" + query;
  }
  return key;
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
  if (auto web = webAddressKey(trimmed)) return *web;
  // Other schemes, and text that is no address, keep their spelling but for case and fragment.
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
