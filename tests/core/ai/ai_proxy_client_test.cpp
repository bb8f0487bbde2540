/*
 * Drives AiProxyClient against an HTTP server on the loopback interface, so requests, statuses and
 * event streams cross a real socket through the curl client. A test registers its routes, starts
 * the server, then asks or fetches the quota and checks the events handed to the callback, the
 * error thrown, or what the server recorded. The clients of one test share an HTTP session and an
 * upgrade gate, so a gate closed by one client is seen by the next. Tests that need several
 * answers give each its own path prefix. The last two suites check address normalizing and version
 * comparison without a server.
 */
#include "core/ai/ai_proxy_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stop_token>

#include "core/fs/files.h"
#include "core/json/json.h"
#include "core/net/curl_http_client.h"
#include "tests/core/ai/claude_sse.h"
#include "tests/core/ai/loopback_ai_server.h"
#include "tests/core/ai/overlong_error_text.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

using namespace std::chrono_literals;

using test::claude_sse::sse;

// Serves as event data, as a nested object in the 402 body and as the whole quota answer. The
// expected values list it as {3, 100, 97, "2026-07"}: used, limit, remaining, month.
const std::string kQuota = R"({"used":3,"limit":100,"remaining":97,"monthKey":"2026-07"})";

class AiProxyClientTest : public ::testing::Test {
 protected:
  // Route handlers capture the fixture and run on the server's threads, so the server is stopped
  // while the members they use still exist.
  void TearDown() override { server_.stop(); }

  // The pieces are copied into the handler because it runs long after this function has returned.
  // With holdAfter the response stays open after the last piece until the server is released,
  // which gives the stall and cancel tests a stream that is silent but not ended.
  void askAnswers(std::vector<std::string> pieces, bool holdAfter = false, const std::string& prefix = "/relay") {
    server_.server().Post(prefix + "/v1/ask", [this, pieces, holdAfter](const httplib::Request& req, httplib::Response& res) {
      // Recorded before anything is streamed, so once the client has seen an event its request can
      // be read from seen().
      server_.record(req);
      test::LoopbackAiServer::streamPieces(
          res, pieces, holdAfter ? std::function<void()>([this] { server_.waitForRelease(); }) : std::function<void()>());
    });
  }

  // Unlike askAnswers, this route does not record its request, so a test using it cannot look the
  // request up in seen().
  void askFailsWith(int status, std::string body, const std::string& prefix = "/relay") {
    server_.server().Post(prefix + "/v1/ask", [status, body](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, "application/json");
    });
  }

  // The base address ends in a slash while the routes are registered as prefix + "/v1/ask", so
  // requests reach them only if the client joins the two without doubling it. The prefix must be
  // the one the route was registered with.
  AiProxyClient client(std::string token = "relay-token", std::chrono::milliseconds timeout = 20s,
                       const std::string& prefix = "/relay") {
    return AiProxyClient(AiProxyConfig{server_.base() + prefix + "/"}, session_, std::move(token), std::string("2.1.0"),
                         gate_, AiProxyClient::Options{timeout});
  }

  // The events are returned only when the call ends normally. If it throws, the list is lost with
  // the stack frame, so a test that needs to act during a stream that fails passes its own
  // callback.
  std::vector<AskStreamEvent> ask(const AiProxyClient& c, std::stop_token stop = {}) {
    std::vector<AskStreamEvent> events;
    AskRequest request;
    request.question = "问";
    c.ask(request, [&](const AskStreamEvent& e) { events.push_back(e); }, stop);
    return events;
  }

  // Catches AiProxyError alone: an HttpError or another exception leaves this helper and fails the
  // test.
  AiProxyError askError(const AiProxyClient& c) {
    try {
      ask(c);
    } catch (const AiProxyError& error) {
      return error;
    }
    // ADD_FAILURE does not leave the function, so a value must still be returned. It may match
    // what the caller expects, but the test has already failed by then.
    ADD_FAILURE() << "no relay error";
    return AiProxyError::decodingFailed();
  }

  test::LoopbackAiServer server_;
  std::shared_ptr<HttpClient> session_ = std::make_shared<CurlHttpClient>();
  // Googletest builds a new fixture for each test, so a requirement recorded in one test cannot
  // close the gate for the next.
  ClientUpgradeGate gate_;
};

