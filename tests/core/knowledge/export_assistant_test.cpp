// Export assistants: the shared records and failure classes, the prompt, the reply parser, and
// the relay assistant against an in-process HTTP client that speaks the relay's events.
#include "core/knowledge/ai_export_assistant.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "core/ai/ai_proxy_client.h"
#include "core/json/json.h"
#include "core/net/http_client.h"

namespace ls {
namespace {

using namespace std::chrono_literals;

// The count is in pieces, not bytes: one "字" is three bytes, which the size sums in the prompt
// tests rely on.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

Highlight highlight(std::int64_t id, std::string excerpt = "摘录") {
  Highlight h;
  h.id = id;
  h.excerpt = std::move(excerpt);
  return h;
}

// Collects the messages of the "export-assistant" category while it lives. The sink holds a
// pointer to this object and may be called from another thread, hence the mutex and the copy that
// lines() returns.
class LogLines {
 public:
  LogLines() {
    previous_ = setLogSink([this](const LogRecord& record) {
      std::lock_guard lock(mutex_);
      if (record.category == "export-assistant") lines_.push_back(record.message);
    });
  }
  // Puts the earlier sink back before the members go, so that no later record reaches a destroyed
  // object.
  ~LogLines() { setLogSink(previous_); }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
  LogSink previous_;
};

TEST(ExportAssistantTest, FallbackAndNoOp) {
  EXPECT_TRUE(ExportAssistantResult::fallback({}).highlightUsages.empty());
  // The fallback still lists every highlight by id, with an empty usage, so a caller finds an
  // entry for each.
  const ExportAssistantResult fallback = ExportAssistantResult::fallback({highlight(4), highlight(9)});
  EXPECT_EQ(fallback.topic, "未分类");
  EXPECT_EQ(fallback.highlightUsages, (std::map<std::int64_t, std::string>{{4, ""}, {9, ""}}));

  ExportAssistantResult given;
  given.topic = "AI";
  given.tags = {"a", "b"};
  ExportAssistantRequest request;
  request.highlights = {highlight(1)};
  EXPECT_EQ(NoOpExportAssistant(given).suggest(request), given);
  ExportAssistantResult reordered = given;
  reordered.tags = {"b", "a"};
  // The order of tags is part of equality.
  EXPECT_NE(reordered, given);
}

TEST(ExportAssistantTest, FailureClasses) {
  using F = ExportAssistantFailure;
  // Classifying works on an exception_ptr, so anything thrown can be passed in, even the plain int
  // below, which ends as unknown.
  const auto classify = [](auto error) { return ExportAssistantFailures::classify(std::make_exception_ptr(error)); };
  EXPECT_EQ(classify(ExportAssistantTimeout(10)), F::timeout);
  EXPECT_EQ(classify(AiProxyError::quotaExceeded("x", std::nullopt)), F::quota);
  EXPECT_EQ(classify(AiProxyError::decodingFailed()), F::network);
  EXPECT_EQ(classify(AiProxyError::connectionDropped("x")), F::network);
  for (auto error : {AiProxyError::notConfigured("x"), AiProxyError::unauthorized("x"), AiProxyError::forbidden("x"),
                     AiProxyError::upstreamCredit("x"), AiProxyError::upgradeRequired("9", "u")})
    EXPECT_EQ(classify(error), F::config);
  // An HTTP time-out counts as network; the timeout class belongs to the assistant's own limit,
  // ExportAssistantTimeout. Of the HTTP kinds tried here, an invalid URL and a cancelled call are
  // unknown.
  EXPECT_EQ(classify(HttpError(HttpErrorKind::Timeout, "x")), F::network);
  EXPECT_EQ(classify(HttpError(HttpErrorKind::Connection, "x")), F::network);
  EXPECT_EQ(classify(HttpError(HttpErrorKind::InvalidUrl, "x")), F::unknown);
  EXPECT_EQ(classify(HttpError(HttpErrorKind::Cancelled, "x")), F::unknown);
  EXPECT_EQ(classify(ClaudeError::notConfigured()), F::unknown);
  EXPECT_EQ(ExportAssistantFailures::classify(std::make_exception_ptr(42)), F::unknown);
  // A set merges equal labels, so two classes sharing one would make the comparison fail.
  std::set<std::string_view> labels;
  for (F f : {F::config, F::quota, F::network, F::timeout, F::parse, F::unknown})
    labels.insert(ExportAssistantFailures::diagnosticLabel(f));
  EXPECT_EQ(labels, (std::set<std::string_view>{"config", "quota", "network", "timeout", "parse", "unknown"}));
  EXPECT_STREQ(ExportAssistantTimeout(10).what(), "ExportAssistantTimeout(seconds: 10.0)");
}

// Filled so that each rule of the prompt shows: outer spaces in the note, a capital in the host,
// highlight ids that differ from their positions, and more messages than the prompt keeps.
ExportAssistantRequest fullRequest() {
  ExportAssistantRequest request;
  request.articleId = 3;
  request.title = "T";
  request.sourceUrl = "https://Example.com/a";
  request.content = "正文";
  request.noteBody = " 笔记 ";
  request.highlights = {highlight(17, "第一条"), highlight(42, "第二条")};
  AiConversation conversation;
  // Messages m0 to m7 alternate between user and assistant, starting with the user.
  for (int i = 0; i < 8; ++i) {
    AiConversationMessage m;
    m.role = i % 2 == 0 ? AiConversationMessage::Role::user : AiConversationMessage::Role::assistant;
    m.content = "m" + std::to_string(i);
    conversation.messages.push_back(m);
  }
  request.aiConversation = conversation;
  return request;
}

TEST(AiExportAssistantTest, ThePromptEndsWithTheArticlesPart) {
  const std::string prompt = AiExportAssistant::buildPrompt(fullRequest());
  const std::string head = "请为下面的阅读笔记生成用于 Obsidian 归档的结构化元数据。\n\n";
  EXPECT_EQ(prompt.substr(0, head.size()), head);
  // Fixes the order of the parts and their exact text. Highlights are numbered 1 and 2 by
  // position, not by their ids 17 and 42; the note keeps its outer spaces; and of the eight
  // messages only the last six, m2 to m7, remain.
  const std::string tail =
      "如果信息不足，topic返回\"未分类\"，tags和relatedTopics返回空数组。\n\n"
      "【文章标题】T\n【来源】https://Example.com/a\n【正文节选】\n正文\n\n【读者笔记】\n 笔记 \n\n"
      "【摘抄】\n1. 第一条\n2. 第二条\n\n【AI对话要点】\n问：m2\n答：m3\n问：m4\n答：m5\n问：m6\n答：m7";
  EXPECT_EQ(prompt.substr(prompt.size() - tail.size()), tail);
  EXPECT_NE(prompt.find("沉淀导向——含一个用向动词（用于/帮我/可以应用在…）"), std::string::npos);
  EXPECT_NE(prompt.find("≤80 字"), std::string::npos);
}

TEST(AiExportAssistantTest, ThePromptCutsByCharactersAndLeavesOutEmptyParts) {
  ExportAssistantRequest request;
  request.title = "T";
  // Exactly at the limit: 8000 characters of three bytes are 24000 bytes, and they end the prompt
  // uncut. The blank note has to vanish along with its heading, or the body wouldn't come last.
  request.content = repeat("字", 8000);
  request.noteBody = " \n ";
  std::string prompt = AiExportAssistant::buildPrompt(request);
  EXPECT_EQ(prompt.substr(prompt.size() - 24000), repeat("字", 8000));
  EXPECT_EQ(prompt.find("【来源】"), std::string::npos);
  EXPECT_EQ(prompt.find("【读者笔记】"), std::string::npos);
  EXPECT_EQ(prompt.find("【摘抄】"), std::string::npos);
  // One character over the limit is cut to 8000 and marked with "…".
  request.content = repeat("字", 8001);
  request.noteBody = repeat("记", 1501);
  request.aiConversation = AiConversation{};
  prompt = AiExportAssistant::buildPrompt(request);
  EXPECT_NE(prompt.find(repeat("字", 8000) + "…\n"), std::string::npos);
  // 1500 characters and the ellipsis, at three bytes each, make 4503 bytes. The note ends the
  // prompt because a conversation without messages adds no part.
  EXPECT_EQ(prompt.substr(prompt.size() - 4503), repeat("记", 1500) + "…");
}

TEST(AiExportAssistantTest, TheRelayContext) {
  ArticleContextPayload context = AiExportAssistant::buildArticleContext(fullRequest());
  EXPECT_EQ(context.title, "T");
  // The host keeps the capital it was written with.
  EXPECT_EQ(context.sourceDomain, "Example.com");
  EXPECT_EQ(context.articleText, "正文");
  EXPECT_EQ(context.highlightExcerpts, (std::vector<std::string>{"第一条", "第二条"}));
  // The note is left out here although the request has one; it travels in the prompt text.
  EXPECT_EQ(context.readerNote, std::nullopt);
  ExportAssistantRequest bare;
  // Text that is no URL gives no domain and an empty title gives no title, while the excerpts are
  // an empty list.
  bare.sourceUrl = "not a url";
  context = AiExportAssistant::buildArticleContext(bare);
  EXPECT_EQ(context.title, std::nullopt);
  EXPECT_EQ(context.sourceDomain, std::nullopt);
  EXPECT_EQ(context.highlightExcerpts, std::vector<std::string>{});
}

// Usages are keyed by the position a highlight has in the prompt, counted from 1, not by its id.
// "17" is a trap: it is the id of the first highlight, but no position among three.
const char* kReply =
    R"({"topic":" 稳定币分发 ","tags":["支付"," ","清算 ","支付"],"articleSummary":" 用于 ","articleUsage":null,)"
    R"("highlightUsages":{"1":"  用于写作 ","2":"","17":"ignored"},"relatedTopics":[" 金融 ",""],"extra":1})";

TEST(AiExportAssistantTest, ParseReadsTheObjectWithOrWithoutAFence) {
  const std::vector<Highlight> highlights = {highlight(17), highlight(42), highlight(50)};
  ExportAssistantResult expected;
  expected.topic = "稳定币分发";
  expected.tags = {"支付", "清算", "支付"};
  expected.articleSummary = "用于";
  // Position 1 is highlight 17 and position 2 is highlight 42. An empty usage keeps its entry,
  // while highlight 50, which the reply doesn't mention, gets none. Texts are trimmed and blank
  // tags dropped, but the repeated tag stays.
  expected.highlightUsages = {{17, "用于写作"}, {42, ""}};
  expected.relatedTopics = {"金融"};
  EXPECT_EQ(AiExportAssistant::parse(kReply, highlights), expected);
  EXPECT_EQ(AiExportAssistant::parse(std::string("```json\n") + kReply + "\n```", highlights), expected);
  EXPECT_EQ(AiExportAssistant::parse(std::string(" ```\n") + kReply + "```\n", highlights), expected);
  // A blank topic is replaced by the fallback's topic; the rest of the reply is still read.
  EXPECT_EQ(AiExportAssistant::parse(R"({"topic":"  ","tags":[],"articleSummary":"","highlightUsages":{},"relatedTopics":[]})",
                                     {})
                .topic,
            "未分类");
}

TEST(AiExportAssistantTest, AnUnreadableReplyGivesTheFallbackAndOneLogLine) {
  const std::vector<Highlight> highlights = {highlight(5)};
  const std::string object = "{\"topic\":\"" + repeat("x", 150) + "\"}";
  const std::string prose = "好的，以下是结果：" + object;
  // The replies fail in different ways: no text, a missing relatedTopics, a wrong type in one
  // field, and an array in place of the object. articleUsage may be absent or null, but not a
  // number.
  const char* unreadable[] = {
      "",
      R"({"topic":"x","tags":[],"articleSummary":"","highlightUsages":{}})",
      R"({"topic":1,"tags":[],"articleSummary":"","highlightUsages":{},"relatedTopics":[]})",
      R"({"topic":"x","tags":[1],"articleSummary":"","highlightUsages":{},"relatedTopics":[]})",
      R"({"topic":"x","tags":[],"articleSummary":"","articleUsage":3,"highlightUsages":{},"relatedTopics":[]})",
      R"({"topic":"x","tags":[],"articleSummary":"","highlightUsages":{"1":null},"relatedTopics":[]})",
      R"(["topic"])",
  };
  for (const char* reply : unreadable)
    EXPECT_EQ(AiExportAssistant::parse(reply, highlights), ExportAssistantResult::fallback(highlights)) << reply;
  // Installed only now, so the failures of the loop above aren't counted.
  LogLines log;
  EXPECT_EQ(AiExportAssistant::parse(prose, highlights), ExportAssistantResult::fallback(highlights));
  const std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  // Length and head are counted in characters. The Chinese lead-in has 9 and the object 162, so
  // rawLen is 171, where bytes would give 189. The head stops at 120 characters: 9 + 111.
  EXPECT_EQ(lines[0], "AI suggest parse failed rawLen=" + std::to_string(9 + object.size()) +
                          " head=好的，以下是结果：" + object.substr(0, 111));
}

// The relay as an in-process HTTP client: answers every ask with the scripted events, or stalls
// until the call is stopped.
class ScriptedRelay final : public HttpClient {
 public:
  // Asking has to go through stream; a plain send fails the call.
  HttpResponse send(const HttpRequest&, std::stop_token) override { throw HttpError(HttpErrorKind::Other, "unused"); }

