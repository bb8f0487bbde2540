/*
 * Exercises the streaming controller over real HTTP against a server on the loopback address, with
 * fake services holding articles, conversations and the route snapshot. A test registers its
 * answers, starts the server, and only then calls useOwnKeys or useRelay, which build the
 * addresses from server_.base(). It then loads a conversation, asks, and runs the event loop until
 * the stream ends, because results reach the controller through that loop. Checks go to the
 * controller's state, the stored messages, the usage counts, the log lines and the requests the
 * server recorded. Time comes from injected clocks, so throttling and usage periods do not depend
 * on the speed of the machine.
 */
#include "app/services/askai/ai_streaming_controller.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "app/services/askai/ask_ai_presentation.h"
#include "app/services/askai/ask_ai_services.h"
#include "core/ai/ai_proxy_client.h"
#include "core/ai/ask_ai_usage_store.h"
#include "core/ai/client_upgrade_gate.h"
#include "core/defaults/user_defaults.h"
#include "core/net/curl_http_client.h"
#include "tests/app/ai/ask_ai_test_support.h"
#include "tests/app/support/run_task.h"
#include "tests/core/ai/claude_sse.h"
#include "tests/core/ai/loopback_ai_server.h"
#include "core/text/text.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

using namespace std::chrono_literals;
using Kind = AskStreamTerminalState::Kind;

using namespace test::claude_sse;
using test::waitUntil;

// The messages endpoint's closing usage event.
const std::string kUsage =
    sse("message_delta", R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":5}})");
// The text is pasted into the JSON unescaped, so callers write escapes for the JSON reader: "\\n"
// in a test is a backslash and an n on the wire, and a line break in the answer.
std::string relayDelta(const std::string& text) { return sse("delta", R"({"text":")" + text + "\"}"); }

using FakeServices = test::FakeAskAiServices;

class AiStreamingControllerTest : public ::testing::Test {
 protected:
  // Article 1 has an address and article 2 has none. The wall clock stands at 1000 hours, the
  // moment the usage checks ask about. The monotonic clock moves 10 ms each time it is read, so
  // elapsed time is counted in readings.
  void SetUp() override {
    services_.articles[1] = Article{.id = 1, .title = "标题", .sourceUrl = "https://www.example.com/a", .content = "正文。"};
    services_.articles[2] = Article{.id = 2, .title = "另一篇", .content = "另一篇正文。"};
    controller_ = std::make_unique<AiStreamingController>(AiStreamingController::Environment{
        std::make_shared<ManualClock>(Timestamp{} + 1000h), [this] { return monotonic_ += 10ms; }, &usage_,
        [this](const std::string& line) { logLines_.push_back(line); }});
  }
  // Held handlers are let go first, so that none is still parked in waitForRelease when the server
  // is stopped. The controller goes in between, while the services and the usage store it works
  // with are still alive.
  void TearDown() override {
    server_.release();
    controller_.reset();
    server_.stop();
  }