TEST_F(AiProxyClientTest, StreamsEveryKindOfEventAndSendsTheRequestAsJson) {
  // The second piece is written by hand without an event line, so its kind can come only from the
  // type field in its data. The unknown kind must be passed over without an error: seven pieces go
  // in, six events come out.
  askAnswers({sse("delta", R"({"text":"你"})"), "data: {\"type\":\"delta\",\"text\":\"好\"}\n\n",
              sse("usage", R"({"inputTokens":7,"outputTokens":2})"), sse("quota", kQuota), sse("truncated"),
              sse("something_new", "{}"), sse("done")});
  server_.start();
  const auto events = ask(client());
  const std::vector<AskStreamEvent> expected = {
      AskStreamEvent::delta("你"), AskStreamEvent::delta("好"), AskStreamEvent::usage(7, 2),
      AskStreamEvent::quotaStatus({3, 100, 97, "2026-07"}), AskStreamEvent::truncated(), AskStreamEvent::done()};
  EXPECT_EQ(events, expected);

  const auto seen = server_.seen().at(0);
  EXPECT_EQ(seen.headers.find("Authorization")->second, "Bearer relay-token");
  EXPECT_EQ(seen.headers.find("X-Larkspan-Client-Version")->second, "2.1.0");
  EXPECT_EQ(seen.headers.find("Accept")->second, "text/event-stream");
  const Json body = Json::parse(seen.body);
  EXPECT_EQ(body["promptVersion"], "larkspan.ask.2026-07-18.v1");
  EXPECT_EQ(body["question"], "问");
  // Parts of the request that were not set are still sent, as an empty object and an empty array.
  EXPECT_EQ(body["articleContext"], Json::object());
  EXPECT_EQ(body["priorMessages"], Json::array());
}

// A failing HTTP status makes ask throw, but an error inside a stream that has begun arrives as a
// last event and ask returns normally, with no done needed.
TEST_F(AiProxyClientTest, AnErrorEventEndsTheStreamWithoutThrowing) {
  askAnswers({sse("delta", R"({"text":"a"})"), sse("error", R"({"code":"upstream_credit","message":"上游欠费"})"),
              sse("delta", R"({"text":"never"})")});
  server_.start();
  const auto events = ask(client());
  // Three pieces were sent, and the one after the error must not be delivered. The size is
  // asserted because events[1] is read next.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1], AskStreamEvent::failure(AiProxyError::upstreamCredit("上游欠费")));
}

TEST_F(AiProxyClientTest, ABodyThatEndsBeforeDoneIsAConnectionDrop) {
  // The single event is well formed and the status is a success, so the missing done is the only
  // thing that can make this fail.
  askAnswers({sse("delta", R"({"text":"a"})")});
  server_.start();
  const AiProxyError error = askError(client());
  EXPECT_EQ(error.kind(), AiProxyError::Kind::connectionDropped);
  EXPECT_EQ(error.message(), "连接中断，回答可能不完整");
}

TEST_F(AiProxyClientTest, UnreadableEventsAreDecodingFailures) {
  // The four rows are JSON that does not parse, a delta without its text, a quota with fields
  // missing, and a count sent as a string, which is not converted to a number.
  const std::vector<std::string> bad = {sse("delta", "{oops"), sse("delta", R"({"t":"x"})"), sse("quota", R"({"used":1})"),
                                        sse("usage", R"({"inputTokens":"1","outputTokens":2})")};
  // A done follows each bad event, so the failure cannot be blamed on a stream that ended early.
  for (std::size_t i = 0; i < bad.size(); ++i) askAnswers({bad[i], sse("done")}, false, "/row" + std::to_string(i));
  server_.start();
  for (std::size_t i = 0; i < bad.size(); ++i) {
    EXPECT_EQ(askError(client("t", 20s, "/row" + std::to_string(i))).kind(), AiProxyError::Kind::decodingFailed) << bad[i];
  }
}

