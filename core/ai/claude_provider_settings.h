#pragma once

// The stored provider settings: models and base URLs in the settings table under "claude_model",
// "claude_base_url", "claude_secondary_model" and "claude_secondary_base_url"; keys and tokens in
// the secret store under "claude_api_key", "claude_auth_token", "claude_secondary_api_key" and
// "claude_secondary_auth_token", never in the table. A key or token that an older build left in
// the table is still read, and moved into the secret store (its row emptied) once that takes it.

#include <array>
#include <string_view>

#include "core/ai/ai_credentials_file.h"
#include "core/ai/ai_environment.h"
#include "core/ai/claude_config.h"

namespace ls {

class SecretStore;
class SettingsStore;

class ClaudeProviderSettings {
 public:
  static constexpr std::array<std::string_view, 4> secretKeys = {
      "claude_api_key", "claude_auth_token", "claude_secondary_api_key", "claude_secondary_auth_token"};
  static constexpr std::array<std::string_view, 4> settingsKeys = {
      "claude_model", "claude_base_url", "claude_secondary_model", "claude_secondary_base_url"};

  ClaudeProviderSettings(const SettingsStore& settings, SecretStore& secrets);

  // The eight stored values; a read that fails counts as not stored (logged, without values).
  ClaudeConfigValues storedValues() const;
  // storedValues() resolved with the environment and the credentials file.
  ClaudeConfig resolvedConfig(const AiEnvironment& environment) const;
  // Keys and tokens go to the secret store (a blank one is removed), then models and base URLs
  // to the table, each as given. Throws the first failure: SecretStoreError (unavailable: the
  // keyring cannot be reached, keyringUnavailableMessage()) or the database's error.
  void save(const ClaudeConfig& config) const;

 private:
  std::optional<std::string> readSecret(std::string_view key) const;
  std::optional<std::string> readSetting(std::string_view key) const;

  const SettingsStore& settings_;
  SecretStore& secrets_;
};

}  // namespace ls