  // Primary and secondary provider are told apart by path alone: /p and /s on the same server. A
  // test can so let one fail and the other answer. The last string of the decision is the label
  // the controller shows as its active provider.
  void useOwnKeys(bool secondary = false) {
    auto& s = services_.snapshot;
    s.claudeConfig = ClaudeConfig{};
    s.claudeConfig.apiKey = "k";
    s.claudeConfig.baseUrl = server_.base() + "/p";
    if (secondary) {
      s.claudeConfig.secondaryApiKey = "g";
      s.claudeConfig.secondaryBaseUrl = server_.base() + "/s";
    }
    s.claudeSession = session_;
    s.decision = {AskAiRequestRoute::byok, AskAiAvailability::ready(), "127.0.0.1"};
  }
  // The client gets the fixture's own gate_, so a requirement it records after an upgrade answer
  // can be read back by the test. It reports version 2.1.0, which lies below the 2.3 demanded
  // there.
  void useRelay() {
    auto& s = services_.snapshot;
    s.claudeSession = session_;
    s.proxyClient = std::make_shared<AiProxyClient>(AiProxyConfig{server_.base() + "/relay"}, session_, "token",
                                                    std::string("2.1.0"), gate_);
    s.decision = {AskAiRequestRoute::relay, AskAiAvailability::ready(), "中转"};
  }
  // Serves the same pieces to each request on the path, so a follow-up or a retry gets the same
  // answer again. With holdAfter the connection stays open after the last piece until
  // server_.release(), which lets a test act while the stream is surely unfinished. The pieces are
  // captured by value because the handler runs on after this call returns.
  void answer(const std::string& path, std::vector<std::string> pieces, bool holdAfter = false) {
    server_.server().Post(path, [this, pieces, holdAfter](const httplib::Request& req, httplib::Response& res) {
      server_.record(req);
      test::LoopbackAiServer::streamPieces(res, pieces, holdAfter ? std::function<void()>([this] {
        server_.waitForRelease();
      }) : std::function<void()>());
    });
  }
  // Unlike answer, this does not record the request, so server_.seen() tells nothing about calls
  // that were made to fail.
  void failWith(const std::string& path, int status, std::string body) {
    server_.server().Post(path, [status, body](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, "application/json");
    });
  }

  // Runs the event loop until the condition holds (the limit only guards against a hang).
  bool waitForEnd() {
    return waitUntil([this] { return !controller_->isStreaming(); });
  }

  // Declaration order matters: the defaults file lies in dir_, usage_ is built on defaults_, and
  // the controller comes last so that it is destroyed before what it refers to.
  test::TempDir dir_;
  std::shared_ptr<UserDefaults> defaults_ = std::make_shared<UserDefaults>(dir_ / "defaults.json");
  AskAiUsageStore usage_{defaults_, "UTC"};
  std::chrono::steady_clock::time_point monotonic_{};
  std::vector<std::string> logLines_;
  FakeServices services_;
  ClientUpgradeGate gate_;
  test::LoopbackAiServer server_;
  std::shared_ptr<HttpClient> session_ = std::make_shared<CurlHttpClient>();
  std::unique_ptr<AiStreamingController> controller_;
};

TEST_F(AiStreamingControllerTest, AFullAskStreamsItsAnswerStoresItAndSendsTheHistoryWithAFollowUp) {
  answer("/p/v1/messages", {kStart, delta("第一段，"), delta("第二段。"),
                            delta("\\n[[SUGGESTED_FOLLOWUPS]]\\n还有呢？\\n[[/SUGGESTED_FOLLOWUPS]]"), kUsage, kStop});
  server_.start();
  useOwnKeys();
  QSignalSpy appended(controller_.get(), &AiStreamingController::streamingPartialAppended);
  QString shown;
  QObject::connect(controller_.get(), &AiStreamingController::streamingPartialAppended,
                   [&](const QString& tail) { shown += tail; });

  controller_->loadConversation(1, services_);
  controller_->startAsk(1, "讲了什么？", "  正文 ", services_);
  // State right after startAsk, before the event loop has run. An empty partial means an answer is
  // awaited; nullopt, checked after the end, means there is no stream.
  EXPECT_TRUE(controller_->loading());
  EXPECT_EQ(controller_->streamingPartial(), "");
  ASSERT_TRUE(waitForEnd());

  EXPECT_FALSE(controller_->loading());
  EXPECT_EQ(controller_->streamingPartial(), std::nullopt);
  EXPECT_TRUE(controller_->justCompleted());
  EXPECT_EQ(controller_->lastTerminalState(), AskStreamTerminalState::of(Kind::completed));
  EXPECT_EQ(controller_->activeProviderLabel(), "127.0.0.1");
  const auto& messages = services_.conversations[1].messages;
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].content, "讲了什么？");
  EXPECT_EQ(messages[0].selectedText, "正文");
  EXPECT_EQ(messages[1].content, "第一段，第二段。\n[[SUGGESTED_FOLLOWUPS]]\n还有呢？\n[[/SUGGESTED_FOLLOWUPS]]");
  // The closing usage event reports only 5 output tokens, so the total has to include a count from
  // earlier in the stream.
  EXPECT_EQ(messages[1].usageTokens, 15);
  EXPECT_EQ(controller_->conversation(), services_.conversations[1]);
  // Every publication appended to the previous one.
  EXPECT_GE(appended.count(), 1);
  // Only a prefix is required: the stored answer may hold more than was shown, such as text not
  // yet published when the stream ended.
  EXPECT_TRUE(QString::fromStdString(messages[1].content).startsWith(shown));
  ASSERT_EQ(logLines_.size(), 1u);
  EXPECT_TRUE(logLines_[0].starts_with("[LS-AI] stream_terminal_state=completed request_id=")) << logLines_[0];
  EXPECT_EQ(usage_.snapshot(Timestamp{} + 1000h).successes, 1);
  EXPECT_EQ(controller_->recentDiagnosticEvents().front().result, AiDiagnosticResult::succeeded);

  // The follow-up carries the first round as history.
  controller_->clearJustCompleted();
  // Answered by the same route with the same pieces, which makes four messages after two rounds.
  // What matters is the second request's body, which has to carry the first answer.
  controller_->startAsk(1, "还有呢？", "", services_);
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(services_.conversations[1].messages.size(), 4u);
  const auto seen = server_.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[1].body.find("第一段，第二段。"), std::string::npos);
}