TEST_F(AiProxyClientTest, StatusesBecomeTheirErrors) {
  struct Row {
    int status;
    std::string body;
    AiProxyError expected;
  };
  // The message may stand at the top level or inside an error object; a plain text body is used as
  // it is, and an empty one gives "HTTP 503". The code in the body can outrank the status: a 429
  // is a spent quota only with quota_exceeded, and a 502 with upstream_credit is not a general
  // proxy error. A quota is attached only if the body carries one.
  const std::vector<Row> rows = {
      {401, R"({"message":"token 无效"})", AiProxyError::unauthorized("token 无效")},
      {403, R"({"error":{"message":"已停用"}})", AiProxyError::forbidden("已停用")},
      {402, R"({"message":"用完了","quota":)" + kQuota + "}",
       AiProxyError::quotaExceeded("用完了", AiQuotaStatus{3, 100, 97, "2026-07"})},
      {429, R"({"code":"quota_exceeded","message":"本月用完"})", AiProxyError::quotaExceeded("本月用完", std::nullopt)},
      {429, R"({"message":"slow"})", AiProxyError::proxyError(429, "slow")},
      {408, "gateway gave up", AiProxyError::proxyError(408, "gateway gave up")},
      {502, R"({"code":"upstream_credit","message":"credit"})", AiProxyError::upstreamCredit("credit")},
      {503, "", AiProxyError::proxyError(503, "HTTP 503")},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) askFailsWith(rows[i].status, rows[i].body, "/row" + std::to_string(i));
  server_.start();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(askError(client("t", 20s, "/row" + std::to_string(i))), rows[i].expected)
        << rows[i].status << " " << rows[i].body;
  }
  // No row is an upgrade answer, so none of these failures may close the gate.
  EXPECT_FALSE(gate_.activeRequirement());
}

TEST_F(AiProxyClientTest, ErrorMessagesAreCutTo2000Characters) {
  const std::string overlong = test::overlongErrorText();
  // The text is pasted into the JSON without escaping, so it must not contain a quote. The same
  // cut is checked on both paths: here the error is thrown, while below it comes as a stream
  // event.
  askFailsWith(400, R"({"message":")" + overlong + R"("})", "/status");
  askAnswers({sse("error", R"({"code":"forbidden","message":")" + overlong + R"("})")}, false, "/event");
  server_.start();
  EXPECT_EQ(askError(client("t", 20s, "/status")), AiProxyError::proxyError(400, test::cutErrorText()));
  EXPECT_EQ(ask(client("t", 20s, "/event")),
            (std::vector<AskStreamEvent>{AskStreamEvent::failure(AiProxyError::forbidden(test::cutErrorText()))}));
}

TEST_F(AiProxyClientTest, AnUpgradeAnswerClosesTheGateUntilANewEnoughClientIsMade) {
  askFailsWith(426, R"({"code":"upgrade_required","minVersion":"2.3","downloadURL":"https://example.com/get"})");
  server_.start();
  const AiProxyError error = askError(client());
  EXPECT_EQ(error, AiProxyError::upgradeRequired("2.3", "https://example.com/get"));
  EXPECT_EQ(AskStreamTerminalState::classify(error),
            AskStreamTerminalState::proxyError(426, "需要升级到 2.3 或更高版本后才能继续使用 AI"));
  // Asserted, not just expected, because the next line dereferences the optional.
  ASSERT_TRUE(gate_.activeRequirement());
  EXPECT_EQ(*gate_.activeRequirement(), (ClientUpgradeGate::Requirement{"2.3", "https://example.com/get"}));

  // Building a client is enough to update the gate; no request is sent. 2.2.9 is below the
  // required 2.3 because 2 < 3 in the second place, so the gate stays closed. 2.10 opens it
  // because 10 > 3 as numbers, although as text "2.10" would sort before "2.3".
  AiProxyClient(AiProxyConfig{server_.base()}, session_, "t", std::string("2.2.9"), gate_);
  EXPECT_TRUE(gate_.activeRequirement());
  AiProxyClient(AiProxyConfig{server_.base()}, session_, "t", std::string("2.10"), gate_);
  EXPECT_FALSE(gate_.activeRequirement());
}

TEST_F(AiProxyClientTest, ARedirectIsNotFollowedWithTheToken) {
  server_.server().Post("/relay/v1/ask", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/elsewhere");
  });
  server_.server().Post("/elsewhere", [this](const httplib::Request& req, httplib::Response&) { server_.record(req); });
  server_.start();
  // The 302 itself comes back as the error, with a text made from the status because the body is
  // empty. Had the client gone on to the second address, it would have reported that answer
  // instead.
  EXPECT_EQ(askError(client()), AiProxyError::proxyError(302, "HTTP 302"));
  EXPECT_TRUE(server_.seen().empty());
}

