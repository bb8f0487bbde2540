#include "core/ai/claude_config_resolver.h"

#include "core/net/url.h"
#include "core/text/text.h"

namespace ls {
namespace {

std::optional<std::string> nonBlank(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string trimmed = text::trimWhitespace(*value);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::string pick(const std::optional<std::string>& stored, std::optional<std::string> fromEnvironment,
                 const std::optional<std::string>& fromFile, std::string_view fallback) {
  if (auto value = nonBlank(stored)) return *value;
  if (fromEnvironment) return *fromEnvironment;
  if (auto value = nonBlank(fromFile)) return *value;
  return std::string(fallback);
}

std::string baseUrlOrDefault(std::string value, std::string_view fallback) {
  if (auto sanitized = ClaudeConfigResolver::sanitizedBaseUrl(value)) return *sanitized;
  return std::string(fallback);
}

}  // namespace

std::optional<std::string> ClaudeConfigResolver::sanitizedBaseUrl(std::string_view text) {
  std::string trimmed = text::trimWhitespace(text);
  const auto url = Url::parse(trimmed);
  if (!url || !url->hasNonEmptyHost()) return std::nullopt;
  const std::string scheme = url->lowercasedScheme().value_or("");
  if (scheme != "http" && scheme != "https") return std::nullopt;
  return trimmed;
}

ClaudeConfig ClaudeConfigResolver::resolve(const ClaudeConfigValues& stored, const AiEnvironment& environment,
                                           const ClaudeConfigValues& file) {
  const auto& env = environment;
  ClaudeConfig config;
  config.apiKey = pick(stored.apiKey, firstNonBlank(env, {"ANTHROPIC_API_KEY"}), file.apiKey, "");
  config.authToken = pick(stored.authToken, firstNonBlank(env, {"ANTHROPIC_AUTH_TOKEN"}), file.authToken, "");
  config.model = pick(stored.model, firstNonBlank(env, {"ANTHROPIC_MODEL"}), file.model, ClaudeConfig::defaultModel);
  config.baseUrl = baseUrlOrDefault(
      pick(stored.baseUrl, firstNonBlank(env, {"ANTHROPIC_BASE_URL"}), file.baseUrl, ClaudeConfig::defaultBaseUrl),
      ClaudeConfig::defaultBaseUrl);
  config.secondaryApiKey =
      pick(stored.secondaryApiKey, firstNonBlank(env, {"GLM_API_KEY", "ZHIPU_API_KEY", "BIGMODEL_API_KEY"}),
           file.secondaryApiKey, "");
  config.secondaryAuthToken =
      pick(stored.secondaryAuthToken, firstNonBlank(env, {"GLM_AUTH_TOKEN"}), file.secondaryAuthToken, "");
  config.secondaryModel = pick(stored.secondaryModel, firstNonBlank(env, {"GLM_MODEL", "ZHIPU_MODEL"}),
                               file.secondaryModel, ClaudeConfig::defaultSecondaryModel);
  config.secondaryBaseUrl =
      baseUrlOrDefault(pick(stored.secondaryBaseUrl, firstNonBlank(env, {"GLM_BASE_URL", "ZHIPU_BASE_URL"}),
                            file.secondaryBaseUrl, ClaudeConfig::defaultSecondaryBaseUrl),
                       ClaudeConfig::defaultSecondaryBaseUrl);
  return config;
}

ClaudeConfig ClaudeConfigResolver::resolve(const ClaudeConfigValues& stored, const AiEnvironment& environment) {
  return resolve(stored, environment, AiCredentialsFile::load(environment));
}

ClaudeConfig ClaudeConfigResolver::resolve(
    const std::optional<std::string>& storedApiKey, const std::optional<std::string>& storedModel,
    const std::optional<std::string>& storedBaseUrl, const std::optional<std::string>& storedAuthToken,
    const std::optional<std::string>& storedSecondaryApiKey, const std::optional<std::string>& storedSecondaryAuthToken,
    const std::optional<std::string>& storedSecondaryModel, const std::optional<std::string>& storedSecondaryBaseUrl,
    const AiEnvironment& environment) {
  return resolve(ClaudeConfigValues{storedApiKey, storedAuthToken, storedModel, storedBaseUrl, storedSecondaryApiKey,
                                    storedSecondaryAuthToken, storedSecondaryModel, storedSecondaryBaseUrl},
                 environment);
}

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
    draft.apiKeySource = ClaudeConfigValueSource::environment;
    draft.statusMessage = "API Key 由 ANTHROPIC_API_KEY 环境变量提供；不会在设置中显示或保存。";
    draft.shouldPreserveStoredApiKeyOnSave = true;
  } else {
    draft.apiKeySource = ClaudeConfigValueSource::missing;
    draft.statusMessage = "API Key 未配置。可保存到本地设置，或设置 ANTHROPIC_API_KEY。";
  }
  draft.modelField = pick(storedModel, firstNonBlank(environment, {"ANTHROPIC_MODEL"}), std::nullopt,
                          ClaudeConfig::defaultModel);
  draft.baseUrlField = baseUrlOrDefault(pick(storedBaseUrl, firstNonBlank(environment, {"ANTHROPIC_BASE_URL"}),
                                             std::nullopt, ClaudeConfig::defaultBaseUrl),
                                        ClaudeConfig::defaultBaseUrl);
  return draft;
}

std::string ClaudeSettingsDraft::apiKeyForSave(const std::string& editedApiKeyField,
                                               const std::optional<std::string>& storedApiKey) const {
  std::string edited = text::trimWhitespace(editedApiKeyField);
  if (!edited.empty()) return edited;
  if (shouldPreserveStoredApiKeyOnSave) return storedApiKey ? text::trimWhitespace(*storedApiKey) : std::string();
  return editedApiKeyField;
}

}  // namespace ls
