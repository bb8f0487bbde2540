// Answers finished by the real streaming controller (against a loopback server) reach the reader
// pane as its reply toast: the pane consumes the controller's completion flag each time, so a
// second answer shows the toast again, and an answer seen in the open drawer shows none.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "app/services/askai/ai_streaming_controller.h"
#include "app/shell/reader_pane_factory.h"
#include "app/reader/reader_pane_model.h"
#include "app/services/service_graph.h"
#include "app/services/service_graph_builder.h"
#include "app/shell/reader_services.h"
#include "app/ui/article_list_selection.h"
#include "core/ai/ask_ai_usage_store.h"
#include "core/net/curl_http_client.h"
#include "tests/app/ai/ask_ai_test_support.h"
#include "tests/app/services/service_test_support.h"
#include "tests/core/ai/loopback_ai_server.h"

namespace ls {
namespace {

using namespace std::chrono_literals;

std::string sse(const std::string& event, const std::string& data) {
  return "event: " + event + "\ndata: " + data + "\n\n";
}

TEST(ReaderAiReplyTest, EachFinishedAnswerShowsTheToastOnceWhileTheDrawerIsClosed) {
  test::TempDir folder;
  test::LoopbackAiServer server;
  server.server().Post("/p/v1/messages", [](const httplib::Request&, httplib::Response& res) {
    test::LoopbackAiServer::streamPieces(
        res, {sse("message_start", R"({"type":"message_start","message":{"usage":{"input_tokens":3}}})"),
              sse("content_block_delta",
                  R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"答。"}})"),
              sse("message_stop", R"({"type":"message_stop"})")});
  });
  server.start();

  auto defaults = std::make_shared<UserDefaults>(folder / "defaults.json");
  AskAiUsageStore usage{defaults, "UTC"};
  std::chrono::steady_clock::time_point monotonic{};
  AiStreamingController streaming(AiStreamingController::Environment{
      std::make_shared<ManualClock>(Timestamp{} + 1000h), [&] { return monotonic += 10ms; }, &usage,
      [](const std::string&) {}});
  test::FakeAskAiServices ask;
  ask.articles[1] = Article{.id = 1, .title = "标题", .content = "正文。"};
  ask.snapshot.claudeConfig.apiKey = "k";
  ask.snapshot.claudeConfig.baseUrl = server.base() + "/p";
  ask.snapshot.claudeSession = std::make_shared<CurlHttpClient>();
  ask.snapshot.decision = {AskAiRequestRoute::byok, AskAiAvailability::ready(), "127.0.0.1"};

  ServiceGraph graph = buildInjectedServiceGraph(test::hermeticDependencies(folder));
  ArticleListSelection selection;
  std::vector<std::function<void()>> hides;
  ReaderPaneModel::Environment environment;
  environment.scheduler = [&](int, std::function<void()> task) { hides.push_back(std::move(task)); };
  environment.printLine = [](const std::string&) {};
  ReaderPaneModel pane(readerServicesOf(graph), selection, std::move(environment));
  showAiRepliesInReader(streaming, pane);

  auto ask1 = [&] {
    streaming.startAsk(1, "讲了什么？", "", ask);
    QElapsedTimer limit;
    limit.start();
    while (streaming.isStreaming() && limit.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_FALSE(streaming.isStreaming());
  };

  ask1();
  EXPECT_FALSE(streaming.justCompleted());
  EXPECT_TRUE(pane.aiReplyShowing());
  ASSERT_EQ(hides.size(), 1u);
  hides[0]();
  EXPECT_FALSE(pane.aiReplyShowing());

  // The flag was consumed, so the next answer is news again.
  ask1();
  EXPECT_FALSE(streaming.justCompleted());
  EXPECT_TRUE(pane.aiReplyShowing());
  EXPECT_EQ(hides.size(), 2u);
  pane.tapAiReplyToast();
  EXPECT_TRUE(pane.aiPanelOpen());

  // Read in the open drawer: no toast, and the flag is consumed all the same.
  ask1();
  EXPECT_FALSE(streaming.justCompleted());
  EXPECT_FALSE(pane.aiReplyShowing());
  EXPECT_EQ(hides.size(), 2u);
  server.release();
  server.stop();
}

}  // namespace
}  // namespace ls
