/*
 * Drives ClaudeClient over real HTTP against a loopback server and checks both what is sent and
 * how answers and failures are turned into results. A test adds its routes, starts the server,
 * then calls the client, which blocks until the answer or an exception is there. Requests recorded
 * by the routes are inspected afterwards through server_.seen() and hits(). Log messages are
 * collected through a replaced log sink, so that the fallback notice can be checked too.
 */
#include "core/ai/claude_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/json/json.h"
#include "core/log/log.h"
#include "core/net/curl_http_client.h"
#include "tests/core/ai/claude_sse.h"
#include "tests/core/ai/loopback_ai_server.h"
#include "tests/core/ai/overlong_error_text.h"

namespace ls {
namespace {

using namespace std::chrono_literals;

using namespace test::claude_sse;

std::string answer(const std::string& text) {
  // The shape of a successful reply: a content array holding one text block. Json::array keeps the
  // outer list an array, while the inner list of name and value pairs becomes an object.
  return dumpCompact(Json{{"content", Json::array({{{"type", "text"}, {"text", text}}})}});
}

class ClaudeClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The previous sink is kept for TearDown. The replacement captures this, so it must not
    // outlive the fixture.
    previousSink_ = setLogSink([this](const LogRecord& record) {
      std::lock_guard lock(logMutex_);
      logLines_.push_back(record.message);
    });
  }
  void TearDown() override {
    // The server stops before the sink goes back, so no handler is still running while the fixture
    // is taken apart.
    server_.stop();
    setLogSink(previousSink_);
  }

  // "<prefix>/v1/messages" answers with `handler`.
  void route(const std::string& prefix, httplib::Server::Handler handler) {
    server_.server().Post(prefix + "/v1/messages", [this, handler](const httplib::Request& req, httplib::Response& res) {
      // Recorded before the handler runs, so a request answered with an error status is still
      // counted by hits().
      server_.record(req);
      handler(req, res);
    });
  }

  ClaudeConfig primaryOnly(const std::string& prefix = "/p") {
    ClaudeConfig config;
    config.apiKey = "primary-key";
    config.model = "model-a";
    config.baseUrl = server_.base() + prefix;
    return config;
  }

  ClaudeConfig withSecondary() {
    ClaudeConfig config = primaryOnly();
    config.secondaryApiKey = "secondary-key";
    config.secondaryModel = "model-b";
    // The trailing slash is deliberate: requests are expected at /s/v1/messages, without a doubled
    // slash.
    config.secondaryBaseUrl = server_.base() + "/s/";
    return config;
  }

  ClaudeClient client(const ClaudeConfig& config, std::chrono::milliseconds timeout = 20s) {
    // Each call builds a new client, while session_ is shared by all clients of one test.
    return ClaudeClient(config, session_, ClaudeClient::Options{timeout});
  }

  std::vector<std::string> logLines() {
    std::lock_guard lock(logMutex_);
    return logLines_;
  }

  int hits(const std::string& path) {
    int count = 0;
    // Compares the whole path, so callers pass "/p/v1/messages" and not just the prefix.
    for (const auto& seen : server_.seen()) count += seen.path == path ? 1 : 0;
    return count;
  }

  test::LoopbackAiServer server_;
  std::shared_ptr<HttpClient> session_ = std::make_shared<CurlHttpClient>();
  LogSink previousSink_;
  std::mutex logMutex_;
  std::vector<std::string> logLines_;
};

ArticleAskContext sampleContext() {
  ArticleAskContext context;
  context.title = "标题";
  context.articleText = "第一句。第二句很重要！";
  return context;
}

TEST(ClaudeClientRules, MessagesUrl) {
  // The base address is trimmed, loses a trailing slash and gains only the part of /v1/messages it
  // lacks. A base ending in /v1 therefore gets /messages, and one that is already complete stays
  // as it is.
  EXPECT_EQ(ClaudeClient::messagesUrl(" https://h.example "), "https://h.example/v1/messages");
  EXPECT_EQ(ClaudeClient::messagesUrl("https://h.example/"), "https://h.example/v1/messages");
  EXPECT_EQ(ClaudeClient::messagesUrl("https://h.example/v1"), "https://h.example/v1/messages");
  EXPECT_EQ(ClaudeClient::messagesUrl("https://h.example/v1/"), "https://h.example/v1/messages");
  EXPECT_EQ(ClaudeClient::messagesUrl("https://h.example/v1/messages"), "https://h.example/v1/messages");
  EXPECT_EQ(ClaudeClient::messagesUrl("https://open.bigmodel.cn/api/anthropic"),
            "https://open.bigmodel.cn/api/anthropic/v1/messages");
}

