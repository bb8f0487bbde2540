// Asking the AI about an article: the user's own provider streams the answer into the drawer, and
// the relay, asked for the export panel's suggestion, hears which version of the app is asking.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/library/library_sidebar_model.h"
#include "app/services/ai_settings.h"
#include "app/services/askai/ai_streaming_controller.h"
#include "app/services/service_graph.h"
#include "app/ui/app_version_info.h"
#include "core/ai/secret_store.h"
#include "core/storage/ai_conversation_store.h"
#include "core/storage/settings_store.h"
#include "tests/core/ai/claude_sse.h"
#include "tests/core/ai/loopback_ai_server.h"
#include "tests/journey/journey.h"

namespace ls::test {
namespace {

using ::testing::HasSubstr;


TEST_F(Journey, AskAiJourneyStreamsTheAnswerAndTellsTheRelayTheAppsVersion) {
  LoopbackAiServer provider;
  useOwnAiProvider(provider, {"潮水每天涨落两次，", "因为月亮的引力。"});

  const Article article = runTask(services().importPastedHtml(
      QStringLiteral("潮汐的道理"),
      QStringLiteral("<p>海边的人都知道，潮水一天涨两次、落两次，每天比前一天晚大约五十分钟。渔民按潮水出海，"
                     "赶海的人按潮水下滩，谁也不会在涨潮时走到礁石外面去。</p><p>潮汐的起落和月亮的位置有关，"
                     "初一和十五前后的大潮最大，上弦和下弦时的小潮最小，这是祖辈传下来的经验。</p>"),
      QString()));
  ASSERT_TRUE(openArticle(article));

  ASSERT_TRUE(click("readerAskAiButton"));
  ASSERT_TRUE(type("questionField", QStringLiteral("潮水为什么会涨落？")));
  ASSERT_TRUE(click("sendButton"));
  const bool answered = waitUntil([&] {
    QQuickItem* answer = shownItem("answerMarkdown");
    return answer && answer->property("text").toString().contains(QStringLiteral("因为月亮的引力"));
  });
  EXPECT_TRUE(answered);
  // A screen reader reads the question and the answer, not only the buttons round them.
  const QStringList heard = heardTexts(item("messageList"));
  EXPECT_TRUE(heard.contains(QStringLiteral("潮水为什么会涨落？"))) << heard.join(" | ").toStdString();
  EXPECT_TRUE(heard.contains(QStringLiteral("潮水每天涨落两次，因为月亮的引力。"))) << heard.join(" | ").toStdString();
  const auto requests = provider.seen();
  EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const LoopbackAiServer::Seen& request) {
    return request.body.find("潮水为什么会涨落") != std::string::npos;
  }));

  // The relay, where the app keeps its address and token, asked for an export suggestion when the
  // export panel opens; busy, it leaves the panel to the rules' suggestion.
  LoopbackAiServer relay;
  relay.server().Post("/v1/ask", [&relay](const httplib::Request& request, httplib::Response& response) {
    relay.record(request);
    response.status = 503;
    response.set_content(R"({"error":{"code":"busy","message":"busy"}})", "application/json");
  });
  relay.start();
  const ServiceGraph& graph = services().graph();
  graph.settings->set(std::string(AiRelaySettings::baseUrlKey), relay.base());
  graph.secrets->write(std::string(AiRelaySettings::bearerTokenKey), "relay-journey-token");
  press(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(waitUntil([&] { return !relay.seen().empty(); }));
  EXPECT_NE(restingItem("exportForm"), nullptr);
  const std::string version = AppVersionInfo::current().appVersion;
  EXPECT_NE(version, "0");
  EXPECT_FALSE(version.empty());
  EXPECT_EQ(relay.seen().front().headers.find("X-Larkspan-Client-Version")->second, version);
}

const QString kTideHtml = QStringLiteral(
    "<p>海边的人都知道，潮水一天涨两次、落两次，每天比前一天晚大约五十分钟。渔民按潮水出海，"
    "赶海的人按潮水下滩，谁也不会在涨潮时走到礁石外面去。</p>");