TEST_F(AiStreamingControllerTest, TheRelayRouteSendsTheBoundedRequestAndReportsQuota) {
  answer("/relay/v1/ask", {relayDelta("答"), sse("quota", R"({"used":3,"limit":100,"remaining":97,"monthKey":"2026-12"})"),
                           sse("done")});
  server_.start();
  useRelay();
  services_.conversations[1] = {1, {}, {}};
  services_.appendConversationMessage(1, {AiConversationMessage::Role::user, "旧问"});
  // Stored before answers ended in words: the old marker goes back to the model as those words.
  services_.appendConversationMessage(1, {AiConversationMessage::Role::assistant, "旧答\n\n[[LS_INTERRUPTED]]"});
  controller_->loadConversation(1, services_);
  controller_->startAsk(1, "新问", "", services_);
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(controller_->quotaStatus(), (AiQuotaStatus{3, 100, 97, "2026-12"}));
  // The stored text keeps the old marker. Only the copy sent to the model is rewritten, as the
  // body below shows.
  EXPECT_EQ(services_.messageTexts(1), (std::vector<std::string>{"旧问", "旧答\n\n[[LS_INTERRUPTED]]", "新问", "答"}));
  const auto body = server_.seen().at(0).body;
  // The match runs to the closing bracket of the array, so it also proves that the new question is
  // not among the prior messages. In the raw string, \n stands for the JSON escape as sent and not
  // for a line break.
  EXPECT_NE(body.find(R"("priorMessages":[{"content":"旧问","role":"user"},)"
                      R"({"content":"旧答\n\n_（回答被中断）_","role":"assistant"}])"),
            std::string::npos)
      << body;
  EXPECT_NE(body.find(R"("sourceDomain":"example.com")"), std::string::npos) << body;
}

TEST_F(AiStreamingControllerTest, StoppingMidStreamDropsTheAnswerAndKeepsTheQuestionToAskAgain) {
  answer("/p/v1/messages", {kStart, delta("半句")}, true);
  server_.start();
  useOwnKeys();
  controller_->loadConversation(1, services_);
  controller_->startAsk(1, "问", "", services_);
  // Waits for the text to be visible, so that the cancel surely falls in the middle of an answer
  // and not before its first piece.
  ASSERT_TRUE(waitUntil([this] { return controller_->streamingPartial() == "半句"; }));

  controller_->cancel(true);
  EXPECT_EQ(controller_->notice(), "已停止");
  EXPECT_FALSE(controller_->loading());
  EXPECT_EQ(controller_->lastTerminalState(), AskStreamTerminalState::of(Kind::cancelled));
  EXPECT_EQ(services_.messageTexts(1), std::vector<std::string>{"问"});
  EXPECT_EQ(controller_->lastFailedQuestion(), "问");
  EXPECT_EQ(logLines_, (std::vector<std::string>{"[LS-AI] stream_terminal_state=cancelled"}));
  // Ends the held response, so that whatever the cancelled run still has to report can arrive. The
  // error has to stay empty after that.
  server_.release();
  // The stopped run's late failure changes nothing.
  QCoreApplication::processEvents();
  EXPECT_EQ(controller_->error(), std::nullopt);

  // Without a run, cancel does nothing.
  controller_->setNotice(std::nullopt);
  controller_->cancel(true);
  EXPECT_EQ(controller_->notice(), std::nullopt);
}