TEST_F(AiProxyClientTest, MissingTokenAndUnsafeAddressesAreConfigurationErrors) {
  server_.start();
  // A token of blanks counts as missing. The clients here are built outside the helper's try
  // block, so a bad setting must be reported by ask and not by the constructor.
  EXPECT_EQ(askError(client(" ")).kind(), AiProxyError::Kind::notConfigured);
  const AiProxyClient plain(AiProxyConfig{"http://relay.example.com"}, session_, "t", std::nullopt, gate_);
  EXPECT_EQ(askError(plain).kind(), AiProxyError::Kind::notConfigured);
  const AiProxyClient notAUrl(AiProxyConfig{"relay"}, session_, "t", std::nullopt, gate_);
  EXPECT_EQ(askError(notAUrl).kind(), AiProxyError::Kind::notConfigured);
}

TEST_F(AiProxyClientTest, AStallIsAStreamingFailureThatReadsAsATimeout) {
  askAnswers({sse("delta", R"({"text":"a"})")}, /*holdAfter=*/true);
  server_.start();
  // The short limit replaces the helper's 20 s so that the held stream runs into it quickly. The
  // kind alone does not mean a timeout, since a streamingFailed error with the text "reset" is
  // classified otherwise; the error's text has to tell.
  const AiProxyError error = askError(client("t", 300ms));
  EXPECT_EQ(error.kind(), AiProxyError::Kind::streamingFailed);
  EXPECT_EQ(AskStreamTerminalState::classify(error).kind, AskStreamTerminalState::Kind::timeout);
}

TEST_F(AiProxyClientTest, CancellingEndsTheStreamAsCancelled) {
  askAnswers({sse("delta", R"({"text":"a"})")}, /*holdAfter=*/true);
  server_.start();
  std::stop_source source;
  AskRequest request;
  try {
    // The stop is requested from inside the callback on the first event, while the server holds
    // the stream open. Cancelling surfaces as an HttpError, which askError does not catch, hence
    // the try block here.
    client().ask(request, [&](const AskStreamEvent&) { source.request_stop(); }, source.get_token());
    ADD_FAILURE();
  } catch (const HttpError& error) {
    EXPECT_EQ(AskStreamTerminalState::classify(error).kind, AskStreamTerminalState::Kind::cancelled);
  }
}

TEST_F(AiProxyClientTest, FetchQuotaPostsAndDecodes) {
  server_.server().Post("/relay/v1/quota", [this](const httplib::Request& req, httplib::Response& res) {
    server_.record(req);
    res.set_content(kQuota, "application/json");
  });
  server_.start();
  EXPECT_EQ(client().fetchQuota(), (AiQuotaStatus{3, 100, 97, "2026-07"}));
  EXPECT_EQ(server_.seen().at(0).headers.find("Authorization")->second, "Bearer relay-token");
}

TEST_F(AiProxyClientTest, FetchQuotaFailures) {
  server_.server().Post("/relay/v1/quota", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"used":1})", "application/json");
  });
  server_.start();
  EXPECT_EQ([&] {
    try {
      client().fetchQuota();
    } catch (const AiProxyError& error) {
      return error.kind();
    }
    // Reached only if nothing was thrown; this kind differs from the expected one, so the check
    // then fails.
    return AiProxyError::Kind::proxyError;
  }(), AiProxyError::Kind::decodingFailed);
  // The token is already stopped before the call, so the cancellation must win over the
  // undecodable answer the route would give.
  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_THROW(client().fetchQuota(stopped.get_token()), HttpError);
}

