#pragma once

// The one presentation of a failed question: its category, the message shown and the one
// recovery action, from the relay's, the messages client's and the transport's errors.

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace ls {

enum class AskAiErrorCategory { quota, upstreamCredit, network, apiKey, upgradeRequired, generic };

struct AskAiErrorAction {
  enum class Kind { openDownload, viewQuota, retry, openSettings };
  Kind kind = Kind::retry;
  std::string url;  // openDownload only: always an https address

  static AskAiErrorAction openDownload(std::string url) { return {Kind::openDownload, std::move(url)}; }
  static AskAiErrorAction viewQuota() { return {Kind::viewQuota, {}}; }
  static AskAiErrorAction retry() { return {Kind::retry, {}}; }
  static AskAiErrorAction openSettings() { return {Kind::openSettings, {}}; }

  friend bool operator==(const AskAiErrorAction&, const AskAiErrorAction&) = default;
};

struct AskAiErrorDisplayContent {
  AskAiErrorCategory category = AskAiErrorCategory::generic;
  std::string message;
  std::optional<AskAiErrorAction> action;

  friend bool operator==(const AskAiErrorDisplayContent&, const AskAiErrorDisplayContent&) = default;
};

struct AskAiErrorCategoryPresentation {
  // Never throws. A download address from the relay is offered only when it is https.
  static AskAiErrorDisplayContent present(const std::exception& error);
  static AskAiErrorDisplayContent present(const std::exception_ptr& error);

  static constexpr std::string_view relayUnauthorizedMessage = "AI 中转的访问凭证无效或尚未设置，请在设置里检查。";
  static constexpr std::string_view relayForbiddenMessage = "AI 中转的访问凭证已失效或被停用，请在设置里更新。";
  static constexpr std::string_view relayNotConfiguredMessage = "AI 中转设置不完整，请在设置里检查。";

 private:
  static AskAiErrorDisplayContent networkContent(const std::exception& error);
};

// For an error known only by its text.
struct AskAiErrorPresentation {
  static std::string message(std::string_view text);
  static bool isRetryable(std::string_view message);

  static constexpr std::string_view unauthorizedMessage = "AI 访问凭证无效，请在设置里检查。";
};

}  // namespace ls