// Asking again while an answer is streaming ends the old run but, unlike the stop in the test
// before, stores what had arrived. The order in the conversation is old question, interrupted
// answer, new question.
TEST_F(AiStreamingControllerTest, ANewQuestionSavesTheInterruptedAnswerAndAnotherArticleKeepsItsOwn) {
  answer("/p/v1/messages", {kStart, delta("旧答一半\\n```js\\nlet a")}, true);
  server_.start();
  useOwnKeys();
  controller_->loadConversation(1, services_);
  controller_->startAsk(1, "旧问", "", services_);
  ASSERT_TRUE(waitUntil([this] { return controller_->streamingPartial() == "旧答一半\n```js\nlet a"; }));
  // Another article on screen: the stream goes on but shows nothing there.
  controller_->loadConversation(2, services_);
  // Loading and partial text belong to the article on screen. The run for article 1 goes on unseen
  // and shows again as soon as its conversation is loaded.
  EXPECT_FALSE(controller_->loading());
  EXPECT_EQ(controller_->streamingPartial(), std::nullopt);
  controller_->loadConversation(1, services_);
  EXPECT_TRUE(controller_->loading());

  // The text received ends inside a block opened with ```js, so a closing fence is added on its
  // own line before the note about the interruption.
  controller_->startAsk(1, "新问", "", services_);
  // Ended in words, after its code block is closed, so that nothing reads the words as code.
  EXPECT_EQ(services_.messageTexts(1),
            (std::vector<std::string>{"旧问", "旧答一半\n```js\nlet a\n```\n\n_（回答被中断）_", "新问"}));
  EXPECT_EQ(logLines_.at(0), "[LS-AI] stream_terminal_state=cancelled");
  EXPECT_TRUE(controller_->loading());
  EXPECT_EQ(controller_->streamingArticleId(), 1);
}

// One failing status and what the user is to see for it. The name becomes part of the test's name,
// where GoogleTest allows no spaces or dashes. An empty diagnostic means that no event is
// recorded, not that the event is left unchecked.
struct FailureCase {
  const char* name;
  bool secondary;
  int status;
  std::string body;
  AskAiErrorDisplayContent expected;
  std::optional<AiDiagnosticResult> diagnostic;
};

class ControllerFailureTest : public AiStreamingControllerTest, public ::testing::WithParamInterface<FailureCase> {};

// Both paths fail in the same way, so the outcome does not depend on which one is asked last. The
// path /s is configured only in cases with a secondary provider.
TEST_P(ControllerFailureTest, ShowsTheFailureAndRetryAsksAgain) {
  const auto& c = GetParam();
  failWith("/p/v1/messages", c.status, c.body);
  failWith("/s/v1/messages", c.status, c.body);
  server_.start();
  useOwnKeys(c.secondary);
  controller_->loadConversation(1, services_);
  controller_->startAsk(1, "问", "", services_);
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(controller_->errorPresentation(), c.expected);
  EXPECT_EQ(controller_->error(), c.expected.message);
  EXPECT_FALSE(controller_->loading());
  EXPECT_EQ(controller_->lastFailedQuestion(), "问");
  const auto events = controller_->recentDiagnosticEvents();
  // The list may be empty, and front() on an empty list is undefined, so emptiness is mapped to
  // nullopt before the comparison.
  EXPECT_EQ(events.empty() ? std::nullopt : std::optional(events.front().result), c.diagnostic);
  // One question counts as one failure, also in the cases where a secondary provider is
  // configured.
  EXPECT_EQ(usage_.snapshot(Timestamp{} + 1000h).failures, 1);
  EXPECT_EQ(services_.messageTexts(1), std::vector<std::string>{"问"});  // nothing was received

  // Retrying clears the error at once and starts a new run for the question already stored. That
  // run fails again, and the conversation still holds the question a single time.
  controller_->retryLast(services_);
  EXPECT_TRUE(controller_->loading());
  EXPECT_EQ(controller_->error(), std::nullopt);
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(services_.messageTexts(1), std::vector<std::string>{"问"});  // the question is not asked twice
}