TEST_F(ClaudeClientTest, AskQuestionSendsOneMessagesRequest) {
  route("/p", [](const httplib::Request&, httplib::Response& res) { res.set_content(answer("回答"), "application/json"); });
  server_.start();
  EXPECT_EQ(client(primaryOnly()).askQuestion(sampleContext(), "问题？"), "回答");

  const auto seen = server_.seen();
  // ASSERT rather than EXPECT, since the lines below index seen[0].
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/p/v1/messages");
  const auto header = [&](const char* name) {
    const auto found = seen[0].headers.find(name);
    // An absent header becomes a visible marker, because dereferencing end() would be undefined.
    return found == seen[0].headers.end() ? std::string("(none)") : found->second;
  };
  EXPECT_EQ(header("x-api-key"), "primary-key");
  EXPECT_EQ(header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(header("Authorization"), "(none)");
  EXPECT_EQ(header("Content-Type"), "application/json");
  const Json body = Json::parse(seen[0].body);
  EXPECT_EQ(body["model"], "model-a");
  EXPECT_EQ(body["max_tokens"], 1024);
  // The system prompt must ask for the follow-up section under this exact heading.
  EXPECT_NE(body["system"].get<std::string>().find("## 追问建议"), std::string::npos);
  ASSERT_EQ(body["messages"].size(), 1u);
  EXPECT_EQ(body["messages"][0]["role"], "user");
  EXPECT_NE(body["messages"][0]["content"].get<std::string>().find("问题？"), std::string::npos);
  // A plain question waits for the whole answer, so the stream field is left out altogether.
  EXPECT_FALSE(body.contains("stream"));
}

TEST_F(ClaudeClientTest, ATokenIsSentAsBearerInsteadOfTheKey) {
  route("/p", [](const httplib::Request&, httplib::Response& res) { res.set_content(answer("ok"), "application/json"); });
  server_.start();
  ClaudeConfig config = primaryOnly();
  // The key from primaryOnly() is still set, so this shows that the token wins over it. The
  // surrounding blanks and the newline must go, as a line break cannot stand inside a header
  // value.
  config.authToken = "  token \n";
  client(config).askQuestion("标题", "摘录", "", "问");
  const auto seen = server_.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].headers.find("Authorization")->second, "Bearer token");
  EXPECT_EQ(seen[0].headers.count("x-api-key"), 0u);
}

TEST_F(ClaudeClientTest, FailedStatusesCarryTheStatusAndTheServersMessage) {
  // The path is a regular expression: /status429/v1/messages captures 429, which the handler then
  // uses as its own status. One route thus serves the whole loop below.
  server_.server().Post(R"(/status(\d+)/v1/messages)", [](const httplib::Request& req, httplib::Response& res) {
    res.status = std::stoi(req.matches[1]);
    if (res.status == 500) {
      res.set_content("plain failure", "text/plain");
    } else {
      res.set_content(R"({"type":"error","error":{"type":"x","message":"说明"}})", "application/json");
    }
  });
  server_.start();
  for (const int status : {401, 403, 408, 429, 500, 503}) {
    try {
      // No secondary is configured, so a status such as 503 reaches the caller instead of starting
      // a fallback.
      client(primaryOnly("/status" + std::to_string(status))).askQuestion(sampleContext(), "问");
      ADD_FAILURE() << status;
    } catch (const ClaudeError& error) {
      EXPECT_EQ(error.kind(), ClaudeError::Kind::requestFailed);
      EXPECT_EQ(error.status(), status);
      // A JSON body yields its error.message; the plain text sent with 500 is used as it stands.
      EXPECT_EQ(error.message(), status == 500 ? "plain failure" : "说明");
      EXPECT_EQ(std::string(error.what()), "Claude 请求失败（" + std::to_string(status) + "）：" + error.message());
    }
  }
}

