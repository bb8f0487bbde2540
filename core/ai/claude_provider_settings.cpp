/*
 * Reads and saves the provider settings, with keys and tokens in the secret store and models and
 * addresses in the settings table. Reading also moves a secret still found in the table into the
 * keyring, so even a read can write to both stores. Resolving always starts from a fresh read of
 * the stored values.
 */
#include "core/ai/claude_provider_settings.h"

#include "core/ai/claude_config_resolver.h"
#include "core/ai/secret_store.h"
#include "core/log/log.h"
#include "core/storage/settings_store.h"
#include "core/text/text.h"

namespace ls {
namespace {

const Logger& log() {
  static const Logger instance = logger("ai-settings");
  return instance;
}

}  // namespace

ClaudeProviderSettings::ClaudeProviderSettings(const SettingsStore& settings, SecretStore& secrets)
    : settings_(settings), secrets_(secrets) {}

// A failed read is logged and then looks like an absent value, so resolving goes on with the next
// source.
std::optional<std::string> ClaudeProviderSettings::readSetting(std::string_view key) const {
  try {
    return settings_.get(std::string(key));
  } catch (const std::exception& error) {
    log().error("reading setting " + std::string(key) + " failed: " + error.what());
    return std::nullopt;
  }
}

std::optional<std::string> ClaudeProviderSettings::readSecret(std::string_view key) const {
  const std::string name(key);
  std::optional<std::string> secret;
  try {
    secret = secrets_.read(name);
  } catch (const SecretStoreError& error) {
    // A missing keyring is said once, by the store.
    if (error.kind() != SecretStoreError::Kind::unavailable)
      log().error("reading " + name + " from the keyring failed: " + error.what());
  }
  // A blank secret counts as none, so the table is still asked.
  if (secret && !text::isBlank(*secret)) return secret;
  // A secret an older build kept in the table.
  const std::optional<std::string> legacy = readSetting(key);
  // An empty entry is what a finished move or a save leaves behind, so it does not count as a
  // secret.
  if (!legacy || legacy->empty()) return secret;
  // It stays in the table until there is a keyring to take it.
  if (secrets_.knownUnavailable()) return legacy;
  try {
    // The keyring is written before the table entry is emptied. If the write throws, the table
    // still holds the only copy and the next read tries again.
    secrets_.write(name, *legacy);
    settings_.set(name, "");
    log().notice("moved " + name + " from the settings table into the keyring");
  } catch (const std::exception& error) {
    log().error("moving " + name + " into the keyring failed: " + error.what());
  }
  // The value is good whether or not the move worked, so the caller gets it either way.
  return legacy;
}

// The key names here must match those in save, or saved values would not be found again.
ClaudeConfigValues ClaudeProviderSettings::storedValues() const {
  ClaudeConfigValues values;
  values.apiKey = readSecret("claude_api_key");
  values.authToken = readSecret("claude_auth_token");
  values.model = readSetting("claude_model");
  values.baseUrl = readSetting("claude_base_url");
  values.secondaryApiKey = readSecret("claude_secondary_api_key");
  values.secondaryAuthToken = readSecret("claude_secondary_auth_token");
  values.secondaryModel = readSetting("claude_secondary_model");
  values.secondaryBaseUrl = readSetting("claude_secondary_base_url");
  return values;
}

ClaudeConfig ClaudeProviderSettings::resolvedConfig(const AiEnvironment& environment) const {
  return ClaudeConfigResolver::resolve(storedValues(), environment);
}

// Secrets go first and errors from writing them reach the caller, so a failed write leaves the
// models and addresses as they were.
void ClaudeProviderSettings::save(const ClaudeConfig& config) const {
  // The pointers borrow the strings from config, which outlives this call, so no secret is copied
  // for the list.
  const std::pair<std::string_view, const std::string*> secrets[] = {
      {"claude_api_key", &config.apiKey},
      {"claude_auth_token", &config.authToken},
      {"claude_secondary_api_key", &config.secondaryApiKey},
      {"claude_secondary_auth_token", &config.secondaryAuthToken}};
  for (const auto& [key, value] : secrets) {
    const std::string name(key);
    if (!text::isBlank(*value)) {
      // Written before the table's old copy is emptied below, so a failure here does not lose that
      // copy.
      secrets_.write(name, *value);
    } else {
      try {
        secrets_.remove(name);
      } catch (const SecretStoreError& error) {
        // Nothing can be held in a keyring that cannot be reached.
        if (error.kind() != SecretStoreError::Kind::unavailable) throw;
      }
    }
    // An older build's copy in the table would otherwise come back on the next read.
    if (const auto legacy = readSetting(key); legacy && !legacy->empty()) settings_.set(name, "");
  }
  // Stored as given, blanks included: the resolver treats a blank as absent and falls back to its
  // next source.
  settings_.set("claude_model", config.model);
  settings_.set("claude_base_url", config.baseUrl);
  settings_.set("claude_secondary_model", config.secondaryModel);
  settings_.set("claude_secondary_base_url", config.secondaryBaseUrl);
}

}  // namespace ls