// The two 401 cases differ only in the secondary key: without one the message suggests setting up
// a fallback, with one it points to the key itself. Of these cases only the 503 leaves a
// diagnostic event, and it alone offers a retry where the others open the settings.
INSTANTIATE_TEST_SUITE_P(
    Statuses, ControllerFailureTest,
    ::testing::Values(
        FailureCase{"OwnKey401WithoutFallback", false, 401, R"({"error":{"message":"bad key"}})",
                    {AskAiErrorCategory::apiKey,
                     "主用中转返回 401（密钥失效或额度问题）。请更新设置里的 Auth Token，或配置智谱备援（GLM_API_KEY）。",
                     AskAiErrorAction::openSettings()},
                    std::nullopt},
        FailureCase{"OwnKey401AfterFallback", true, 401, R"({"error":{"message":"bad key"}})",
                    {AskAiErrorCategory::apiKey, "API Key 可能失效或填写有误，打开设置检查一下。",
                     AskAiErrorAction::openSettings()},
                    std::nullopt},
        FailureCase{"RateLimited", true, 429, "",
                    {AskAiErrorCategory::generic, "AI 服务拒绝了请求（额度或限流），请检查配置后再试。",
                     AskAiErrorAction::openSettings()},
                    std::nullopt},
        FailureCase{"ServerFault", false, 503, "{}",
                    {AskAiErrorCategory::network, "AI 服务暂时不可用，请稍后再试。", AskAiErrorAction::retry()},
                    AiDiagnosticResult::network}),
    [](const auto& info) { return std::string(info.param.name); });

// A 500 from the primary stays invisible to the user: no error remains, and the conversation holds
// one question and the secondary's answer. The stream carries no usage event, which does not keep
// it from completing.
TEST_F(AiStreamingControllerTest, AFailingPrimaryFallsBackToTheSecondary) {
  failWith("/p/v1/messages", 500, "{}");
  answer("/s/v1/messages", {kStart, delta("备援的答"), kStop});
  server_.start();
  useOwnKeys(true);
  controller_->loadConversation(1, services_);
  controller_->startAsk(1, "问", "", services_);
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(controller_->error(), std::nullopt);
  EXPECT_EQ(services_.messageTexts(1), (std::vector<std::string>{"问", "备援的答"}));
}

// The message in the 402 body is shown as it came, and the action leads to the quota details
// instead of a retry.
TEST_F(AiStreamingControllerTest, AnExhaustedRelayQuotaOffersTheQuotaDetails) {
  failWith("/relay/v1/ask", 402,
           R"({"code":"quota_exceeded","message":"本月次数已用完","quota":{"used":100,"limit":100,"remaining":0,"monthKey":"2026-12"}})");
  server_.start();
  useRelay();
  controller_->loadConversation(1, services_);
  controller_->startAsk(1, "问", "", services_);
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(controller_->errorPresentation(),
            (AskAiErrorDisplayContent{AskAiErrorCategory::quota, "本月次数已用完", AskAiErrorAction::viewQuota()}));
  EXPECT_EQ(controller_->recentDiagnosticEvents().at(0).result, AiDiagnosticResult::quota);
}

