#pragma once

// The user's own AI providers: a primary messages endpoint and a messages-compatible fallback,
// each reached with an API key or a bearer token.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ls {

// Where a resolved provider value came from.
enum class ClaudeConfigValueSource { environment, stored, default_, missing };

std::string_view toRaw(ClaudeConfigValueSource value);

// One provider's way in.
struct ClaudeCredentials {
  std::string apiKey;
  std::string authToken;
  std::string model;
  std::string baseUrl;

  // A non-blank token goes as "Authorization: Bearer …" and the key is then not sent; otherwise
  // "x-api-key". Both with "anthropic-version".
  std::vector<std::pair<std::string, std::string>> authHeaders() const;

  friend bool operator==(const ClaudeCredentials&, const ClaudeCredentials&) = default;
};

struct ClaudeConfig {
  std::string apiKey;
  std::string authToken;
  std::string model;
  std::string baseUrl;
  std::string secondaryApiKey;
  std::string secondaryAuthToken;
  std::string secondaryModel;
  std::string secondaryBaseUrl;

  static constexpr std::string_view defaultModel = "claude-opus-4-8";
  static constexpr std::string_view defaultSecondaryModel = "glm-5.2";
  static constexpr std::string_view defaultBaseUrl = "https://api.anthropic.com";
  static constexpr std::string_view defaultSecondaryBaseUrl = "https://open.bigmodel.cn/api/anthropic";

  // A primary key or token, non-blank after trimming.
  bool isConfigured() const;
  // A secondary key or token, non-blank after trimming.
  bool hasSecondary() const;

  // The primary's key, token, model and base URL as they stand.
  ClaudeCredentials primaryCredentials() const;
  // Nothing without a secondary key or token; a blank model or base URL takes its default.
  std::optional<ClaudeCredentials> secondaryCredentials() const;

  // The host of the base URL (the whole text when it is not a URL with a host), then " · " and
  // the trimmed model when that is not blank.
  static std::string providerLabel(std::string_view baseUrl, std::string_view model);
  // providerLabel of the secondary, blank fields taking their defaults.
  std::string secondaryProviderLabel() const;

  friend bool operator==(const ClaudeConfig&, const ClaudeConfig&) = default;
};

}  // namespace ls
