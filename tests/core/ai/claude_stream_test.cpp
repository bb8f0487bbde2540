/*
 * Drives the Claude client's askStream over server-sent events and checks the events it hands on
 * and the errors it throws. One group feeds it a fixed body cut at many places through an
 * in-memory HTTP client, so the parser is tested without a socket. The other group uses a real
 * HTTP client against a loopback server, which a test fills with answers and then starts before
 * asking. That group covers fallback to the secondary endpoint, timeouts, cancelling and dropped
 * streams.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <thread>

#include "core/ai/claude_client.h"
#include "core/json/json.h"
#include "core/net/curl_http_client.h"
#include "tests/core/ai/claude_sse.h"
#include "tests/core/ai/loopback_ai_server.h"
#include "tests/core/ai/overlong_error_text.h"

namespace ls {
namespace {

using namespace std::chrono_literals;
using Kind = AskStreamEvent::Kind;

using namespace test::claude_sse;

class ClaudeStreamTest : public ::testing::Test {
 protected:
  // The handlers use this fixture through a captured pointer, so the server is stopped while the
  // fixture is still whole.
  void TearDown() override { server_.stop(); }

  // Registers the answer for one path prefix; the tests call it before starting the server. With
  // holdAfter the response stays open after the last piece until the server is released, so the
  // client sees neither more bytes nor an end.
  void answerWith(const std::string& prefix, std::vector<std::string> pieces, bool holdAfter = false) {
    server_.server().Post(prefix + "/v1/messages", [this, pieces, holdAfter](const httplib::Request& req,
                                                                              httplib::Response& res) {
      // Recorded before the first byte goes out, so a client that has received an answer can rely
      // on its request being in seen().
      server_.record(req);
      test::LoopbackAiServer::streamPieces(res, pieces, holdAfter ? std::function<void()>([this] {
        server_.waitForRelease();
      }) : std::function<void()>());
    });
  }

  // The primary lives under /p and the secondary under /s of the same server, so a recorded path
  // tells which one was asked.
  ClaudeConfig config(bool secondary = false) {
    ClaudeConfig c;
    c.apiKey = "k";
    c.baseUrl = server_.base() + "/p";
    if (secondary) {
      c.secondaryAuthToken = "t";
      c.secondaryBaseUrl = server_.base() + "/s";
    }
    return c;
  }

  // The events come back only when askStream returns. If it throws they are lost, so a test that
  // needs both the error and the events before it calls the client itself.
  std::vector<AskStreamEvent> run(const ClaudeConfig& c, std::stop_token stop = {},
                                  std::chrono::milliseconds timeout = 20s) {
    std::vector<AskStreamEvent> events;
    ClaudeClient(c, session_, ClaudeClient::Options{timeout})
        .askStream(ArticleAskContext{}, "问", [&](const AskStreamEvent& e) { events.push_back(e); }, stop);
    return events;
  }

  test::LoopbackAiServer server_;
  std::shared_ptr<HttpClient> session_ = std::make_shared<CurlHttpClient>();
};

// Hands a fixed answer over in pieces of one size, without a socket.
class ChunkedAnswer : public HttpClient {
 public:
  // The piece size must not be zero, or the loop in stream() would never advance.
  ChunkedAnswer(std::string body, std::size_t chunk) : body_(std::move(body)), chunk_(chunk) {}
  HttpResponse send(const HttpRequest&, std::stop_token) override { throw std::logic_error("not streamed"); }
  HttpResponse stream(const HttpRequest&, const HttpStreamHandler& handler, std::stop_token) override {
    HttpResponse response;
    response.statusCode = 200;
    if (handler.onResponse) handler.onResponse(response);
    // Each piece is a view into body_, and substr shortens the last one when the size does not
    // divide evenly.
    for (std::size_t i = 0; i < body_.size(); i += chunk_) handler.onChunk(std::string_view(body_).substr(i, chunk_));
    return response;
  }

 private:
  std::string body_;
  std::size_t chunk_;
};

// Only the JSON of a delta, without event or data lines, so that a test can frame it in unusual
// ways. The text must already be escaped for JSON.
std::string deltaData(const std::string& text, int index = 0) {
  return R"({"type":"content_block_delta","index":)" + std::to_string(index) +
         R"(,"delta":{"type":"text_delta","text":")" + text + "\"}}";
}

// Runs the answer cut into every piece size from 1 to 40 and whole; the events must not depend
// on where the cuts fall.
void expectWhateverTheChunking(const std::string& body, const std::vector<AskStreamEvent>& expected) {
  // A body of 300 bytes is run with sizes 1 to 40 and then 300; one of 25 bytes with 1 to 25. The
  // break at the end is needed because from 40 on the next size is the body's own size, which
  // would repeat for ever.
  for (std::size_t chunk = 1; chunk <= body.size(); chunk = chunk < 40 ? chunk + 1 : body.size()) {
    SCOPED_TRACE("pieces of " + std::to_string(chunk));
    ClaudeConfig c;
    c.apiKey = "k";
    c.baseUrl = "https://api.example.invalid";
    std::vector<AskStreamEvent> events;
    ClaudeClient(c, std::make_shared<ChunkedAnswer>(body, chunk))
        .askStream(ArticleAskContext{}, "问", [&](const AskStreamEvent& e) { events.push_back(e); });
    EXPECT_EQ(events, expected);
    if (chunk == body.size()) break;
  }
}

// The error type has to be named by the caller. Events are ignored here, since how many deltas
// come before the failure is not what is being checked.
template <class Error>
void expectFailureWhateverTheChunking(const std::string& body) {
  for (std::size_t chunk = 1; chunk <= body.size(); chunk = chunk < 40 ? chunk + 1 : body.size()) {
    SCOPED_TRACE("pieces of " + std::to_string(chunk));
    ClaudeConfig c;
    c.apiKey = "k";
    c.baseUrl = "https://api.example.invalid";
    EXPECT_THROW(ClaudeClient(c, std::make_shared<ChunkedAnswer>(body, chunk))
                     .askStream(ArticleAskContext{}, "问", [](const AskStreamEvent&) {}),
                 Error);
    if (chunk == body.size()) break;
  }
}

TEST(ClaudeStreamChunkingTest, DeltasInTheServersFormAndOtherwiseReadAlike) {
  const std::string body =
      kStart + delta("你好") + delta(R"(a\"b\n\u4e2d)") + delta("") +
      "event: content_block_delta\r\ndata: " + deltaData("crlf") + "\r\n\r\n" +
      "event: content_block_delta\ndata:" + deltaData("no space") + "\n\n" + ": ping\n\n" + "id: 9\n" +
      delta("after an id") + "data: " + deltaData("unnamed") + "\n\n" +
      "event: content_block_delta\ndata: " + deltaData("分析：市场的 rate 与风险 ok", 12) + "\n\n" + delta("末") + kStop +
      delta("after the end");
  // Ten delta events go in and eight come out: the one with empty text and the one after
  // message_stop give nothing. The input tokens in the start event alone do not produce a usage
  // event either.
  expectWhateverTheChunking(body, {AskStreamEvent::delta("你好"), AskStreamEvent::delta("a\"b\n中"),
                                   AskStreamEvent::delta("crlf"), AskStreamEvent::delta("no space"),
                                   AskStreamEvent::delta("after an id"), AskStreamEvent::delta("unnamed"),
                                   AskStreamEvent::delta("分析：市场的 rate 与风险 ok"), AskStreamEvent::delta("末"),
                                   AskStreamEvent::done()});
}

TEST(ClaudeStreamChunkingTest, ABadDeltaInTheServersFormStillFails) {
  // Invalid UTF-8, a bad escape, a raw control character.
  for (const std::string& text : {std::string("ok\xE4\xBD"), std::string(R"(\x)"), std::string("a\tb")}) {
    SCOPED_TRACE(text);
    expectFailureWhateverTheChunking<JsonError>(kStart + delta("前") + delta(text) + kStop);
  }
  // A good delta with more in its data: after it on the line, or on a second data line.
  for (const std::string& more : {std::string(" x\n\n"), std::string("\ndata: x\n\n")}) {
    // Data lines of one event are joined by a line break, so in the second case the parser gets a
    // complete object followed by a stray x.
    expectFailureWhateverTheChunking<JsonError>(kStart + "event: content_block_delta\ndata: " + deltaData("前") + more + kStop);
  }
  // Here each event is readable but message_stop is absent, so the failure is a proxy error and
  // not a JSON one.
  expectFailureWhateverTheChunking<AiProxyError>(kStart + delta("前") + delta("半句"));
}

TEST_F(ClaudeStreamTest, DeltasUsageTruncationAndDoneArriveInOrder) {
  // Pieces cut inside an event line, between "\r" and "\n" and inside a three-byte character.
  const std::string text = delta("你好");
  // One past the start of the character puts its first byte at the end of one piece and the other
  // two at the start of the next.
  const std::size_t cut = text.find("\xE4\xBD\xA0") + 1;
  // Nine characters of the start event are "event: me", so the event's name itself is split.
  answerWith("/p", {kStart.substr(0, 9), kStart.substr(9), ": ping\r", "\n\r\n", text.substr(0, cut), text.substr(cut),
                    delta("，世界"),
                    sse("message_delta", R"({"type":"message_delta","delta":{"stop_reason":"max_tokens"},"usage":{"output_tokens":5}})"),
                    kStop});
  server_.start();
  const auto events = run(config());
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0], AskStreamEvent::delta("你好"));
  EXPECT_EQ(events[1], AskStreamEvent::delta("，世界"));
  EXPECT_EQ(events[2], AskStreamEvent::truncated());
  // The 10 comes from message_start and the 5 from message_delta, so the client has to keep the
  // first count until the second arrives.
  EXPECT_EQ(events[3], AskStreamEvent::usage(10, 5));
  EXPECT_EQ(events[4], AskStreamEvent::done());

  const Json body = Json::parse(server_.seen().at(0).body);
  EXPECT_EQ(body["stream"], true);
  EXPECT_EQ(server_.seen().at(0).headers.find("Accept")->second, "text/event-stream");
}

TEST_F(ClaudeStreamTest, AStreamThatEndsWithoutItsClosingEventIsInterrupted) {
  answerWith("/p", {kStart, delta("半句")});
  server_.start();
  std::vector<AskStreamEvent> events;
  try {
    ClaudeClient(config(), session_).askStream(ArticleAskContext{}, "问", [&](const AskStreamEvent& e) {
      events.push_back(e);
    });
    ADD_FAILURE() << "ended as a success";
  } catch (const AiProxyError& error) {
    EXPECT_EQ(error.kind(), AiProxyError::Kind::connectionDropped);
    EXPECT_EQ(AskStreamTerminalState::classify(error).kind, AskStreamTerminalState::Kind::streamInterrupted);
  }
  // The text received before the drop has already been handed on; the error does not take it back.
  EXPECT_EQ(events, std::vector<AskStreamEvent>{AskStreamEvent::delta("半句")});
}

TEST_F(ClaudeStreamTest, AnUnreadableEventEndsTheStream) {
  // The valid closing event after the broken one must not turn the call into a success.
  answerWith("/p", {kStart, "event: content_block_delta\ndata: {not json\n\n", kStop});
  server_.start();
  EXPECT_THROW(run(config()), JsonError);
}

TEST(ClaudeStreamChunkingTest, AnErrorEventsMessageIsCutTo2000Characters) {
  const std::string body =
      kStart + sse("error", R"({"type":"error","error":{"type":"overloaded_error","message":")" +
                                test::overlongErrorText() + R"("}})");
  ClaudeConfig c;
  c.apiKey = "k";
  c.baseUrl = "https://api.example.invalid";
  try {
    ClaudeClient(c, std::make_shared<ChunkedAnswer>(body, body.size()))
        .askStream(ArticleAskContext{}, "问", [](const AskStreamEvent&) {});
    ADD_FAILURE();
  } catch (const ClaudeError& error) {
    // The HTTP status was 200, so 529 can only come from the overloaded_error type inside the
    // event.
    EXPECT_EQ(error.status(), 529);
    EXPECT_EQ(error.message(), test::cutErrorText());
  }
}

TEST_F(ClaudeStreamTest, AnErrorEventCarriesItsStatus) {
  answerWith("/p", {kStart, delta("a"), sse("error", R"({"type":"error","error":{"type":"overloaded_error","message":"忙"}})")});
  answerWith("/s", {kStart, delta("b"), kStop});
  server_.start();
  try {
    // A working secondary is configured, so the lack of a second request is due to the delta
    // already delivered and not to a missing route.
    run(config(true));
    ADD_FAILURE();
  } catch (const ClaudeError& error) {
    EXPECT_EQ(error.status(), 529);
    EXPECT_EQ(error.message(), "忙");
  }
  // Part of the answer was handed on: a second answer from the secondary would be glued to it.
  for (const auto& seen : server_.seen()) EXPECT_EQ(seen.path, "/p/v1/messages");
}

TEST_F(ClaudeStreamTest, AFailureBeforeTheFirstEventFallsBack) {
  // This handler does not record its request, so the first entry in seen() below is the one sent
  // to the secondary.
  server_.server().Post("/p/v1/messages", [](const httplib::Request&, httplib::Response& res) {
    res.status = 429;
    res.set_content(R"({"error":{"message":"slow down"}})", "application/json");
  });
  answerWith("/s", {kStart, delta("备援"), kStop});
  server_.start();
  const auto events = run(config(true));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], AskStreamEvent::delta("备援"));
  EXPECT_EQ(server_.seen().at(0).headers.find("Authorization")->second, "Bearer t");
}

TEST_F(ClaudeStreamTest, AnErrorStatusWithoutSecondaryIsRequestFailed) {
  // Each status gets its own path, so one server, started once, can serve the whole list.
  for (const int status : {401, 403, 408, 429, 500, 502}) {
    server_.server().Post("/e" + std::to_string(status) + "/v1/messages",
                          [status](const httplib::Request&, httplib::Response& res) {
                            res.status = status;
                            res.set_content(R"({"error":{"message":"m"}})", "application/json");
                          });
  }
  server_.start();
  for (const int status : {401, 403, 408, 429, 500, 502}) {
    ClaudeConfig c = config();
    c.baseUrl = server_.base() + "/e" + std::to_string(status);
    try {
      run(c);
      ADD_FAILURE() << status;
    } catch (const ClaudeError& error) {
      EXPECT_EQ(error.status(), status);
      EXPECT_EQ(error.message(), "m");
    }
  }
}

TEST_F(ClaudeStreamTest, AStalledStreamTimesOut) {
  answerWith("/p", {kStart, delta("a")}, /*holdAfter=*/true);
  server_.start();
  try {
    // The server goes silent after its delta, and no stop is requested, so the 300 ms limit is
    // what ends the call.
    run(config(), {}, 300ms);
    ADD_FAILURE();
  } catch (const HttpError& error) {
    EXPECT_EQ(error.kind(), HttpErrorKind::Timeout);
    EXPECT_EQ(AskStreamTerminalState::classify(error).kind, AskStreamTerminalState::Kind::timeout);
  }
}