TEST_F(ClaudeClientTest, ErrorMessagesAreCutTo2000Characters) {
  const std::string overlong = test::overlongErrorText();
  // The same long text in four places: error.message, error as a string, detail, and a body that
  // is not JSON at all. The cut has to apply wherever the text was found.
  const std::vector<std::string> bodies = {
      R"({"type":"error","error":{"type":"x","message":")" + overlong + R"("}})",
      R"({"error":")" + overlong + R"("})",
      R"({"detail":")" + overlong + R"("})",
      overlong,
  };
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    // The body is copied into the handler, which runs later on a server thread.
    route("/row" + std::to_string(i), [body = bodies[i]](const httplib::Request&, httplib::Response& res) {
      res.status = 400;
      res.set_content(body, "application/json");
    });
  }
  server_.start();
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    try {
      client(primaryOnly("/row" + std::to_string(i))).askQuestion(sampleContext(), "问");
      ADD_FAILURE() << i;
    } catch (const ClaudeError& error) {
      EXPECT_EQ(error.message(), test::cutErrorText()) << i;
    }
  }
}

TEST_F(ClaudeClientTest, FallsBackOnceToTheSecondaryAndLogsWhy) {
  route("/p", [](const httplib::Request&, httplib::Response& res) {
    res.status = 503;
    res.set_content("busy", "text/plain");
  });
  route("/s", [](const httplib::Request&, httplib::Response& res) { res.set_content(answer("备援回答"), "application/json"); });
  server_.start();
  EXPECT_EQ(client(withSecondary()).askQuestion(sampleContext(), "问"), "备援回答");
  // Exactly one hit means the primary is not tried a second time before the secondary takes over.
  EXPECT_EQ(hits("/p/v1/messages"), 1);
  ASSERT_EQ(hits("/s/v1/messages"), 1);
  const auto seen = server_.seen();
  // The secondary's request must carry its own key and model; seen[1] exists because both hit
  // counts were checked above.
  EXPECT_EQ(seen[1].headers.find("x-api-key")->second, "secondary-key");
  EXPECT_EQ(Json::parse(seen[1].body)["model"], "model-b");
  bool logged = false;
  for (const auto& line : logLines()) {
    logged |= line.starts_with("[LS-AI] primary Claude request failed (Claude 请求失败（503）：busy), falling back");
    // The log gives the reason for the fallback but must not contain the key.
    EXPECT_EQ(line.find("primary-key"), std::string::npos);
  }
  EXPECT_TRUE(logged);
}

TEST_F(ClaudeClientTest, AMalformedRequestDoesNotFallBack) {
  route("/p", [](const httplib::Request&, httplib::Response& res) {
    // A 400 blames the request itself, so the error goes to the caller although a working
    // secondary is configured.
    res.status = 400;
    res.set_content(R"({"error":{"message":"bad"}})", "application/json");
  });
  route("/s", [](const httplib::Request&, httplib::Response& res) { res.set_content(answer("x"), "application/json"); });
  server_.start();
  EXPECT_THROW(client(withSecondary()).askQuestion(sampleContext(), "问"), ClaudeError);
  EXPECT_EQ(hits("/s/v1/messages"), 0);
}

TEST_F(ClaudeClientTest, CredentialsComeFromTheSecondaryWhenThePrimaryHasNone) {
  route("/s", [](const httplib::Request&, httplib::Response& res) { res.set_content(answer("s"), "application/json"); });
  server_.start();
  ClaudeConfig config = withSecondary();
  // A blank key counts as none. The primary is passed over and the secondary answers.
  config.apiKey = " ";
  EXPECT_EQ(client(config).askQuestion(sampleContext(), "问"), "s");
  EXPECT_EQ(hits("/p/v1/messages"), 0);

  // Now neither side has a credential, which is reported as notConfigured rather than as a failed
  // request.
  config.secondaryApiKey = "";
  try {
    client(config).askQuestion(sampleContext(), "问");
    ADD_FAILURE();
  } catch (const ClaudeError& error) {
    EXPECT_EQ(error.kind(), ClaudeError::Kind::notConfigured);
    EXPECT_STREQ(error.what(), "Claude API key 未配置");
  }
}