  HttpResponse stream(const HttpRequest& request, const HttpStreamHandler& handler, std::stop_token stop) override {
    {
      // Held only for the recording, so that the handler is called without the lock.
      std::lock_guard lock(mutex_);
      requests.push_back(request);
    }
    HttpResponse response;
    response.statusCode = status;
    response.url = request.url;
    handler.onResponse(response);
    for (const std::string& chunk : chunks) handler.onChunk(chunk);
    if (stall) {
      // Announces the stall, which lets the timer below fire, then waits with a condition that is
      // never true. Only a stop request ends the wait, and the call then fails as a cancelled one
      // does.
      std::unique_lock lock(mutex_);
      stalled_ = true;
      changed_.notify_all();
      changed_.wait(lock, stop, [] { return false; });
      throw HttpError(HttpErrorKind::Cancelled, "stopped");
    }
    return response;
  }

  // The time limit as a test sees it: it runs out once the relay has stalled.
  AiExportAssistant::Timer timerThatFiresWhenStalled() {
    // Ignores the duration, so no test waits in real time. The wait returns true once the relay
    // has stalled, meaning that the time is up, and false if it is stopped before that. The
    // function keeps a pointer to the relay, which has to outlive it.
    return [this](std::chrono::nanoseconds, std::stop_token stop) {
      std::unique_lock lock(mutex_);
      return changed_.wait(lock, stop, [this] { return stalled_; });
    };
  }