TEST_F(ClaudeStreamTest, TheClosingEventEndsTheCallEvenIfTheServerKeepsTheConnection) {
  answerWith("/p", {kStart, delta("a"), kStop}, /*holdAfter=*/true);
  server_.start();
  // The server holds its connection for 30 s; the call returns at the closing event.
  const auto events = run(config());
  // Had the client waited for the connection to close, run's 20 s limit would have passed before
  // the 30 s hold and thrown instead of returning.
  EXPECT_EQ(events.back(), AskStreamEvent::done());
}

TEST_F(ClaudeStreamTest, CancellingStopsTheTransfer) {
  answerWith("/p", {kStart, delta("a")}, /*holdAfter=*/true);
  server_.start();
  std::stop_source source;
  const auto started = std::chrono::steady_clock::now();
  try {
    // The stop is requested from inside the callback for the only delta. The server sends nothing
    // after it and keeps the connection open, so the call cannot end by reaching the end of the
    // body.
    ClaudeClient(config(), session_).askStream(ArticleAskContext{}, "问", [&](const AskStreamEvent&) {
      source.request_stop();
    }, source.get_token());
    ADD_FAILURE();
  } catch (const HttpError& error) {
    EXPECT_EQ(error.kind(), HttpErrorKind::Cancelled);
    EXPECT_EQ(AskStreamTerminalState::classify(error).kind, AskStreamTerminalState::Kind::cancelled);
  }
  // Far below the 30 s the server would hold the answer (the bench measures the real latency).
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

}  // namespace
}  // namespace ls