// The app quits while an answer is written: nothing of it is kept, and after the next start the
// drawer offers the question again, which the retry asks without recording it twice.
TEST_F(Journey, AskAiJourneyAQuestionLeftUnansweredByQuittingCanBeAskedAgain) {
  LoopbackAiServer provider;
  auto asked = std::make_shared<std::atomic<int>>(0);
  useOwnAiProvider(provider, [asked, &provider](const httplib::Request& request, httplib::Response& response) {
    const bool question = request.body.find("\"stream\":true") != std::string::npos;
    const int number = question ? ++*asked : 0;
    std::vector<std::string> pieces{claude_sse::kStart, claude_sse::delta(number == 1 ? "潮水涨落，" : "因为月亮的引力。")};
    // The first answer stays open after its first words, as a long answer still being written,
    // until the app has quit.
    if (number != 1) pieces.push_back(claude_sse::kStop);
    LoopbackAiServer::streamPieces(response, pieces, [number, &provider] {
      if (number == 1) provider.waitForRelease();
    });
  });
  const Article article = runTask(services().importPastedHtml(QStringLiteral("潮汐"), kTideHtml, QString()));
  ASSERT_TRUE(openArticle(article));
  ASSERT_TRUE(click("readerAskAiButton"));
  ASSERT_TRUE(type("questionField", QStringLiteral("潮水为什么会涨落？")));
  ASSERT_TRUE(click("sendButton"));
  ASSERT_TRUE(waitUntil([this] { return shownItem("streamingText") != nullptr; }));

  app_.reset();  // quit mid-answer
  provider.release();
  launch();
  root().library()->setLowRecommendationExpanded(true);
  ASSERT_TRUE(openArticle(article));
  ASSERT_TRUE(click("readerAskAiButton"));
  QQuickItem* unanswered = restingItem("unansweredBlock");
  ASSERT_NE(unanswered, nullptr);
  EXPECT_EQ(shownItem("answerMarkdown"), nullptr);
  QQuickItem* retry = shownItemIn(unanswered, "statusAction");
  ASSERT_NE(retry, nullptr);
  EXPECT_EQ(retry->property("text").toString(), "重试");
  clickAt(retry);
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* answer = shownItem("answerMarkdown");
    return answer && answer->property("text").toString() == QStringLiteral("因为月亮的引力。");
  }));
  EXPECT_EQ(shownItem("unansweredBlock"), nullptr);
  const auto conversation = services().graph().ai->get(article.id);
  ASSERT_TRUE(conversation.has_value());
  ASSERT_EQ(conversation->messages.size(), 2u) << "the question was recorded twice";
  EXPECT_EQ(conversation->messages[0].content, "潮水为什么会涨落？");
  EXPECT_EQ(conversation->messages[1].content, "因为月亮的引力。");
}

// The window at rest draws nothing by itself: the drawer's thinking dots pulse only while the
// drawer shows them in a window on screen, though the drawer is loaded from the start.
TEST_F(Journey, AskAiJourneyTheThinkingDotsMoveOnlyWhileTheyShow) {
  LoopbackAiServer provider;
  useOwnAiProvider(provider, [&provider](const httplib::Request& request, httplib::Response& response) {
    const bool question = request.body.find("\"stream\":true") != std::string::npos;
    // The question's answer has not begun until the test lets it.
    if (question) provider.waitForRelease();
    LoopbackAiServer::streamPieces(response, {claude_sse::kStart, claude_sse::delta("潮水涨落。"), claude_sse::kStop});
  });
  const Article article = runTask(services().importPastedHtml(QStringLiteral("潮汐"), kTideHtml, QString()));
  ASSERT_TRUE(openArticle(article));
  // What moves as the article opens comes to its end.
  EXPECT_TRUE(waitUntil([this] { return runningMotion().isEmpty(); })) << motion();

  ASSERT_TRUE(click("readerAskAiButton"));
  ASSERT_TRUE(type("questionField", QStringLiteral("潮水为什么会涨落？")));
  ASSERT_TRUE(click("sendButton"));
  ASSERT_TRUE(waitUntil([this] { return shownItem("thinkingText") != nullptr; }));
  EXPECT_FALSE(runningMotion().isEmpty()) << "the dots pulse while the answer is awaited";

  window().showMinimized();
  EXPECT_TRUE(waitUntil([this] { return runningMotion().isEmpty(); })) << motion();
  window().showNormal();
  EXPECT_TRUE(waitUntil([this] { return !runningMotion().isEmpty(); }));

  // Closed while it still waits: the hidden drawer's dots stop.
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([this] { return shownItem("thinkingText") == nullptr; }));
  EXPECT_TRUE(waitUntil([this] { return runningMotion().isEmpty(); })) << motion();
  provider.release();
}

// A provider that never ends its answer: the drawer shows the answer cut at its bound, saying so,
// with the offer to go on.
TEST_F(Journey, AskAiJourneyAnEndlessAnswerIsCutAndSaysSo) {
  LoopbackAiServer provider;
  useOwnAiProvider(provider, [](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("text/event-stream", [](std::size_t, httplib::DataSink& sink) {
      const std::string piece = claude_sse::delta("潮水涨了又落，落了又涨，");
      if (!sink.write(claude_sse::kStart.data(), claude_sse::kStart.size())) return false;
      for (std::size_t written = 0; written < 200 * AiStreamingController::answerByteLimit; written += piece.size())
        if (!sink.write(piece.data(), piece.size())) return false;
      sink.done();
      return true;
    });
  });
  const Article article = runTask(services().importPastedHtml(QStringLiteral("潮汐"), kTideHtml, QString()));
  ASSERT_TRUE(openArticle(article));
  ASSERT_TRUE(click("readerAskAiButton"));
  ASSERT_TRUE(type("questionField", QStringLiteral("潮水会停吗？")));
  ASSERT_TRUE(click("sendButton"));
  ASSERT_TRUE(waitUntil([this] {
    QQuickItem* answer = shownItem("answerMarkdown");
    return answer && answer->property("text").toString().endsWith(QString::fromUtf8(AiStreamingController::answerCutNote));
  }));
  // Below an answer that long: shown, though the reader scrolls to reach it.
  ASSERT_TRUE(waitUntil([this] { return shownItem("truncatedBanner") != nullptr; }));
  QQuickItem* banner = shownItem("truncatedBanner");
  EXPECT_EQ(shownItemIn(banner, "statusAction")->property("text").toString(), "继续");
  EXPECT_LE(shownItem("answerMarkdown")->property("text").toString().toUtf8().size(),
            qsizetype(AiStreamingController::answerByteLimit + AiStreamingController::answerCutNote.size() + 2));
}

}  // namespace
}  // namespace ls::test