  int status = 200;
  std::vector<std::string> chunks;
  bool stall = false;
  std::vector<HttpRequest> requests;

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  bool stalled_ = false;
};

// One server-sent event: a name line, a data line and the blank line that closes it. The compact
// dump keeps the data on a single line.
std::string event(const std::string& name, const Json& data = Json::object()) {
  return "event: " + name + "\ndata: " + dumpCompact(data) + "\n\n";
}

class RelayAssistantTest : public testing::Test {
 protected:
  // The address is never dialled, because the scripted relay takes the place of the HTTP client.
  ExportAssistantResult suggest() {
    auto client = std::make_shared<AiProxyClient>(AiProxyConfig{"http://127.0.0.1:8787"}, relay, "token",
                                                  std::string("1.0"), gate);
    return AiExportAssistant(client, relay->timerThatFiresWhenStalled()).suggest(fullRequest());
  }
  // Splits the reply after ten bytes and puts a usage event between the halves. Neither half is
  // valid JSON alone, so the reply can be read only if the deltas are joined and the usage is kept
  // out of the text.
  std::vector<std::string> deltas(const std::string& text) {
    return {event("delta", {{"text", text.substr(0, 10)}}), event("usage", {{"inputTokens", 1}, {"outputTokens", 2}}),
            event("delta", {{"text", text.substr(10)}})};
  }

