/*
 * Turns a failed question into a category, a message to show and at most one recovery action. The
 * exception path sorts by dynamic type: relay errors go to presentRelay, ClaudeError to
 * presentMessages, HttpError straight to networkContent, and the rest get the app's general
 * wording. The two helpers pass failures such as server errors and dropped connections on to
 * networkContent, which picks the finer text. The text path at the end has only a string to go by
 * and matches keywords. No state is kept between calls.
 */
#include "app/services/askai/ask_ai_error_presentation.h"

#include <array>

#include "app/services/askai/ask_ai_route.h"
#include "app/ui/user_error_text.h"
#include "core/ai/ai_proxy_error.h"
#include "core/ai/ask_stream_event.h"
#include "core/net/http_client.h"
#include "core/text/text.h"

namespace ls {

namespace {

using Category = AskAiErrorCategory;
using Action = AskAiErrorAction;

bool isServerError(int status) { return status >= 500 && status <= 599; }

// An empty version drops the whole bracket; "2.1" adds "（需 ≥ 2.1）" before the closing sentence.
std::string upgradeMessage(const std::string& minVersion) {
  std::string message = "需要升级栖铃才能继续使用 AI";
  if (!minVersion.empty()) message += "（需 ≥ " + minVersion + "）";
  return message + "。本地阅读不受影响。";
}

// `error` and `whole` are the same object: the first gives the relay's fields, the second is the
// base type that networkContent takes and casts again. That function arrives as a pointer because
// it is a private member, which a free function cannot name.
AskAiErrorDisplayContent presentRelay(const AiProxyError& error, const std::exception& whole,
                                      AskAiErrorDisplayContent (*network)(const std::exception&)) {
  using Kind = AiProxyError::Kind;
  switch (error.kind()) {
    case Kind::upgradeRequired: {
      // An address that openableHttpsUrl refuses leaves the message without an action.
      auto url = openableHttpsUrl(error.downloadURL());
      return {Category::upgradeRequired, upgradeMessage(error.minVersion()),
              url ? std::optional(Action::openDownload(*url)) : std::nullopt};
    }
    case Kind::quotaExceeded:
      return {Category::quota, error.message().empty() ? "AI 问答次数已用完，请稍后再试。" : error.message(),
              Action::viewQuota()};
    case Kind::unauthorized:
      return {Category::apiKey, std::string(AskAiErrorCategoryPresentation::relayUnauthorizedMessage),
              Action::openSettings()};
    case Kind::forbidden:
      return {Category::apiKey, std::string(AskAiErrorCategoryPresentation::relayForbiddenMessage),
              Action::openSettings()};
    case Kind::upstreamCredit: {
      const auto trimmed = text::trimWhitespace(error.message());
      return {Category::upstreamCredit,
              trimmed.empty() ? "AI 上游额度不足，请检查或更换 API Key，或充值后再试。"
                              : trimmed + "\n\n请检查或更换 API Key，或充值后再试。",
              Action::openSettings()};
    }
    case Kind::proxyError: {
      const int status = error.status();
      // A bare status brings no minimum version or download address, so the message has no bracket
      // and there is no action.
      if (status == 426) return {Category::upgradeRequired, upgradeMessage({}), std::nullopt};
      // Unlike quotaExceeded, a 429 status counts as passing load, so it offers a retry and not
      // the quota view.
      if (status == 429) return {Category::network, "AI 服务当前繁忙，请稍等几秒后重试。", Action::retry()};
      // The status is read again in networkContent. A 503 goes there, while a 404 falls through
      // and is shown as a number in the text below.
      if (status == 408 || isServerError(status)) return network(whole);
      return {Category::generic, "AI 服务返回出错（" + std::to_string(status) + "），请稍后再试。", Action::retry()};
    }
    case Kind::streamingFailed:
    case Kind::connectionDropped:
      return network(whole);
    case Kind::notConfigured: {
      const auto trimmed = text::trimWhitespace(error.message());
      return {Category::apiKey,
              trimmed.empty() ? std::string(AskAiErrorCategoryPresentation::relayNotConfiguredMessage) : trimmed,
              Action::openSettings()};
    }
    case Kind::decodingFailed:
      return {Category::generic, "AI 返回了解析不了的内容，再试一次。", Action::retry()};
  }
  // Each case above returns, so only a kind without a case gets here. With no default label,
  // compilers that check enum switches can point out a newly added kind.
  return {Category::generic, userErrorText(whole), Action::retry()};
}

AskAiErrorDisplayContent presentMessages(const ClaudeError& error, const std::exception& whole,
                                         AskAiErrorDisplayContent (*network)(const std::exception&)) {
  // Tested before the status, because status 0 would otherwise send a missing key to the network
  // texts.
  if (error.kind() == ClaudeError::Kind::notConfigured) {
    return {Category::apiKey, "AI 还没配置好 API Key，打开设置填一下。", Action::openSettings()};
  }
  const int status = error.status();
  const auto trimmed = text::trimWhitespace(error.message());
  // Status 0 stands for a request that got no HTTP answer; networkContent words it as a failed
  // connection.
  if (status == 0 || status == 408 || isServerError(status)) return network(whole);
  if (status == 401 || status == 403) {
    return {Category::apiKey, "API Key 可能失效或填写有误，打开设置检查一下。", Action::openSettings()};
  }
  if (status == 402) {
    return {Category::quota, trimmed.empty() ? "AI 额度已用尽，请更换配置或充值后再试。" : trimmed,
            Action::openSettings()};
  }
  // The same number is handled differently from the relay's: here it may mean quota or rate limit,
  // so the service's own text is shown when it has one, and the action leads to the settings.
  if (status == 429) {
    return {Category::generic, trimmed.empty() ? "AI 服务拒绝了请求（额度或限流），请检查配置后再试。" : trimmed,
            Action::openSettings()};
  }
  return {Category::generic, "AI 请求出错（" + std::to_string(status) + "），请稍后再试。", Action::retry()};
}

// A plain, case-sensitive substring search. Callers lower the text first, so Latin keywords must
// be written in lower case.
bool containsAny(std::string_view text, std::initializer_list<std::string_view> keywords) {
  for (const auto keyword : keywords) {
    if (text.find(keyword) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

AskAiErrorDisplayContent AskAiErrorCategoryPresentation::present(const std::exception& error) {
  if (const auto* relay = dynamic_cast<const AiProxyError*>(&error)) return presentRelay(*relay, error, &networkContent);
  if (const auto* messages = dynamic_cast<const ClaudeError*>(&error)) {
    return presentMessages(*messages, error, &networkContent);
  }
  if (dynamic_cast<const HttpError*>(&error)) return networkContent(error);
  // Any other failure (the database's, the file system's, a developer's English) is told in the
  // app's words; its own text goes to the log.
  return {Category::generic, userErrorText(error), Action::retry()};
}

// Rethrowing is the way to get back the dynamic type that the other overload sorts by. A null
// pointer skips the rethrow, and a thrown object not derived from std::exception lands in the
// empty handler; both end in the fixed text.
AskAiErrorDisplayContent AskAiErrorCategoryPresentation::present(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return present(e);
  } catch (...) {
  }
  return {Category::generic, "AI 请求失败，请稍后再试。", Action::retry()};
}

// Category and action are the same on every path; only the message varies. The checks run from the
// transport's kind through the time-out test to the client errors, and the first match wins.
AskAiErrorDisplayContent AskAiErrorCategoryPresentation::networkContent(const std::exception& error) {
  const auto content = [](std::string message) {
    return AskAiErrorDisplayContent{Category::network, std::move(message), Action::retry()};
  };
  // The transport's kinds stand for the URL-loading codes: a time-out, and a host that could not
  // be resolved, reached or kept (the transport does not tell these apart).
  if (const auto* http = dynamic_cast<const HttpError*>(&error)) {
    // Other transport kinds are not answered here and go on to the checks below.
    if (http->kind() == HttpErrorKind::Timeout) return content("AI 响应超时，请稍后再试。");
    if (http->kind() == HttpErrorKind::Connection) return content("连不上 AI 服务，请稍后再试。");
  }
  // Asked before the relay and messages checks, so an error of either type that classify counts as
  // a time-out gets the time-out text and not the one for its kind or status.
  if (AskStreamTerminalState::classify(error).kind == AskStreamTerminalState::Kind::timeout) {
    return content("AI 响应超时，请稍后再试。");
  }
  if (const auto* relay = dynamic_cast<const AiProxyError*>(&error)) {
    if (relay->kind() == AiProxyError::Kind::proxyError && isServerError(relay->status())) {
      return content("AI 服务暂时不可用，请稍后再试。");
    }
    if (relay->kind() == AiProxyError::Kind::streamingFailed) return content("回答传输出错了，重试一次？");
    if (relay->kind() == AiProxyError::Kind::connectionDropped) return content("回答中途中断了，重试一次？");
  }
  if (const auto* messages = dynamic_cast<const ClaudeError*>(&error)) {
    if (messages->kind() == ClaudeError::Kind::requestFailed && messages->status() == 0) {
      return content("连不上 AI 服务，请稍后再试。");
    }
    if (messages->kind() == ClaudeError::Kind::requestFailed && isServerError(messages->status())) {
      return content("AI 服务暂时不可用，请稍后再试。");
    }
  }
  // Also catches a 408 that classify does not count as a time-out.
  return content("AI 请求失败，请稍后再试。");
}

// The rows are ranked, and the first hit decides: "network timeout" gets the connection text
// because that row stands above the time-out row. Lowering serves the matching only; a text that
// matches nothing is returned as it came, with its case kept.
std::string AskAiErrorPresentation::message(std::string_view text) {
  const auto lower = text::toLower(text);
  if (containsAny(lower, {"quota", "上限", "402"})) return "AI 问答次数已用完，请稍后再试。";
  if (containsAny(lower, {"unauthorized", "401"})) return std::string(unauthorizedMessage);
  if (containsAny(lower, {"network", "连接", "离线", "offline", "internet"})) return "网络连接中断，请检查后重试。";
  if (containsAny(lower, {"timeout", "超时", "timed out"})) return "AI 正在处理一个复杂的问题，再试一次？";
  if (containsAny(lower, {"429", "rate", "繁忙"})) return "AI 服务此刻比较忙，稍等几秒再试。";
  if (containsAny(lower, {"stream", "decoding", "解析"})) return "AI 返回出了点问题，再试一次。";
  return std::string(text);
}

// Retrying is the default, refused only for words of quota, credentials or upgrade, which asking
// again would not change. "HTTP 429" is retryable, "HTTP 426" is not.
bool AskAiErrorPresentation::isRetryable(std::string_view message) {
  const auto lower = text::toLower(message);
  return !containsAny(lower, {"quota", "上限", "402", "unauthorized", "401", "upgrade", "升级", "426"});
}

}  // namespace ls
