#include "app/library/source_icon_rules.h"

#include "core/importing/import_source_hosts.h"
#include "core/net/url.h"
#include "core/text/text.h"

namespace ls::SourceIconRules {

std::string hostKey(std::string_view sourceUrl) {
  // A built-in sample's slug stands where a host would be; it has no site to fetch an icon from.
  if (isBuiltInSampleUrl(sourceUrl)) return {};
  auto url = Url::parse(sourceUrl);
  if (!url || !url->host()) return {};
  return text::toLower(*url->host());
}

std::uint64_t stableHash(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char byte : text) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  return hash;
}

double tileHue(std::string_view key) { return static_cast<double>(stableHash(key) % 360) / 360.0; }

std::string tileLetter(std::string_view key) { return text::toUpper(text::graphemePrefix(key, 1)); }

std::string tooltip(std::string_view key) { return key.empty() ? std::string("本地") : std::string(key); }

std::string decodeFailureDetail(std::size_t byteCount) {
  return std::to_string(byteCount) + " bytes, unrecognized image format";
}

}  // namespace ls::SourceIconRules