  std::shared_ptr<ScriptedRelay> relay = std::make_shared<ScriptedRelay>();
  ClientUpgradeGate gate;
  // Listens for the whole test, so that silence after a success can be checked too.
  LogLines log;
};

TEST_F(RelayAssistantTest, SendsThePromptAndReadsTheStreamedReply) {
  relay->chunks = deltas(std::string("```json\n") + kReply + "```");
  relay->chunks.push_back(event("done"));
  const ExportAssistantResult result = suggest();
  EXPECT_EQ(result.topic, "稳定币分发");
  EXPECT_EQ(result.highlightUsages.at(17), "用于写作");
  ASSERT_EQ(relay->requests.size(), 1u);
  const Json body = parseJsonOrThrow(relay->requests[0].body);
  // Part of the request sent to the relay, so a change of version has to be made here as well.
  EXPECT_EQ(body["promptVersion"], "larkspan.ask.2026-07-18.v1");
  EXPECT_EQ(body["question"], AiExportAssistant::buildPrompt(fullRequest()));
  EXPECT_EQ(body["articleContext"]["highlightExcerpts"], Json::array({"第一条", "第二条"}));
  // The conversation is already inside the prompt and isn't sent a second time.
  EXPECT_EQ(body["priorMessages"], Json::array());
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(RelayAssistantTest, AStreamWithoutItsClosingEventIsReadAsItStands) {
  relay->chunks = deltas(kReply);
  // The stream ends with "truncated" and no "done", yet the text received is a complete object and
  // is parsed as usual.
  relay->chunks.push_back(event("truncated"));
  EXPECT_EQ(suggest().topic, "稳定币分发");
}

TEST_F(RelayAssistantTest, AnErrorEventIsThrownAndLoggedWithItsClass) {
  // Some text has arrived before the error. It is discarded: a failed call throws, unlike an
  // unreadable reply, which gives the fallback.
  relay->chunks = {event("delta", {{"text", "{"}}), event("error", {{"code", "quota_exceeded"}, {"message", "用完了"}})};
  try {
    suggest();
    ADD_FAILURE() << "no error";
  } catch (const AiProxyError& error) {
    EXPECT_EQ(error.kind(), AiProxyError::Kind::quotaExceeded);
  }
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  // rfind from position 0 tests for a prefix, so the wording of the underlying error is left open.
  EXPECT_EQ(lines[0].rfind("AI suggest failed articleId=3 failure=quota underlying=", 0), 0u) << lines[0];
}

TEST_F(RelayAssistantTest, AnAnswerStillStreamingAtTheLimitTimesOut) {
  relay->chunks = {event("delta", {{"text", "{\"topic\":"}})};
  // The stall makes the timer fire at once. The relay then ends with a cancelled HttpError, but
  // the caller must see the time-out that caused it.
  relay->stall = true;
  try {
    suggest();
    ADD_FAILURE() << "no time-out";
  } catch (const ExportAssistantTimeout& timeout) {
    // The assistant's own limit, reported although no such time has passed.
    EXPECT_EQ(timeout.seconds(), 10.0);
  }
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "AI suggest failed articleId=3 failure=timeout underlying=ExportAssistantTimeout(seconds: 10.0)"});
}

TEST_F(RelayAssistantTest, AStopRequestEndsTheCall) {
  relay->stall = true;
  auto client = std::make_shared<AiProxyClient>(AiProxyConfig{"http://127.0.0.1:8787"}, relay, "token",
                                                std::string("1.0"), gate);
  std::stop_source stop;
  // Requested before the call starts, so the outcome doesn't depend on timing.
  stop.request_stop();
  // A timer that never runs out: nothing signals its condition, so it returns only on a stop, and
  // then with false. The call can't end by time-out here, and the HttpError must come from the
  // stop request. If the stop weren't passed on, the test would hang.
  const AiExportAssistant assistant(client, [](std::chrono::nanoseconds, std::stop_token s) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait(lock, s, [] { return false; });
    return false;
  });
  EXPECT_THROW(assistant.suggest(fullRequest(), stop.get_token()), HttpError);
}

}  // namespace
}  // namespace ls
