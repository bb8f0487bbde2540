#pragma once

// Resolves the provider settings from, in this order, the stored settings, the environment
// variables, the local credentials file and the built-in defaults. For each provider the first
// source that holds a key or token gives the key, the token and the base URL together (the
// default base URL when that source names none), so that an address from one source never
// receives the key of another; models take the first non-blank value. Values are trimmed; keys
// and tokens default to the empty text. A base URL that is not an http or https URL with a host
// is replaced by the field's default.
//
// Environment variables, in the order they are tried:
//   apiKey "ANTHROPIC_API_KEY"; authToken "ANTHROPIC_AUTH_TOKEN"; model "ANTHROPIC_MODEL";
//   baseUrl "ANTHROPIC_BASE_URL"; secondaryApiKey "GLM_API_KEY", "ZHIPU_API_KEY",
//   "BIGMODEL_API_KEY"; secondaryAuthToken "GLM_AUTH_TOKEN"; secondaryModel "GLM_MODEL",
//   "ZHIPU_MODEL"; secondaryBaseUrl "GLM_BASE_URL", "ZHIPU_BASE_URL".

#include <optional>
#include <string>
#include <string_view>

#include "core/ai/ai_credentials_file.h"
#include "core/ai/ai_environment.h"
#include "core/ai/claude_config.h"

namespace ls {

struct ClaudeConfigResolver {
  // The stored values (each may be absent) and the environment; the credentials file is looked
  // up from the environment (see ai_credentials_file.h). Never throws.
  static ClaudeConfig resolve(const std::optional<std::string>& storedApiKey,
                              const std::optional<std::string>& storedModel,
                              const std::optional<std::string>& storedBaseUrl,
                              const std::optional<std::string>& storedAuthToken,
                              const std::optional<std::string>& storedSecondaryApiKey,
                              const std::optional<std::string>& storedSecondaryAuthToken,
                              const std::optional<std::string>& storedSecondaryModel,
                              const std::optional<std::string>& storedSecondaryBaseUrl,
                              const AiEnvironment& environment);
  static ClaudeConfig resolve(const ClaudeConfigValues& stored, const AiEnvironment& environment);
  // With the credentials file's values already read.
  static ClaudeConfig resolve(const ClaudeConfigValues& stored, const AiEnvironment& environment,
                              const ClaudeConfigValues& credentialsFile);

  // The trimmed text when it is an http or https URL (any letter case) with a host; else nothing.
  static std::optional<std::string> sanitizedBaseUrl(std::string_view text);
};

// The primary provider's part of the settings form.
struct ClaudeSettingsDraft {
  std::string apiKeyField;
  std::string modelField;
  std::string baseUrlField;
  ClaudeConfigValueSource apiKeySource = ClaudeConfigValueSource::missing;
  std::string statusMessage;
  bool shouldPreserveStoredApiKeyOnSave = false;

  // The form's fields from the stored values (blank counts as absent) and the environment; with
  // nothing stored and an empty environment, the form's initial state.
  static ClaudeSettingsDraft resolve(const std::optional<std::string>& storedApiKey,
                                     const std::optional<std::string>& storedModel,
                                     const std::optional<std::string>& storedBaseUrl,
                                     const AiEnvironment& environment);

  // The key to store: the edited field trimmed when not empty; else, when the environment
  // supplies the key, the stored key trimmed (the empty text when there is none); else the
  // edited field unchanged.
  std::string apiKeyForSave(const std::string& editedApiKeyField, const std::optional<std::string>& storedApiKey) const;

  friend bool operator==(const ClaudeSettingsDraft&, const ClaudeSettingsDraft&) = default;
};

}  // namespace ls