TEST_F(ClaudeClientTest, ARedirectIsNotFollowedWithTheKey) {
  route("/p", [](const httplib::Request&, httplib::Response& res) {
    // 307 keeps the method and body, so a client that followed it would repeat the POST, key
    // included, and show up in the hits on /s.
    res.status = 307;
    res.set_header("Location", "/s/v1/messages");
  });
  route("/s", [](const httplib::Request&, httplib::Response& res) { res.set_content(answer("x"), "application/json"); });
  server_.start();
  try {
    client(primaryOnly()).askQuestion(sampleContext(), "问");
    ADD_FAILURE();
  } catch (const ClaudeError& error) {
    EXPECT_EQ(error.status(), 307);
  }
  EXPECT_EQ(hits("/s/v1/messages"), 0);
}

TEST_F(ClaudeClientTest, PlainHttpToAnotherMachineIsRefusedBeforeSending) {
  ClaudeConfig config;
  config.apiKey = "k";
  config.baseUrl = "http://ai.example.com";
  try {
    client(config).askQuestion(sampleContext(), "问");
    ADD_FAILURE();
  } catch (const ClaudeError& error) {
    // Status 0 means there was no HTTP answer to report: the address was turned down before
    // sending, and the message points to https.
    EXPECT_EQ(error.status(), 0);
    EXPECT_NE(error.message().find("https"), std::string::npos);
  }
}

TEST_F(ClaudeClientTest, RelevanceIsClampedAndMarkedAsTheAis) {
  route("/p", [](const httplib::Request& req, httplib::Response& res) {
    const Json body = Json::parse(req.body);
    const std::string user = body["messages"][0]["content"];
    // The excerpt arrives cut to 1500 characters.
    const bool cut = user.find(std::string(1500, 'x')) != std::string::npos && user.find(std::string(1501, 'x')) == std::string::npos;
    // The JSON sits behind a sentence and inside a code fence, so the client has to find it within
    // the text.
    res.set_content(answer(cut ? "结果如下：\n```json\n{\"score\": 140, \"reason\": \" 与市场相关 \"}\n```"
                               : "{\"score\": 1, \"reason\": \"not cut\"}"),
                    "application/json");
  });
  server_.start();
  const auto score = client(primaryOnly()).scoreRelevance("标题", std::string(2000, 'x'), "example.com");
  // 140 is clamped to 100, and the reason is trimmed before the AI prefix is added.
  EXPECT_EQ(score, (InvestmentRelevanceScore{100, "AI：与市场相关"}));
}

TEST_F(ClaudeClientTest, UnreadableScoresAndTranslationsFail) {
  route("/p", [](const httplib::Request& req, httplib::Response& res) {
    const Json body = Json::parse(req.body);
    // max_tokens tells the two calls apart. A translation (4096) gets a title of the wrong type,
    // and a score request gets text without any JSON.
    res.set_content(answer(body["max_tokens"] == 4096 ? "{\"translated_title\": 1}" : "没有评分"), "application/json");
  });
  server_.start();
  // The HTTP exchange itself succeeded, so the error is a JsonError and not a ClaudeError.
  EXPECT_THROW(client(primaryOnly()).scoreRelevance("t", "e", "d"), JsonError);
  EXPECT_THROW(client(primaryOnly()).translate("t", "c"), JsonError);
}

TEST_F(ClaudeClientTest, TranslateAsksForTheTwoFields) {
  route("/p", [](const httplib::Request& req, httplib::Response& res) {
    const Json body = Json::parse(req.body);
    EXPECT_EQ(body["max_tokens"], 4096);
    res.set_content(answer(R"({"translated_title": "标题", "translated_content": "正文"})"), "application/json");
  });
  server_.start();
  EXPECT_EQ(client(primaryOnly()).translate("Title", "Body"), (TranslationResult{"标题", "正文"}));
}

}  // namespace
}  // namespace ls