TEST_F(AiStreamingControllerTest, AnUpgradeAnswerClosesTheRouteUntilTheAppIsNewEnough) {
  failWith("/relay/v1/ask", 426, R"({"code":"upgrade_required","minVersion":"2.3","downloadURL":"https://example.com/get"})");
  server_.start();
  useRelay();
  controller_->loadConversation(1, services_);
  controller_->startAsk(1, "问", "", services_);
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(controller_->errorPresentation(),
            (AskAiErrorDisplayContent{AskAiErrorCategory::upgradeRequired,
                                      "需要升级栖铃才能继续使用 AI（需 ≥ 2.3）。本地阅读不受影响。",
                                      AskAiErrorAction::openDownload("https://example.com/get")}));
  // The terminal state words the requirement differently from the message shown to the user, so
  // the two texts are checked separately.
  EXPECT_EQ(controller_->lastTerminalState(),
            AskStreamTerminalState::proxyError(426, "需要升级到 2.3 或更高版本后才能继续使用 AI"));
  ASSERT_TRUE(gate_.activeRequirement());

  // The next snapshot is not ready: the question is refused before anything changes.
  services_.snapshot.decision = AskAiRouteDecision::resolve({}, services_.snapshot.claudeConfig, gate_);
  // The fixture's snapshot would stay ready by itself, so the decision was resolved anew with the
  // gate that now holds the requirement. The refusal comes before recording: the conversation
  // still ends with the first question.
  controller_->startAsk(1, "再问", "", services_);
  EXPECT_EQ(controller_->error(), "当前版本过低，AI 功能已暂停。请升级到 2.3 或更高版本；本地阅读不受影响。");
  EXPECT_EQ(services_.messageTexts(1), std::vector<std::string>{"问"});
}

// The HTTP response ends normally but without the relay's "done" event, and that alone makes it an
// interruption. The part received is kept. Its open ~~~ block is closed with the same marker, so
// the rule and the warning after it are not read as code.
TEST_F(AiStreamingControllerTest, AStreamCutOffBeforeItsEndKeepsThePartWithAWarning) {
  answer("/relay/v1/ask", {relayDelta("说到一半\\n~~~\\ncode")});
  server_.start();
  useRelay();
  controller_->loadConversation(1, services_);
  controller_->startAsk(1, "问", "", services_);
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(controller_->lastTerminalState(), AskStreamTerminalState::of(Kind::streamInterrupted));
  EXPECT_EQ(controller_->error(), "回答中途中断了，重试一次？");
  EXPECT_FALSE(controller_->justCompleted());
  EXPECT_EQ(services_.messageTexts(1),
            (std::vector<std::string>{"问", "说到一半\n~~~\ncode\n~~~\n\n---\n⚠️ 因网络中断，回答不完整，可重试或追问「继续」。"}));
}

// A provider that never ends its answer (or ignores the requested budget): the stream stops once
// the answer has what the budget could hold with a wide margin, and the answer says it was cut.
TEST_F(AiStreamingControllerTest, AnEndlessAnswerIsStoppedAtItsBoundAndSaysItWasCut) {
  // Written on the server's thread and read by the test, hence atomic. It is shared because the
  // provider may still be running when the test body has ended.
  auto hungUp = std::make_shared<std::atomic<bool>>(false);
  server_.server().Post("/p/v1/messages", [hungUp](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/event-stream", [hungUp](std::size_t, httplib::DataSink& sink) {
      const std::string piece = delta("永远说不完的一段话，");
      if (!sink.write(kStart.data(), kStart.size())) return false;
      // Until the app hangs up; an end far past the app's bound and any socket's buffers keeps
      // the test from lasting when the app never does.
      for (std::size_t written = 0; written < 200 * AiStreamingController::answerByteLimit; written += piece.size()) {
        if (!sink.write(piece.data(), piece.size())) {
          *hungUp = true;
          return false;
        }
      }
      sink.done();
      return true;
    });
  });
  server_.start();
  useOwnKeys();
  controller_->loadConversation(1, services_);
  controller_->startAsk(1, "问", "", services_);
  ASSERT_TRUE(waitForEnd());

  // The server learns of the closed connection only when a later write fails, which can be after
  // the controller has finished, so this waits instead of checking once.
  EXPECT_TRUE(waitUntil([&] { return hungUp->load(); })) << "the app read on to the provider's end";
  EXPECT_EQ(controller_->lastTerminalState(), AskStreamTerminalState::of(Kind::modelTruncated));
  EXPECT_TRUE(controller_->answerTruncated());
  EXPECT_EQ(controller_->notice(), std::string(AiStreamingController::truncatedNotice));
  EXPECT_EQ(controller_->error(), std::nullopt);
  const auto texts = services_.messageTexts(1);
  ASSERT_EQ(texts.size(), 2u);
  const std::string note = "\n\n" + std::string(AiStreamingController::answerCutNote);
  EXPECT_TRUE(texts[1].ends_with(note));
  EXPECT_LE(texts[1].size(), AiStreamingController::answerByteLimit + note.size());
  // The repeated text is 10 characters of 3 bytes, 30 bytes in all, so stopping at a whole piece
  // already comes within 64 bytes of the limit. A cut at an arbitrary byte could split a
  // character, which the UTF-8 check below would catch.
  EXPECT_GT(texts[1].size(), AiStreamingController::answerByteLimit - 64);
  EXPECT_TRUE(text::isValidUtf8(texts[1]));
}

