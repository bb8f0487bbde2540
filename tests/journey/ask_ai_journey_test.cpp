// Asking the AI about an article: the user's own provider streams the answer into the drawer, and
// the relay hears which version of the app is asking.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/library/library_sidebar_model.h"
#include "app/services/ai_settings.h"
#include "app/ui/app_version_info.h"
#include "core/ai/secret_store.h"
#include "core/storage/settings_store.h"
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
  const auto requests = provider.seen();
  EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const LoopbackAiServer::Seen& request) {
    return request.body.find("潮水为什么会涨落") != std::string::npos;
  }));

  // The relay, where the app keeps its address and token, asked for an export suggestion.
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
  runTask(services().suggestExportPackage(article.id, true));
  ASSERT_FALSE(relay.seen().empty());
  const std::string version = AppVersionInfo::current().appVersion;
  EXPECT_NE(version, "0");
  EXPECT_FALSE(version.empty());
  EXPECT_EQ(relay.seen().front().headers.find("X-Larkspan-Client-Version")->second, version);
}

}  // namespace
}  // namespace ls::test
