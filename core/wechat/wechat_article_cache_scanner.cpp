/*
 * Recognises article links and makes candidates that hold the link as given, a redacted copy and
 * an identity key. Text is first trimmed and unescaped by cleanInput. A full link must carry four
 * query values, which joined together form its key; clipboard text may also be a looser link,
 * keyed by its redacted text without the masked items. deduplicate then leaves one candidate per
 * key. Nothing is kept between calls except two constant sets of query names.
 */
#include "core/wechat/wechat_article_cache_scanner.h"

#include <array>
#include <map>

#include "core/cleaning/site_hosts.h"
#include "core/text/text.h"

namespace ls {
namespace {

constexpr std::string_view kRedactedValue = "_redacted";
// The order is binding: it fixes the places in the values array, and so the identity key and the
// item order of the canonical link.
constexpr std::array<std::string_view, 4> kRequiredNames{"__biz", "mid", "idx", "sn"};

// Copied links often carry HTML-escaped ampersands between their query items.
std::string cleanInput(std::string_view text) { return text::replacingOccurrences(text::trimWhitespace(text), "&amp;", "&"); }

bool isArticleHost(const UrlComponents& components) {
  auto host = components.lowercasedHost();
  if (!host) return false;
  std::string_view name = *host;
  if (name.starts_with("www.")) name.remove_prefix(4);
  return name == site_hosts::kWeChatArticleHost;
}

bool isWeChatArticleURL(const UrlComponents& components) {
  return isArticleHost(components) && components.path() == "/s";
}

// Wider than isWeChatArticleURL: it also takes links that name the article in the path, such as
// /s/abc. A path like /story fails, because the slash is part of the test.
bool isWeChatClipboardArticleURL(const UrlComponents& components) {
  return isArticleHost(components) && (components.path() == "/s" || components.path().starts_with("/s/"));
}

std::vector<UrlQueryItem> queryItemsOrEmpty(const UrlComponents& components) {
  return components.queryItems().value_or(std::vector<UrlQueryItem>{});
}

// The trimmed first value of each required name, in the order __biz, mid, idx, sn.
std::optional<std::array<std::string, 4>> requiredArticleQueryValues(const UrlComponents& components) {
  const std::vector<UrlQueryItem> items = queryItemsOrEmpty(components);
  std::array<std::string, 4> values;
  for (std::size_t i = 0; i < kRequiredNames.size(); ++i) {
    // The first item of a name decides, even when blank. With an empty sn followed by sn=5 the
    // link counts as incomplete; the second is not tried.
    const UrlQueryItem* first = nullptr;
    for (const UrlQueryItem& item : items) {
      if (item.name == kRequiredNames[i]) {
        first = &item;
        break;
      }
    }
    if (!first || !first->value) return std::nullopt;
    values[i] = text::trimWhitespace(*first->value);
    if (values[i].empty()) return std::nullopt;
  }
  return values;
}

// Components of a cleaned full article link with its required values; nothing otherwise.
struct ArticleLink {
  UrlComponents components;
  std::array<std::string, 4> values;
};

std::optional<ArticleLink> parseArticleLink(std::string_view cleaned) {
  auto components = UrlComponents::parse(cleaned);
  if (!components || !isWeChatArticleURL(*components)) return std::nullopt;
  auto values = requiredArticleQueryValues(*components);
  if (!values) return std::nullopt;
  return ArticleLink{std::move(*components), std::move(*values)};
}

// Lower-cased scheme ("https" when absent), lower-cased host, no fragment.
bool normaliseSchemeHostAndFragment(UrlComponents& components) {
  // On false the components may be half changed, so a caller must give them up, as both callers
  // here do.
  if (!components.setScheme(components.lowercasedScheme().value_or("https"))) return false;
  if (!components.setHost(components.lowercasedHost())) return false;
  return components.setFragment(std::nullopt);
}

std::string lowercase(std::string_view name) { return text::asciiLower(name); }

std::optional<std::string> articleIdentityKeyFromCleaned(std::string_view cleaned) {
  auto link = parseArticleLink(cleaned);
  if (!link) return std::nullopt;
  return link->values[0] + "|" + link->values[1] + "|" + link->values[2] + "|" + link->values[3];
}

// Masks values but keeps the items and their order; an item without a value gets the marker too.
// Since sn is masked as well, the identity key cannot be derived from this result and has to come
// from the cleaned text.
std::optional<Url> redactedArticleURLFromCleaned(std::string_view cleaned) {
  auto link = parseArticleLink(cleaned);
  if (!link) return std::nullopt;
  UrlComponents& components = link->components;
  if (!normaliseSchemeHostAndFragment(components)) return std::nullopt;
  std::vector<UrlQueryItem> items = queryItemsOrEmpty(components);
  const auto& sensitive = WeChatArticleCacheScanner::sensitiveWeChatQueryNames();
  for (UrlQueryItem& item : items)
    if (sensitive.contains(lowercase(item.name))) item.value = std::string(kRedactedValue);
  components.setQueryItems(items);
  return components.url();
}

// Needs no particular query item and, unlike the full form, removes tracking and noise items
// altogether instead of keeping them.
std::optional<Url> redactedClipboardArticleURL(std::string_view cleaned) {
  auto components = UrlComponents::parse(cleaned);
  if (!components || !isWeChatClipboardArticleURL(*components)) return std::nullopt;
  if (!normaliseSchemeHostAndFragment(*components)) return std::nullopt;
  if (auto items = components->queryItems()) {
    const auto& sensitive = WeChatArticleCacheScanner::sensitiveWeChatQueryNames();
    const auto& noise = WeChatArticleCacheScanner::clipboardNoiseWeChatQueryNames();
    std::vector<UrlQueryItem> kept;
    for (UrlQueryItem& item : *items) {
      const std::string name = lowercase(item.name);
      if (name.starts_with("utm_") || name.starts_with("mc_") || name == "fbclid" || name == "gclid") continue;
      // Tested before the sensitive names, so "version", which is in both sets, is dropped here
      // while the full form masks it.
      if (noise.contains(name)) continue;
      if (sensitive.contains(name)) item.value = std::string(kRedactedValue);
      kept.push_back(std::move(item));
    }
    if (kept.empty())
      components->setQueryItems(std::nullopt);
    else
      components->setQueryItems(kept);
  }
  const std::string& path = components->path();
  // /s/abc/ becomes /s/abc, so that both spellings lead to the same identity key. Only one slash
  // is removed.
  if (path.size() > 1 && path.ends_with('/')) {
    if (!components->setPath(path.substr(0, path.size() - 1))) return std::nullopt;
  }
  return components->url();
}

// Leaves out the masked items, so two copies of a link that differ only in having such an item
// share a key. Example: /s/abc with key=_redacted and a=1 gives a key ending in /s/abc?a=1.
std::string clipboardArticleIdentityKey(const Url& url) {
  UrlComponents components = url.components();
  if (auto items = components.queryItems()) {
    std::erase_if(*items, [](const UrlQueryItem& item) { return item.value == kRedactedValue; });
    if (items->empty())
      components.setQueryItems(std::nullopt);
    else
      components.setQueryItems(*items);
  }
  return components.string().value_or(url.string());
}

}  // namespace

// Entries here and in the noise set must be lower-case: the item name is lower-cased before the
// lookup, so an entry with a capital would never match.
const std::set<std::string, std::less<>>& WeChatArticleCacheScanner::sensitiveWeChatQueryNames() {
  static const std::set<std::string, std::less<>> names{"sn",  "chksm",      "key",     "pass_ticket",
                                                        "exportkey", "uin", "devicetype", "version",
                                                        "wxtoken",   "ticket", "sessionid"};
  return names;
}

const std::set<std::string, std::less<>>& WeChatArticleCacheScanner::clipboardNoiseWeChatQueryNames() {
  static const std::set<std::string, std::less<>> names{"scene",          "poc_token", "from",    "mpshare",
                                                        "isappinstalled", "version",   "platform"};
  return names;
}

std::optional<std::string> WeChatArticleCacheScanner::canonicalArticleURLString(std::string_view text) {
  auto link = parseArticleLink(cleanInput(text));
  if (!link) return std::nullopt;
  UrlComponents canonical;
  if (!canonical.setScheme(link->components.lowercasedScheme().value_or("https"))) return std::nullopt;
  if (!canonical.setHost(link->components.lowercasedHost())) return std::nullopt;
  if (!canonical.setPath("/s")) return std::nullopt;
  std::vector<UrlQueryItem> items;
  for (std::size_t i = 0; i < kRequiredNames.size(); ++i)
    items.push_back(UrlQueryItem{std::string(kRequiredNames[i]), link->values[i]});
  canonical.setQueryItems(items);
  return canonical.string();
}

std::optional<std::string> WeChatArticleCacheScanner::articleIdentityKey(std::string_view text) {
  return articleIdentityKeyFromCleaned(cleanInput(text));
}

std::optional<Url> WeChatArticleCacheScanner::redactedArticleURL(std::string_view text) {
  return redactedArticleURLFromCleaned(cleanInput(text));
}

std::optional<WeChatArticleCandidate> WeChatArticleCacheScanner::articleCandidate(
    std::string_view text, std::string sourceFilePath, std::optional<Timestamp> sourceModifiedAt,
    std::int64_t sourceByteCount) {
  const std::string cleaned = cleanInput(text);
  // Keeps the sensitive values as they were copied; only the redacted link has them masked.
  auto signedURL = Url::parse(cleaned);
  if (!signedURL) return std::nullopt;
  auto identityKey = articleIdentityKeyFromCleaned(cleaned);
  auto redactedURL = redactedArticleURLFromCleaned(cleaned);
  if (!identityKey || !redactedURL) return std::nullopt;
  return WeChatArticleCandidate(std::move(*signedURL), std::move(*redactedURL), std::move(*identityKey),
                                std::move(sourceFilePath), sourceModifiedAt, sourceByteCount);
}

std::optional<WeChatArticleCandidate> WeChatArticleCacheScanner::clipboardArticleCandidate(std::string_view text) {
  const std::string cleaned = cleanInput(text);
  // The strict form goes first because its key is the one cache files give for the same article.
  // Only a link that fails it is keyed by its text.
  if (auto full = articleCandidate(cleaned, "", std::nullopt, 0)) return full;
  auto signedURL = Url::parse(cleaned);
  if (!signedURL) return std::nullopt;
  auto redactedURL = redactedClipboardArticleURL(cleaned);
  if (!redactedURL) return std::nullopt;
  std::string identityKey = clipboardArticleIdentityKey(*redactedURL);
  return WeChatArticleCandidate(std::move(*signedURL), std::move(*redactedURL), std::move(identityKey), "",
                                std::nullopt, 0);
}

std::vector<WeChatArticleCandidate> WeChatArticleCacheScanner::clipboardArticleCandidates(
    const std::vector<std::string>& texts) {
  // These candidates all have a source size of 0, so deduplicate keeps the first text for each
  // article.
  std::vector<WeChatArticleCandidate> found;
  for (const std::string& text : texts)
    if (auto candidate = clipboardArticleCandidate(text)) found.push_back(std::move(*candidate));
  return deduplicate(found);
}

// The largest source wins, in the place where its key first appeared. With sizes 10, 30, 30 for
// one key, the second takes over the first one's place and the third, being no larger, is dropped.
std::vector<WeChatArticleCandidate> WeChatArticleCacheScanner::deduplicate(
    const std::vector<WeChatArticleCandidate>& candidates) {
  // The pointers and the map's string views refer into the input, which must stay unchanged until
  // the copies are made at the end.
  std::vector<const WeChatArticleCandidate*> chosen;
  std::map<std::string_view, std::size_t> positionOfKey;
  for (const WeChatArticleCandidate& candidate : candidates) {
    auto [it, inserted] = positionOfKey.try_emplace(candidate.identityKey, chosen.size());
    if (inserted) {
      chosen.push_back(&candidate);
    } else if (candidate.sourceByteCount > chosen[it->second]->sourceByteCount) {
      chosen[it->second] = &candidate;
    }
  }
  std::vector<WeChatArticleCandidate> out;
  out.reserve(chosen.size());
  for (const WeChatArticleCandidate* candidate : chosen) out.push_back(*candidate);
  return out;
}

}  // namespace ls
