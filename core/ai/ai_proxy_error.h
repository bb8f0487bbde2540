#pragma once

// The relay's quota and errors, and the messages client's errors.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ls {

// The relay's usage for the current month.
struct AiQuotaStatus {
  std::int64_t used = 0;
  std::int64_t limit = 0;
  std::int64_t remaining = 0;
  std::string monthKey;

  friend bool operator==(const AiQuotaStatus&, const AiQuotaStatus&) = default;
};

class AiProxyError : public std::runtime_error {
 public:
  enum class Kind {
    unauthorized,
    forbidden,
    quotaExceeded,
    upstreamCredit,
    upgradeRequired,
    proxyError,
    streamingFailed,
    connectionDropped,
    notConfigured,
    decodingFailed,
  };

  static AiProxyError unauthorized(std::string message);
  static AiProxyError forbidden(std::string message);
  static AiProxyError quotaExceeded(std::string message, std::optional<AiQuotaStatus> quota);
  static AiProxyError upstreamCredit(std::string message);
  static AiProxyError upgradeRequired(std::string minVersion, std::string downloadURL);
  static AiProxyError proxyError(int status, std::string message);
  static AiProxyError streamingFailed(std::string message);
  static AiProxyError connectionDropped(std::string message);
  static AiProxyError notConfigured(std::string message);
  static AiProxyError decodingFailed();

  Kind kind() const noexcept { return kind_; }
  // The carried text: the message of most cases, empty for decodingFailed and upgradeRequired.
  const std::string& message() const noexcept { return message_; }
  int status() const noexcept { return status_; }  // proxyError only
  const std::optional<AiQuotaStatus>& quota() const noexcept { return quota_; }  // quotaExceeded only
  const std::string& minVersion() const noexcept { return minVersion_; }  // upgradeRequired only
  const std::string& downloadURL() const noexcept { return downloadURL_; }  // upgradeRequired only

  friend bool operator==(const AiProxyError& a, const AiProxyError& b) {
    return a.kind_ == b.kind_ && a.message_ == b.message_ && a.status_ == b.status_ && a.quota_ == b.quota_ &&
           a.minVersion_ == b.minVersion_ && a.downloadURL_ == b.downloadURL_;
  }

 private:
  AiProxyError(Kind kind, std::string description);

  Kind kind_;
  std::string message_;
  int status_ = 0;
  std::optional<AiQuotaStatus> quota_;
  std::string minVersion_;
  std::string downloadURL_;
};

// "unauthorized", "quota_exceeded", … for logs.
std::string_view toRaw(AiProxyError::Kind kind);

class ClaudeError : public std::runtime_error {
 public:
  enum class Kind { notConfigured, requestFailed };

  // "Claude API key 未配置".
  static ClaudeError notConfigured();
  // "Claude 请求失败（<status>）：<message>"; status 0 when there was no HTTP status.
  static ClaudeError requestFailed(int status, std::string message);

  Kind kind() const noexcept { return kind_; }
  int status() const noexcept { return status_; }
  const std::string& message() const noexcept { return message_; }

 private:
  ClaudeError(Kind kind, int status, std::string message, const std::string& description);

  Kind kind_;
  int status_ = 0;
  std::string message_;
};

}  // namespace ls
