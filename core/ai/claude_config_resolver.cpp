/*
 * Settles each provider setting from the stored values, the environment, the credentials file and
 * the defaults. The short resolve overloads funnel into the one that takes all three sources,
 * which picks key, token and address as one unit per provider and the model separately. The
 * settings form has its own path, which looks only at stored values and the environment but pairs
 * key and address by the same idea.
 */
#include "core/ai/claude_config_resolver.h"

#include "core/net/url.h"
#include "core/text/text.h"

namespace ls {
namespace {

// Makes absent, empty and white-space-only values all mean "not given", and trims whatever is
// left.
std::optional<std::string> nonBlank(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string trimmed = text::trimWhitespace(*value);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// Takes the first value given, for settings that need not match a key. The environment's value is
// not tested for blanks here, so callers pass the result of firstNonBlank.
std::string pick(const std::optional<std::string>& stored, std::optional<std::string> fromEnvironment,
                 const std::optional<std::string>& fromFile, std::string_view fallback) {
  if (auto value = nonBlank(stored)) return *value;
  if (fromEnvironment) return *fromEnvironment;
  if (auto value = nonBlank(fromFile)) return *value;
  return std::string(fallback);
}

// One provider's key, token and address as one source gives them.
struct Provider {
  std::optional<std::string> apiKey;
  std::optional<std::string> authToken;
  std::optional<std::string> baseUrl;

  // Either one is enough, since a provider can be reached with a key or with a token.
  bool hasCredential() const { return nonBlank(apiKey) || nonBlank(authToken); }
};

// The first source that holds a key or token gives the key, the token and the address together:
// an address from one source never receives another source's key. With no key anywhere, the
// first address given stands, for the form to show.
Provider providerOf(std::initializer_list<Provider> sources) {
  for (const Provider& source : sources) {
    // The whole source is taken, gaps included: with a key in the stored settings and a token only
    // in the environment, that token is left out. The values are still untrimmed; resolve trims
    // them.
    if (source.hasCredential()) return source;
  }
  for (const Provider& source : sources) {
    // Key and token are left empty on purpose, so this result cannot pass for a usable provider.
    if (nonBlank(source.baseUrl)) return Provider{std::nullopt, std::nullopt, source.baseUrl};
  }
  return {};
}

// An empty or unusable address ends at the fallback, so the result is always an address that can
// be shown or called.
std::string baseUrlOrDefault(std::string value, std::string_view fallback) {
  if (auto sanitized = ClaudeConfigResolver::sanitizedBaseUrl(value)) return *sanitized;
  return std::string(fallback);
}

}  // namespace

std::optional<std::string> ClaudeConfigResolver::sanitizedBaseUrl(std::string_view text) {
  std::string trimmed = text::trimWhitespace(text);
  const auto url = Url::parse(trimmed);
  if (!url || !url->hasNonEmptyHost()) return std::nullopt;
  // A missing scheme becomes the empty text and is refused by the next test, as "ftp" is.
  const std::string scheme = url->lowercasedScheme().value_or("");
  if (scheme != "http" && scheme != "https") return std::nullopt;
  // The text goes back as typed apart from the trimming; the lower-case scheme serves only the
  // comparison.
  return trimmed;
}

// The overload that does the work. The order of the lists given to providerOf is the order of
// precedence: stored, environment, file.
ClaudeConfig ClaudeConfigResolver::resolve(const ClaudeConfigValues& stored, const AiEnvironment& environment,
                                           const ClaudeConfigValues& file) {
  const auto& env = environment;
  ClaudeConfig config;
  const Provider primary = providerOf(
      {Provider{stored.apiKey, stored.authToken, stored.baseUrl},
       Provider{firstNonBlank(env, {"ANTHROPIC_API_KEY"}), firstNonBlank(env, {"ANTHROPIC_AUTH_TOKEN"}),
                firstNonBlank(env, {"ANTHROPIC_BASE_URL"})},
       Provider{file.apiKey, file.authToken, file.baseUrl}});
  // Trimming happens here, because providerOf hands back the source's raw values.
  config.apiKey = nonBlank(primary.apiKey).value_or("");
  config.authToken = nonBlank(primary.authToken).value_or("");
  // The model is chosen apart from the provider, so a stored key can go with a model named in the
  // environment.
  config.model = pick(stored.model, firstNonBlank(env, {"ANTHROPIC_MODEL"}), file.model, ClaudeConfig::defaultModel);
  // When the chosen source has no usable address the default is taken, not another source's
  // address. A stored address beside a key found only in the environment is therefore not used.
  config.baseUrl = baseUrlOrDefault(nonBlank(primary.baseUrl).value_or(""), ClaudeConfig::defaultBaseUrl);
  // The same steps for the secondary. Its model and address get defaults even when no key or token
  // is found, so only ClaudeConfig::hasSecondary tells whether it can be used.
  const Provider secondary = providerOf(
      {Provider{stored.secondaryApiKey, stored.secondaryAuthToken, stored.secondaryBaseUrl},
       Provider{firstNonBlank(env, {"GLM_API_KEY", "ZHIPU_API_KEY", "BIGMODEL_API_KEY"}),
                firstNonBlank(env, {"GLM_AUTH_TOKEN"}), firstNonBlank(env, {"GLM_BASE_URL", "ZHIPU_BASE_URL"})},
       Provider{file.secondaryApiKey, file.secondaryAuthToken, file.secondaryBaseUrl}});
  config.secondaryApiKey = nonBlank(secondary.apiKey).value_or("");
  config.secondaryAuthToken = nonBlank(secondary.authToken).value_or("");
  config.secondaryModel = pick(stored.secondaryModel, firstNonBlank(env, {"GLM_MODEL", "ZHIPU_MODEL"}),
                               file.secondaryModel, ClaudeConfig::defaultSecondaryModel);
  config.secondaryBaseUrl =
      baseUrlOrDefault(nonBlank(secondary.baseUrl).value_or(""), ClaudeConfig::defaultSecondaryBaseUrl);
  return config;
}

// The credentials file is loaded anew on each call.
ClaudeConfig ClaudeConfigResolver::resolve(const ClaudeConfigValues& stored, const AiEnvironment& environment) {
  return resolve(stored, environment, AiCredentialsFile::load(environment));
}

ClaudeConfig ClaudeConfigResolver::resolve(
    const std::optional<std::string>& storedApiKey, const std::optional<std::string>& storedModel,
    const std::optional<std::string>& storedBaseUrl, const std::optional<std::string>& storedAuthToken,
    const std::optional<std::string>& storedSecondaryApiKey, const std::optional<std::string>& storedSecondaryAuthToken,
    const std::optional<std::string>& storedSecondaryModel, const std::optional<std::string>& storedSecondaryBaseUrl,
    const AiEnvironment& environment) {
  // The parameters come as key, model, address, token, but the struct is filled as key, token,
  // model, address. All have the same type, so a swapped pair would compile without complaint.
  return resolve(ClaudeConfigValues{storedApiKey, storedAuthToken, storedModel, storedBaseUrl, storedSecondaryApiKey,
                                    storedSecondaryAuthToken, storedSecondaryModel, storedSecondaryBaseUrl},
                 environment);
}

// Works out where the key comes from first, since the status text, the save rule and the address
// all hang on it.
ClaudeSettingsDraft ClaudeSettingsDraft::resolve(const std::optional<std::string>& storedApiKey,
                                                 const std::optional<std::string>& storedModel,
                                                 const std::optional<std::string>& storedBaseUrl,
                                                 const AiEnvironment& environment) {
  ClaudeSettingsDraft draft;
  if (auto key = nonBlank(storedApiKey)) {
    draft.apiKeyField = *key;
    draft.apiKeySource = ClaudeConfigValueSource::stored;
    draft.statusMessage = "API Key 已保存到本地设置。";
  } else if (firstNonBlank(environment, {"ANTHROPIC_API_KEY"})) {
    // The key field stays empty here, so a key from the environment never reaches the form.
    draft.apiKeySource = ClaudeConfigValueSource::environment;
    draft.statusMessage = "API Key 由 ANTHROPIC_API_KEY 环境变量提供；不会在设置中显示或保存。";
    draft.shouldPreserveStoredApiKeyOnSave = true;
  } else {
    draft.apiKeySource = ClaudeConfigValueSource::missing;
    draft.statusMessage = "API Key 未配置。可保存到本地设置，或设置 ANTHROPIC_API_KEY。";
  }
  draft.modelField = pick(storedModel, firstNonBlank(environment, {"ANTHROPIC_MODEL"}), std::nullopt,
                          ClaudeConfig::defaultModel);
  // The address that goes with the key, as the resolver pairs them.
  const std::optional<std::string> environmentBaseUrl = firstNonBlank(environment, {"ANTHROPIC_BASE_URL"});
  std::optional<std::string> baseUrl;
  // Stored key: only the stored address counts. Environment key: only the environment's. With no
  // key there is nothing to pair, and the stored address comes before the environment's.
  switch (draft.apiKeySource) {
    case ClaudeConfigValueSource::stored: baseUrl = nonBlank(storedBaseUrl); break;
    case ClaudeConfigValueSource::environment: baseUrl = environmentBaseUrl; break;
    default: baseUrl = nonBlank(storedBaseUrl) ? nonBlank(storedBaseUrl) : environmentBaseUrl; break;
  }
  draft.baseUrlField = baseUrlOrDefault(baseUrl.value_or(""), ClaudeConfig::defaultBaseUrl);
  return draft;
}

std::string ClaudeSettingsDraft::apiKeyForSave(const std::string& editedApiKeyField,
                                               const std::optional<std::string>& storedApiKey) const {
  std::string edited = text::trimWhitespace(editedApiKeyField);
  if (!edited.empty()) return edited;
  // With the environment supplying the key the form opens with an empty field, so leaving it empty
  // is not a request to clear what is stored.
  if (shouldPreserveStoredApiKeyOnSave) return storedApiKey ? text::trimWhitespace(*storedApiKey) : std::string();
  // Only an empty or all-blank field gets here, which means the user wants no stored key.
  return editedApiKeyField;
}

}  // namespace ls
