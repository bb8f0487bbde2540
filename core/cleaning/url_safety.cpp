/*
 * Judges URLs and capture values by fixed forms and only answers yes or no, without changing them.
 * Link targets need one of a few prefixes; image sources share that test and have further ways to
 * pass, namely longer inline image data and the addresses of locally stored article images.
 * Capture metadata is matched name by name against word lists and anchored patterns.
 */
#include "core/cleaning/url_safety.h"

#include "core/cleaning/article_image_address.h"
#include "core/cleaning/cleaning_text.h"
#include "core/cleaning/image_sources.h"
#include "core/net/url.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls {
namespace {

bool hasSafeUrlPrefix(std::string_view text) {
  return text.starts_with("http:") || text.starts_with("https:") || text.starts_with("mailto:") ||
         text.starts_with("#") || text.starts_with("/");
}

bool isHex64(std::string_view name) {
  if (name.size() != 64) return false;
  for (char c : name) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

}  // namespace

bool isSafeUrl(std::string_view url) {
  const std::string trimmed = text::trimSpaces(url);
  return !trimmed.empty() && hasSafeUrlPrefix(trimmed);
}

bool isLocalizedArticleImageFileURL(std::string_view url) {
  const std::string trimmed = text::trimWhitespace(url);
  const auto parsed = Url::parse(trimmed);
  if (!parsed || parsed->lowercasedScheme() != "file") return false;
  if (parsed->query() || parsed->fragment()) return false;
  // Splitting works on the decoded path and skips empty segments, so a doubled slash does not
  // shift the last two, the only ones that count. The segments are views into this string, which
  // has to outlive them.
  const std::string path = parsed->decodedPath();
  std::vector<std::string_view> segments;
  std::string_view rest = path;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    if (!segment.empty()) segments.push_back(segment);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (segments.size() < 2) return false;
  return isHex64(segments.back()) && segments[segments.size() - 2] == "article-images";
}

bool isSafeImageSource(std::string_view source) {
  const std::string trimmed = text::trimSpaces(source);
  if (!trimmed.empty() && hasSafeUrlPrefix(trimmed)) return true;
  // The byte length is a cheap first test: a text never has more characters than bytes, so only
  // longer values need counting. Exactly 160 characters is refused.
  if (trimmed.starts_with("data:image/") && trimmed.size() > 160 && cleaning::characterCount(trimmed) > 160) return true;
  return isLocalArticleImageAddress(source) || isLocalizedArticleImageFileURL(source);
}

// Values are compared through a lower-cased copy, so "User" passes as a role, but the name must
// already be lower case. A turn manifest such as "0:user,1:assistant" passes, a trailing comma or
// a missing number fails, and an unlisted name is refused.
bool isSafeChatGPTCaptureMetadataAttribute(std::string_view name, std::string_view value) {
  static const Regex kTurnCount(R"(^[0-9]{1,7}$)");
  static const Regex kTurnManifest(R"(^[0-9]+:(user|assistant)(,[0-9]+:(user|assistant))*$)");
  static const Regex kRoleSequence(R"(^(user|assistant)(,(user|assistant))*$)");
  static const Regex kFingerprint(R"(^fnv1a32:[0-9a-f]{8}$)");
  const std::string lower = cleaning::lowercased(value);
  if (name == "data-ls-capture-completeness") return lower == "complete" || lower == "incomplete";
  if (name == "data-ls-capture-stability") return lower == "stable" || lower == "unstable";
  if (name == "data-ls-capture-reason") {
    return lower == "fallback_without_roles" || lower == "role_missing" || lower == "capture_over_limit" ||
           lower == "unstable" || lower == "empty_conversation";
  }
  if (name == "data-ls-turn-count") return kTurnCount.search(lower);
  // The forms are ASCII, so a byte length within the limit is a character count within it.
  if (name == "data-ls-turn-manifest") return cleaning::characterCount(lower) <= 100000 && kTurnManifest.search(lower);
  if (name == "data-ls-role-sequence") return cleaning::characterCount(lower) <= 30000 && kRoleSequence.search(lower);
  if (name == "data-ls-active-branch-fingerprint") return kFingerprint.search(lower);
  return false;
}

}  // namespace ls
