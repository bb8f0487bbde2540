/*
 * Trims a stored address, parses it and returns the parsed URL's text, not the stored one, when it
 * has a host and an http or https scheme.
 */
#include "app/ui/external_link_policy.h"

#include "core/net/url.h"
#include "core/text/text.h"

namespace ls::ExternalLinkPolicy {

std::optional<std::string> openableUrl(std::string_view storedUrl) {
  const std::string trimmed = text::trimWhitespace(storedUrl);
  auto url = Url::parseEncodingInvalidCharacters(trimmed);
  if (!url || !url->hasNonEmptyHost()) return std::nullopt;
  const auto scheme = url->lowercasedScheme();
  if (scheme != "http" && scheme != "https") return std::nullopt;
  return url->string();
}

}  // namespace ls::ExternalLinkPolicy
