/*
 * Builds the exceptions the AI code throws, through named factories over private constructors.
 * Every AiProxyError factory goes through one constructor that stores a single text both as what()
 * and as message(); factories with more to carry then fill in their own fields, and the rest keep
 * their defaults. ClaudeError takes its description apart from its message, so what() can say more
 * than message().
 */
#include "core/ai/ai_proxy_error.h"

namespace ls {

// The base class is initialised before the members, so the description is copied into
// runtime_error before it is moved into message_.
AiProxyError::AiProxyError(Kind kind, std::string description)
    : std::runtime_error(description), kind_(kind), message_(std::move(description)) {}

AiProxyError AiProxyError::unauthorized(std::string message) { return {Kind::unauthorized, std::move(message)}; }
AiProxyError AiProxyError::forbidden(std::string message) { return {Kind::forbidden, std::move(message)}; }

AiProxyError AiProxyError::quotaExceeded(std::string message, std::optional<AiQuotaStatus> quota) {
  AiProxyError error(Kind::quotaExceeded, std::move(message));
  error.quota_ = std::move(quota);
  return error;
}

AiProxyError AiProxyError::upstreamCredit(std::string message) { return {Kind::upstreamCredit, std::move(message)}; }

AiProxyError AiProxyError::upgradeRequired(std::string minVersion, std::string downloadURL) {
  AiProxyError error(Kind::upgradeRequired, "需要升级到 " + minVersion + " 或更高版本后才能继续使用 AI");
  // Only message() becomes empty; what() keeps the sentence, which was built from minVersion
  // before the move below empties it.
  error.message_.clear();
  error.minVersion_ = std::move(minVersion);
  error.downloadURL_ = std::move(downloadURL);
  return error;
}

AiProxyError AiProxyError::proxyError(int status, std::string message) {
  AiProxyError error(Kind::proxyError, std::move(message));
  error.status_ = status;
  return error;
}

AiProxyError AiProxyError::streamingFailed(std::string message) { return {Kind::streamingFailed, std::move(message)}; }
AiProxyError AiProxyError::connectionDropped(std::string message) {
  return {Kind::connectionDropped, std::move(message)};
}
AiProxyError AiProxyError::notConfigured(std::string message) { return {Kind::notConfigured, std::move(message)}; }

AiProxyError AiProxyError::decodingFailed() {
  AiProxyError error(Kind::decodingFailed, "无法解析代理响应");
  error.message_.clear();
  return error;
}

std::string_view toRaw(AiProxyError::Kind kind) {
  switch (kind) {
    case AiProxyError::Kind::unauthorized: return "unauthorized";
    case AiProxyError::Kind::forbidden: return "forbidden";
    case AiProxyError::Kind::quotaExceeded: return "quota_exceeded";
    case AiProxyError::Kind::upstreamCredit: return "upstream_credit";
    case AiProxyError::Kind::upgradeRequired: return "upgrade_required";
    case AiProxyError::Kind::proxyError: return "proxy_error";
    case AiProxyError::Kind::streamingFailed: return "streaming_failed";
    case AiProxyError::Kind::connectionDropped: return "connection_dropped";
    case AiProxyError::Kind::notConfigured: return "not_configured";
    case AiProxyError::Kind::decodingFailed: return "decoding_failed";
  }
  // Reached only by a value outside the enumerators; such a value reads as a general proxy error.
  return "proxy_error";
}

ClaudeError::ClaudeError(Kind kind, int status, std::string message, const std::string& description)
    : std::runtime_error(description), kind_(kind), status_(status), message_(std::move(message)) {}

ClaudeError ClaudeError::notConfigured() { return {Kind::notConfigured, 0, {}, "Claude API key 未配置"}; }

ClaudeError ClaudeError::requestFailed(int status, std::string message) {
  // Must be built before the message is moved on the next line. For status 429 and message "slow",
  // what() is "Claude 请求失败（429）：slow" and message() is "slow".
  const std::string description = "Claude 请求失败（" + std::to_string(status) + "）：" + message;
  return {Kind::requestFailed, status, std::move(message), description};
}

}  // namespace ls
