/*
 * Turns Claude settings into what a request and the settings screen need: auth headers,
 * credentials for the primary and the secondary provider, and short provider labels. Values are
 * read straight from the config's fields; the secondary's defaults are filled in only when its
 * credentials or label are asked for.
 */
#include "core/ai/claude_config.h"

#include "core/net/url.h"
#include "core/text/text.h"

namespace ls {

std::string_view toRaw(ClaudeConfigValueSource value) {
  switch (value) {
    case ClaudeConfigValueSource::environment: return "environment";
    case ClaudeConfigValueSource::stored: return "stored";
    case ClaudeConfigValueSource::default_: return "default";
    case ClaudeConfigValueSource::missing: return "missing";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast; every named case
  // returns above.
  return "missing";
}

std::vector<std::pair<std::string, std::string>> ClaudeCredentials::authHeaders() const {
  const std::string token = text::trimWhitespace(authToken);
  // The token is tested after trimming, so one of only spaces falls through to the key, which is
  // sent untrimmed.
  if (!token.empty()) {
    return {{"Authorization", "Bearer " + token}, {"anthropic-version", "2023-06-01"}};
  }
  return {{"x-api-key", apiKey}, {"anthropic-version", "2023-06-01"}};
}

bool ClaudeConfig::isConfigured() const { return !text::isBlank(apiKey) || !text::isBlank(authToken); }

bool ClaudeConfig::hasSecondary() const {
  return !text::isBlank(secondaryApiKey) || !text::isBlank(secondaryAuthToken);
}

ClaudeCredentials ClaudeConfig::primaryCredentials() const { return {apiKey, authToken, model, baseUrl}; }

std::optional<ClaudeCredentials> ClaudeConfig::secondaryCredentials() const {
  if (!hasSecondary()) return std::nullopt;
  return ClaudeCredentials{
      secondaryApiKey, secondaryAuthToken,
      text::isBlank(secondaryModel) ? std::string(defaultSecondaryModel) : secondaryModel,
      text::isBlank(secondaryBaseUrl) ? std::string(defaultSecondaryBaseUrl) : secondaryBaseUrl};
}

std::string ClaudeConfig::providerLabel(std::string_view baseUrl, std::string_view model) {
  std::string label(baseUrl);
  // Host "h" and model " m " give "h · m"; a blank model leaves just "h".
  if (const auto url = Url::parse(baseUrl); url && url->hasNonEmptyHost()) label = *url->host();
  const std::string trimmedModel = text::trimWhitespace(model);
  if (!trimmedModel.empty()) label += " · " + trimmedModel;
  return label;
}

std::string ClaudeConfig::secondaryProviderLabel() const {
  return providerLabel(secondaryBaseUrl.empty() ? defaultSecondaryBaseUrl : std::string_view(secondaryBaseUrl),
                       secondaryModel.empty() ? defaultSecondaryModel : std::string_view(secondaryModel));
}

}  // namespace ls
