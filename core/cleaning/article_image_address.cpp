/*
 * Builds the local address of a cached article image and recognizes one again. Everything rests on
 * isArticleImageCacheName, which the builder applies before writing an address and the readers
 * apply to what they cut out of one. localArticleImageName takes the current scheme first and
 * falls back to the file-URL form, so both lead to the same name.
 */
#include "core/cleaning/article_image_address.h"

#include "core/cleaning/url_safety.h"
#include "core/net/url.h"
#include "core/text/text.h"

namespace ls {
namespace {

bool isHexDigit(char c, bool allowUpper) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (allowUpper && c >= 'A' && c <= 'F');
}

std::string addressPrefix() {
  std::string prefix(kArticleImageScheme);
  prefix.append("://").append(kArticleImageHost).push_back('/');
  return prefix;
}

}  // namespace

bool isArticleImageCacheName(std::string_view name) {
  if (name.size() != 64) return false;
  for (char c : name)
    if (!isHexDigit(c, false)) return false;
  return true;
}

std::string localArticleImageAddress(std::string_view name) {
  if (!isArticleImageCacheName(name)) return {};
  return addressPrefix() + std::string(name);
}

bool isLocalArticleImageAddress(std::string_view text) {
  static const std::string prefix = addressPrefix();
  const std::string trimmed = text::trimWhitespace(text);
  // The name check covers the whole rest of the text, so a query, a fragment or a trailing slash
  // breaks the length of 64 and is refused.
  return trimmed.starts_with(prefix) && isArticleImageCacheName(std::string_view(trimmed).substr(prefix.size()));
}

std::optional<std::string> localArticleImageName(std::string_view text) {
  if (isLocalArticleImageAddress(text)) return text::trimWhitespace(text).substr(addressPrefix().size());
  if (!isLocalizedArticleImageFileURL(text)) return std::nullopt;
  const auto url = Url::parse(text::trimWhitespace(text));
  if (!url) return std::nullopt;
  // The last non-empty segment of the decoded path, which the file-URL check found to be the name.
  const std::string decoded = url->decodedPath();
  std::string_view path = decoded;
  while (path.ends_with('/')) path.remove_suffix(1);
  // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is taken.
  const std::string name = text::asciiLower(path.substr(path.rfind('/') + 1));
  if (!isArticleImageCacheName(name)) return std::nullopt;
  return name;
}

}  // namespace ls
