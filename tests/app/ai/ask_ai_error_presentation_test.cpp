/*
 * Pins how a failed AI request is turned into what the user reads, which button is offered and
 * which diagnostic is recorded. Each table row makes one exception and hands the same pointer to
 * the presenter and to the classifier, whose answers are independent: an error can have a message
 * and no diagnostic. Separate tests cover failures known only by their text, where the wording and
 * the offer of a retry come from matching words and numbers. The last tests cover the bounded list
 * of recent diagnostics and the text form of its results. Nothing here touches the network, a
 * database or a clock.
 */
#include "app/services/askai/ask_ai_error_presentation.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/services/askai/ai_diagnostics.h"
#include "core/ai/ai_proxy_error.h"
#include "core/db/database_error.h"
#include "core/net/http_client.h"
#include "core/records/radov_iruzi.h"

namespace ls {
namespace {

using Category = AskAiErrorCategory;
using Action = AskAiErrorAction;

struct PresentCase {
  // Becomes the end of the test's name through the lambda that closes the table. GoogleTest
  // accepts only ASCII letters, digits and underscores there and needs each name to be unique, so
  // a new row must keep to that.
  const char* name;
  std::exception_ptr error;
  AskAiErrorDisplayContent expected;
  // nullopt means that the classifier reports nothing for this error. Status 408 and status 504
  // share one message, yet only 504 is expected to count as a network diagnostic.
  std::optional<AiDiagnosticResult> diagnostic;
};

// The exception is stored under its static type E. Passing a derived error through a base
// reference would slice it, and the row would then check the base type's category.
template <class E>
std::exception_ptr err(E e) {
  return std::make_exception_ptr(std::move(e));
}

class PresentTest : public ::testing::TestWithParam<PresentCase> {};

// Both expectations are non-fatal, so a wrong message does not hide a wrong diagnostic in the same
// row.
TEST_P(PresentTest, GivesCategoryMessageActionAndDiagnostic) {
  EXPECT_EQ(AskAiErrorCategoryPresentation::present(GetParam().error), GetParam().expected);
  EXPECT_EQ(AiDiagnosticResultClassifier::classify(GetParam().error), GetParam().diagnostic);
}

// These texts are shared by several rows. They stand above the table because namespace-scope
// objects in one source file are initialised in the order they are written.
const std::string kNetworkDown = "连不上 AI 服务，请稍后再试。";
// Four rows expect this text: statuses 408 and 504, a transport timeout, and a streaming failure
// that differs from its neighbour only in saying "Operation timed out", so there the text decides.
const std::string kTimeout = "AI 响应超时，请稍后再试。";
// Expected for 502 and 503 on both error types. The user reads the same words, and only the
// diagnostic tells them apart: upstream502 for 502, network for 503.
const std::string kUnavailable = "AI 服务暂时不可用，请稍后再试。";

// The same status can mean different things by error type. ClaudeError 429 shows its own text,
// trimmed to "slow down", and leads to the settings; AiProxyError 429 shows a fixed busy message
// with a retry. Status 0 is a lost connection for the first, but a generic error showing "（0）" for
// the second. Blanks differ too: an upstream credit text is trimmed and replaced when blank, while
// a relay quota text keeps its spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, PresentTest,
    ::testing::Values(
        PresentCase{"UpgradeWithVersion", err(AiProxyError::upgradeRequired("2.3", "https://example.com/d")),
                    {Category::upgradeRequired, "需要升级栖铃才能继续使用 AI（需 ≥ 2.3）。本地阅读不受影响。",
                     Action::openDownload("https://example.com/d")},
                    std::nullopt},
        PresentCase{"UpgradeWithoutVersionOrHttpsDownload", err(AiProxyError::upgradeRequired("", "file:///x")),
                    {Category::upgradeRequired, "需要升级栖铃才能继续使用 AI。本地阅读不受影响。", std::nullopt},
                    std::nullopt},
        PresentCase{"RelayQuotaEmptyMessage", err(AiProxyError::quotaExceeded("", std::nullopt)),
                    {Category::quota, "AI 问答次数已用完，请稍后再试。", Action::viewQuota()}, AiDiagnosticResult::quota},
        PresentCase{"RelayQuotaMessageUntrimmed", err(AiProxyError::quotaExceeded(" 本月用完 ", std::nullopt)),
                    {Category::quota, " 本月用完 ", Action::viewQuota()}, AiDiagnosticResult::quota},
        PresentCase{"MessagesNotConfigured", err(ClaudeError::notConfigured()),
                    {Category::apiKey, "AI 还没配置好 API Key，打开设置填一下。", Action::openSettings()}, std::nullopt},
        PresentCase{"MessagesNoStatus", err(ClaudeError::requestFailed(0, "x")),
                    {Category::network, kNetworkDown, Action::retry()}, AiDiagnosticResult::network},
        PresentCase{"Messages408", err(ClaudeError::requestFailed(408, "x")), {Category::network, kTimeout, Action::retry()},
                    std::nullopt},
        PresentCase{"Messages504IsATimeOut", err(ClaudeError::requestFailed(504, "x")),
                    {Category::network, kTimeout, Action::retry()}, AiDiagnosticResult::network},
        PresentCase{"Messages503", err(ClaudeError::requestFailed(503, "x")),
                    {Category::network, kUnavailable, Action::retry()}, AiDiagnosticResult::network},
        PresentCase{"Messages502", err(ClaudeError::requestFailed(502, "x")),
                    {Category::network, kUnavailable, Action::retry()}, AiDiagnosticResult::upstream502},
        PresentCase{"Messages401", err(ClaudeError::requestFailed(401, "x")),
                    {Category::apiKey, "API Key 可能失效或填写有误，打开设置检查一下。", Action::openSettings()},
                    std::nullopt},
        PresentCase{"Messages402", err(ClaudeError::requestFailed(402, "  ")),
                    {Category::quota, "AI 额度已用尽，请更换配置或充值后再试。", Action::openSettings()}, std::nullopt},
        PresentCase{"Messages429", err(ClaudeError::requestFailed(429, " slow down ")),
                    {Category::generic, "slow down", Action::openSettings()}, std::nullopt},
        PresentCase{"MessagesOtherStatus", err(ClaudeError::requestFailed(418, "x")),
                    {Category::generic, "AI 请求出错（418），请稍后再试。", Action::retry()}, std::nullopt},
        PresentCase{"TransportTimeout", err(HttpError(HttpErrorKind::Timeout, "t")),
                    {Category::network, kTimeout, Action::retry()}, AiDiagnosticResult::network},
        PresentCase{"TransportConnection", err(HttpError(HttpErrorKind::Connection, "c")),
                    {Category::network, kNetworkDown, Action::retry()}, AiDiagnosticResult::network},
        PresentCase{"TransportOther", err(HttpError(HttpErrorKind::Tls, "tls")),
                    {Category::network, "AI 请求失败，请稍后再试。", Action::retry()}, AiDiagnosticResult::network},
        PresentCase{"TransportStopIsNoOutcome", err(HttpError(HttpErrorKind::Cancelled, "stop")),
                    {Category::network, "AI 请求失败，请稍后再试。", Action::retry()}, std::nullopt},
        PresentCase{"RelayUnauthorized", err(AiProxyError::unauthorized("x")),
                    {Category::apiKey, std::string(AskAiErrorCategoryPresentation::relayUnauthorizedMessage),
                     Action::openSettings()},
                    std::nullopt},
        PresentCase{"RelayForbidden", err(AiProxyError::forbidden("x")),
                    {Category::apiKey, std::string(AskAiErrorCategoryPresentation::relayForbiddenMessage),
                     Action::openSettings()},
                    std::nullopt},
        PresentCase{"UpstreamCreditTrimmed", err(AiProxyError::upstreamCredit("  余额不足 \n")),
                    {Category::upstreamCredit, "余额不足\n\n请检查或更换 API Key，或充值后再试。", Action::openSettings()},
                    AiDiagnosticResult::upstreamCredit},
        PresentCase{"UpstreamCreditBlank", err(AiProxyError::upstreamCredit(" ")),
                    {Category::upstreamCredit, "AI 上游额度不足，请检查或更换 API Key，或充值后再试。",
                     Action::openSettings()},
                    AiDiagnosticResult::upstreamCredit},
        PresentCase{"Relay426", err(AiProxyError::proxyError(426, "x")),
                    {Category::upgradeRequired, "需要升级栖铃才能继续使用 AI。本地阅读不受影响。", std::nullopt},
                    std::nullopt},
        PresentCase{"Relay429", err(AiProxyError::proxyError(429, "x")),
                    {Category::network, "AI 服务当前繁忙，请稍等几秒后重试。", Action::retry()}, std::nullopt},
        PresentCase{"Relay502", err(AiProxyError::proxyError(502, "bad gateway")),
                    {Category::network, kUnavailable, Action::retry()}, AiDiagnosticResult::upstream502},
        PresentCase{"Relay503", err(AiProxyError::proxyError(503, "x")), {Category::network, kUnavailable, Action::retry()},
                    AiDiagnosticResult::network},
        PresentCase{"RelayOtherStatus", err(AiProxyError::proxyError(400, "x")),
                    {Category::generic, "AI 服务返回出错（400），请稍后再试。", Action::retry()}, std::nullopt},
        PresentCase{"RelayStatusZeroIsNoOutcome", err(AiProxyError::proxyError(0, "x")),
                    {Category::generic, "AI 服务返回出错（0），请稍后再试。", Action::retry()}, std::nullopt},
        PresentCase{"StreamingFailed", err(AiProxyError::streamingFailed("x")),
                    {Category::network, "回答传输出错了，重试一次？", Action::retry()}, AiDiagnosticResult::network},
        PresentCase{"StreamingFailedTimeOut", err(AiProxyError::streamingFailed("Operation timed out")),
                    {Category::network, kTimeout, Action::retry()}, AiDiagnosticResult::network},
        PresentCase{"ConnectionDropped", err(AiProxyError::connectionDropped("x")),
                    {Category::network, "回答中途中断了，重试一次？", Action::retry()}, AiDiagnosticResult::network},
        PresentCase{"RelayNotConfiguredBlank", err(AiProxyError::notConfigured(" ")),
                    {Category::apiKey, std::string(AskAiErrorCategoryPresentation::relayNotConfiguredMessage),
                     Action::openSettings()},
                    std::nullopt},
        PresentCase{"Decoding", err(AiProxyError::decodingFailed()),
                    {Category::generic, "AI 返回了解析不了的内容，再试一次。", Action::retry()}, std::nullopt},
        PresentCase{"AnythingElseWrittenForTheUser", err(RadovIruzi::badRequest("AI 问题为空，无法记录")),
                    {Category::generic, "AI 问题为空，无法记录", Action::retry()}, std::nullopt},
        // Never the error's own English: the database's and the file system's are told in the
        // app's words, a developer's text generically.
        PresentCase{"DatabaseFailure", err(DatabaseError(SQLITE_FULL, "database or disk is full", "INSERT ...")),
                    {Category::generic, "磁盘空间不足，无法写入数据库。", Action::retry()}, std::nullopt},
        PresentCase{"FileFailure",
                    err(std::filesystem::filesystem_error("cannot open", std::make_error_code(std::errc::permission_denied))),
                    {Category::generic, "没有权限读写该文件或文件夹。", Action::retry()}, std::nullopt},
        PresentCase{"DevelopersText", err(std::logic_error("unexpected state in stream")),
                    {Category::generic, "未能完成操作。", Action::retry()}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AskAiErrorPresentationTest, MessageForTextTakesTheFirstMatchingClass) {
  // "network timeout" names two causes and must get the network wording, so the order in which
  // classes are tried matters. Text that matches nothing comes back unchanged, capitals included,
  // and empty text stays empty.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"network timeout", "网络连接中断，请检查后重试。"},
      {"could not generate", "AI 服务此刻比较忙，稍等几秒再试。"},
      {"Upstream broke", "AI 返回出了点问题，再试一次。"},
      {"quota 429", "AI 问答次数已用完，请稍后再试。"},
      {"HTTP 401", std::string(AskAiErrorPresentation::unauthorizedMessage)},
      {"请求超时", "AI 正在处理一个复杂的问题，再试一次？"},
      {"Something ODD", "Something ODD"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(AskAiErrorPresentation::message(text), expected) << text;
}

TEST(AskAiErrorPresentationTest, RetryIsOfferedUnlessQuotaCredentialsOrVersionAreAtFault) {
  // Chinese and English words, mixed capitals and bare status numbers must all be recognised:
  // "needs UPGRADE" and "426" each withhold the retry.
  for (const auto* text : {"Quota used", "达到上限", "HTTP 402", "Unauthorized", "needs UPGRADE", "请升级", "426"}) {
    EXPECT_FALSE(AskAiErrorPresentation::isRetryable(text)) << text;
  }
  // Unknown or empty text still offers a retry; only a recognised reason takes it away.
  for (const auto* text : {"timed out", "", "boom"}) EXPECT_TRUE(AskAiErrorPresentation::isRetryable(text)) << text;
}

TEST(AiDiagnosticEventBufferTest, KeepsTheNewestUpToItsCapacity) {
  AiDiagnosticEventBuffer buffer(20);
  const Timestamp start{};
  // Records 21 events at 0 to 20 seconds into room for 20, so the one at 0 seconds has to go.
  for (int i = 0; i < 21; ++i) buffer.record(AiDiagnosticResult::network, start + std::chrono::seconds(i));
  const auto recent = buffer.recentEvents();
  // Fatal on purpose: front() and back() below are undefined on an empty list.
  ASSERT_EQ(recent.size(), 20u);
  // The list runs from newest to oldest: 20 seconds first, 1 second last.
  EXPECT_EQ(recent.front().occurredAt, start + std::chrono::seconds(20));
  EXPECT_EQ(recent.back().occurredAt, start + std::chrono::seconds(1));

  // A capacity of zero or less is raised to one, so the buffer can still hold the latest event.
  for (const int capacity : {0, -3}) {
    AiDiagnosticEventBuffer one(capacity);
    EXPECT_EQ(one.capacity(), 1u);
    one.record(AiDiagnosticResult::quota, start);
    one.record(AiDiagnosticResult::succeeded, start);
    // Both events carry the same time, so the survivor is decided by the order of recording and
    // not by the timestamp.
    EXPECT_EQ(one.recentEvents(), (std::vector<AiDiagnosticEvent>{{start, AiDiagnosticResult::succeeded}}));
  }
}

TEST(AiDiagnosticResultTest, RawValuesGoBothWays) {
  // The values are listed by hand; one added to the enum goes unchecked until it is added here.
  for (const auto result : {AiDiagnosticResult::succeeded, AiDiagnosticResult::quota, AiDiagnosticResult::upstream502,
                            AiDiagnosticResult::upstreamCredit, AiDiagnosticResult::network}) {
    EXPECT_EQ(aiDiagnosticResultFromRaw(toRaw(result)), result);
  }
  // The round trip would still pass if both directions changed together, so one written form is
  // fixed literally.
  EXPECT_EQ(toRaw(AiDiagnosticResult::upstream502), "upstream_502");
  // Reading is exact about capitals, and text that is not recognised gives nullopt instead of some
  // default result.
  EXPECT_EQ(aiDiagnosticResultFromRaw("Network"), std::nullopt);
}

}  // namespace
}  // namespace ls