// No route is registered, because the refusal has to come before any request. A question of blanks
// and a line break counts as empty, and no conversation is created for it.
TEST_F(AiStreamingControllerTest, AnEmptyQuestionIsRefusedByTheRecordingStep) {
  server_.start();
  useOwnKeys();
  controller_->loadConversation(1, services_);
  controller_->startAsk(1, "  \n", "", services_);
  EXPECT_FALSE(controller_->loading());
  EXPECT_FALSE(controller_->isStreaming());
  EXPECT_EQ(controller_->error(), "AI 问题为空，无法记录");
  EXPECT_EQ(controller_->streamingPartial(), "");
  EXPECT_TRUE(services_.conversations.empty());
}

// Twenty deltas of 10 characters make 200. After the publication at 70 the next four deltas come
// 10 to 40 ms later and are held back; the fifth comes at 50 ms and publishes 120, and the same
// again gives 170. The last 30 characters are only 30 ms further on, so they are not published as
// a partial and arrive with the finished answer.
TEST_F(AiStreamingControllerTest, PartialTextIsPublishedOnEveryShortDeltaThenAtMostEvery50Ms) {
  std::vector<std::string> pieces{kStart};
  for (int i = 0; i < 20; ++i) pieces.push_back(delta("0123456789"));
  pieces.push_back(kStop);
  answer("/p/v1/messages", pieces);
  server_.start();
  useOwnKeys();
  std::vector<std::size_t> published;
  QObject::connect(controller_.get(), &AiStreamingController::streamingPartialChanged, [&] {
    // Leaves out the empty partial at the start and the nullopt at the end, which also raise the
    // signal but carry no text.
    if (const auto& partial = controller_->streamingPartial(); partial && !partial->empty()) published.push_back(partial->size());
  });
  controller_->loadConversation(1, services_);
  controller_->startAsk(1, "问", "", services_);
  ASSERT_TRUE(waitForEnd());
  // The clock moves 10 ms per delta: every delta up to 70 characters, then one each 50 ms.
  EXPECT_EQ(published, (std::vector<std::size_t>{10, 20, 30, 40, 50, 60, 70, 120, 170}));
}

TEST(AiStreamingControllerRulesTest, DomainDropsOnlyALeadingWww) {
  EXPECT_EQ(AiStreamingController::domain("https://www.example.com/a"), "example.com");
  EXPECT_EQ(AiStreamingController::domain("https://news.www.example.com"), "news.www.example.com");
  EXPECT_EQ(AiStreamingController::domain("not a url"), "not a url");
  EXPECT_EQ(AiStreamingController::domain(""), "");
}

}  // namespace
}  // namespace ls