// The address the app chose by itself is on this machine, where any user may listen: the token and
// the article go only to a relay this user runs. The socket tables stand in for the system's,
// naming the server's port as another user's, or no listener at all.
TEST_F(AiProxyClientTest, TheDefaultAddressIsUsedOnlyWhenThisUserListensThere) {
  askAnswers({sse("delta", R"({"text":"好"})"), sse("done")});
  server_.start();
  const std::string port = std::to_string(server_.port());
  // As the kernel prints an address: the 32-bit word as this machine holds it, then the port.
  const unsigned char loopback[4] = {127, 0, 0, 1};
  std::uint32_t word = 0;
  std::memcpy(&word, loopback, sizeof word);
  char local[16];
  std::snprintf(local, sizeof local, "%08X:%04X", static_cast<unsigned>(word), static_cast<unsigned>(server_.port()));
  // Without an owner the table has only its header, which means nobody listens. The folder is
  // returned by shared pointer and must be kept by the caller for as long as a client reads from
  // it.
  const auto tables = [&](std::optional<unsigned> owner) {
    auto folder = std::make_shared<test::TempDir>();
    std::string tcp = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    if (owner) {
      tcp += "   0: " + std::string(local) + " 00000000:0000 0A 00000000:00000000 00:00000000 00000000  " +
             std::to_string(*owner) + "        0 1 1 0 100 0 0 10 0\n";
    }
    fs::writeFileAtomically(*folder / "tcp", tcp);
    return folder;
  };
  const auto relay = [&](bool typed, const std::filesystem::path& socketTables) {
    AiProxyClient::Options options;
    options.socketTables = socketTables;
    return AiProxyClient(AiProxyConfig{"http://127.0.0.1:" + port + "/relay", typed}, session_, "relay-token",
                         std::string("2.1.0"), gate_, options);
  };
  // Any id other than this user's will do; no account with it has to exist.
  const auto foreign = tables(::getuid() + 1);
  const auto nobody = tables(std::nullopt);
  const auto mine = tables(::getuid());

  const AiProxyError refused = askError(relay(false, foreign->path()));
  EXPECT_EQ(refused.kind(), AiProxyError::Kind::notConfigured);
  EXPECT_EQ(std::string(refused.what()), "本机 127.0.0.1:" + port +
                                             " 上的中转服务不是当前用户运行的，为保护中转 Token 和文章内容，已拒绝发送。"
                                             "请在设置中填写你自己的中转地址。");
  EXPECT_THAT(std::string(askError(relay(false, nobody->path())).what()), ::testing::HasSubstr("没有运行中转服务"));
  // Both refusals happen before anything is sent: the route records each request it gets, and it
  // has none.
  EXPECT_TRUE(server_.seen().empty());

  // This user's relay, by the stand-in tables and by the system's own; an address the user typed
  // is the user's choice.
  for (const auto& client : {relay(false, mine->path()), relay(false, "/proc/net"), relay(true, foreign->path())}) {
    // The last client reads the same foreign table that was refused above, so only the typed flag
    // lets it through.
    EXPECT_EQ(ask(client).back(), AskStreamEvent::done());
  }
  EXPECT_EQ(server_.seen().size(), 3u);
}

TEST(AiProxyConfigTest, NormalizedBaseUrl) {
  EXPECT_EQ(AiProxyConfig::normalizedBaseUrl(" https://relay.example.com/ ", true), "https://relay.example.com");
  // The scheme is put in lower case, the port is kept, and the query and fragment go. The ending
  // /v1/ask is removed too, leaving /api, because the client adds that path itself.
  EXPECT_EQ(AiProxyConfig::normalizedBaseUrl("HTTPS://relay.example.com:8443/api/v1/ask?x=1#f", true),
            "https://relay.example.com:8443/api");
  EXPECT_EQ(AiProxyConfig::normalizedBaseUrl("https://relay.example.com/v1", true), "https://relay.example.com");
  EXPECT_EQ(AiProxyConfig::normalizedBaseUrl(AiProxyConfig::defaultBaseUrl, false), "http://127.0.0.1:8787");
  // These are refused even with the looser false: no scheme or host, another scheme, a name and
  // password in the address, or a space in the host.
  for (const char* bad : {"", "  ", "relay.example.com", "ftp://relay.example.com", "https://",
                          "https://user:pw@relay.example.com", "https://a b.com"}) {
    EXPECT_THROW(AiProxyConfig::normalizedBaseUrl(bad, false), AiProxyError) << bad;
  }
  // With true, plain http is refused even for the default loopback address, which false accepted
  // above.
  EXPECT_THROW(AiProxyConfig::normalizedBaseUrl("http://relay.example.com", true), AiProxyError);
  EXPECT_THROW(AiProxyConfig::normalizedBaseUrl(AiProxyConfig::defaultBaseUrl, true), AiProxyError);
}

TEST(ClientUpgradeGateTest, VersionsCompareNumberByNumber) {
  // 10 is greater than 9 as a number, a missing part counts as 0, and a suffix such as -beta is
  // ignored, so 2.0-beta equals 2.
  EXPECT_EQ(ClientUpgradeGate::compareVersions("1.10", "1.9"), 1);
  EXPECT_EQ(ClientUpgradeGate::compareVersions("1.2", "1.2.0"), 0);
  EXPECT_EQ(ClientUpgradeGate::compareVersions("2.0-beta", "2"), 0);
  EXPECT_EQ(ClientUpgradeGate::compareVersions("0.9", "1"), -1);
  EXPECT_TRUE(ClientUpgradeGate::satisfies("3", "2.99.99"));
  // An empty version does not meet even a low minimum.
  EXPECT_FALSE(ClientUpgradeGate::satisfies("", "0.1"));
}

}  // namespace
}  // namespace ls
