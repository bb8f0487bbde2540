/*
 * Resolves a reference against a base address, parsing each strictly first and percent-encoding
 * only as a fallback; a base without a scheme, or input that fails both ways, gives nullopt.
 */
#include "core/cleaning/url_resolution.h"

#include "core/net/url.h"

namespace ls::cleaning {

std::optional<std::string> resolveAgainstBase(std::string_view reference, std::string_view base) {
  auto baseUrl = Url::parse(base);
  if (!baseUrl) baseUrl = Url::parseEncodingInvalidCharacters(base);
  if (!baseUrl || !baseUrl->hasScheme()) return std::nullopt;
  auto parsed = UrlComponents::parse(reference);
  if (!parsed) {
    auto encoded = Url::parseEncodingInvalidCharacters(reference);
    if (!encoded) return std::nullopt;
    parsed = encoded->components();
  }
  return baseUrl->resolving(*parsed).string();
}

}  // namespace ls::cleaning
