/*
 * Sends article questions, scoring and translation prompts to a messages API and decodes whole or
 * streamed answers. Whole answers pass through withFallback and sendMessage, then a parser where a
 * structured result is needed. Streams go from askStream to streamMessage, where a reader turns
 * server-sent events into AskStreamEvents for the caller's handler. Both paths build requests in
 * messagesRequest and let allowsFallback decide whether the secondary credentials get a try.
 * Streaming also tracks whether any event has gone out, because after that a second attempt is
 * ruled out.
 */
#include "core/ai/claude_client.h"

#include "core/ai/answer_stream.h"
#include "core/ai/claude_answers.h"
#include "core/ai/secure_endpoint.h"
#include "core/ai/stream_json_scanner.h"
#include "core/json/json.h"
#include "core/log/log.h"
#include "core/net/http_client.h"
#include "core/net/server_sent_event_parser.h"
#include "core/text/text.h"

namespace ls {
namespace {

constexpr int kAskMaxTokens = ClaudeClient::askMaxTokens;
// The token limits bound the model's output and go out as max_tokens; the character limits below
// cut the input before the prompt is built.
constexpr int kRelevanceMaxTokens = 300;
constexpr int kTranslationMaxTokens = 4096;
constexpr std::size_t kRelevanceExcerptCharacters = 1500;
constexpr std::size_t kTranslationCharacters = 8000;
const Logger& log() {
  static const Logger instance = logger("ai");
  return instance;
}

HttpRequest messagesRequest(const ClaudeCredentials& credentials, std::string body, bool stream,
                            const ClaudeClient::Options& options) {
  HttpRequest request;
  request.method = "POST";
  request.url = ClaudeClient::messagesUrl(credentials.baseUrl);
  // Checked before the authentication headers are added. Status 0 marks a failure without an HTTP
  // answer, which allowsFallback accepts, so a rejected primary address still lets the secondary
  // be tried.
  if (const auto problem = secretEndpointProblem(request.url)) throw ClaudeError::requestFailed(0, *problem);
  request.headers.add("content-type", "application/json");
  for (auto& [name, value] : credentials.authHeaders()) request.headers.add(name, value);
  if (stream) request.headers.add("accept", "text/event-stream");
  request.body = std::move(body);
  request.maxRedirects = 0;
  // The option limits connecting and the silence between bytes, not the length of the whole
  // answer, so a long stream that keeps sending is not cut off by it.
  request.connectTimeout = options.timeout;
  request.idleTimeout = options.timeout;
  request.timeout = std::chrono::milliseconds::zero();
  return request;
}

// A blank configured model counts as none. The default then depends on which credentials are in
// use, so the flag must match them.
std::string modelOf(const ClaudeCredentials& credentials, bool primary) {
  if (!text::isBlank(credentials.model)) return text::trimWhitespace(credentials.model);
  return std::string(primary ? ClaudeConfig::defaultModel : ClaudeConfig::defaultSecondaryModel);
}

// Returns -1 for a missing key or a value that is not an integer, such as 1.5 or "12". Callers
// accept results of 0 and above, so a negative count is ignored as well.
std::int64_t integerAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return -1;
  return found->get<std::int64_t>();
}

// Reads the provider's server-sent events and hands on the stream's events.
class MessageStreamReader {
 public:
  // Both references must outlive the reader. `delivered` belongs to the caller so that it can
  // still be read after an exception has destroyed the reader. The reused delta event gets its
  // kind once, here, and later only its text changes.
  MessageStreamReader(const AskStreamHandler& onEvent, bool& delivered) : onEvent_(onEvent), delivered_(delivered) {
    delta_.kind = AskStreamEvent::Kind::delta;
  }
  // The two stored callbacks capture `this`; a copy would carry callbacks that point at the
  // original reader.
  MessageStreamReader(const MessageStreamReader&) = delete;
  MessageStreamReader& operator=(const MessageStreamReader&) = delete;

  bool finished() const { return finished_; }

  // Events after the last one are ignored.
  void feed(std::string_view bytes) { parser_.feed(bytes, take_, shortcut_); }

  // Lets the parser give up an event still pending when the input ends. Call it after the last
  // feed(); once the closing event was seen it does nothing.
  void finish() {
    if (finished_) return;
    if (auto event = parser_.finish()) take(*event);
  }

 private:
  // Text deltas exactly as the servers frame them, read straight from the chunk: the same
  // events that the parser and take() would make of these bytes.
  std::size_t takeDeltas(std::string_view bytes) {
    static constexpr std::string_view kHead = "event: content_block_delta\ndata: ";
    std::size_t taken = 0;
    // Stops at the first event that does not have exactly this framing, so order is kept: the
    // parser handles that one, and later deltas do not overtake it.
    while (!finished_ && bytes.substr(taken).starts_with(kHead)) {
      const std::string_view rest = bytes.substr(taken + kHead.size());
      const std::size_t data = stream_json::messagesDeltaTextPrefix(rest, delta_.text);
      // Zero means the data is not a plain text delta. The blank line must already be in this
      // chunk too; otherwise the event is left untaken, since emitting it now would deliver it
      // again when the parser completes it.
      if (data == 0 || !rest.substr(data).starts_with("\n\n")) break;
      // The head is 33 bytes long, so an event with 80 bytes of JSON advances by 33 + 80 + 2 =
      // 115.
      taken += kHead.size() + data + 2;
      if (!delta_.text.empty()) emit(delta_);
    }
    // The count of leading bytes already dealt with; it covers whole events only.
    return taken;
  }

  void emit(const AskStreamEvent& event) {
    // Set before the handler runs, so a handler that throws on the very first event still counts
    // as having received it and no fallback follows.
    delivered_ = true;
    onEvent_(event);
  }

  void take(const ServerSentEvent& event) {
    if (finished_) return;
    if (event.data.empty() && event.event.empty()) return;
    // Nearly every event is a piece of text: read it without building the JSON.
    // Each piece is decoded into the one delta event, whose text keeps its storage.
    if (stream_json::messagesDeltaText(event.data, delta_.text)) {
      // An empty piece is recognised but not handed on, here as in the slower paths below.
      if (!delta_.text.empty()) emit(delta_);
      return;
    }
    // Second quick path, for deltas laid out differently. The type inside the JSON wins over the
    // event name, and anything but a text delta goes on to the full parse.
    if (const auto fast = stream_json::scanTextEvent(event.data)) {
      if (std::string_view(fast->type ? *fast->type : event.event) == "content_block_delta") {
        if (fast->deltaText && !fast->deltaText->empty()) emit(AskStreamEvent::delta(std::move(*fast->deltaText)));
        return;
      }
    }
    // An event with a name but no data is treated as an empty object, so a bare message_stop still
    // ends the stream. Data that is not a JSON object throws JsonError, which allows no fallback.
    const std::optional<Json> json = event.data.empty() ? std::optional<Json>(Json::object()) : parseJson(event.data);
    if (!json || !json->is_object()) throw JsonError("无法解析 AI 服务的流式事件（" + event.event + "）");
    std::string type = event.event;
    if (const auto found = json->find("type"); found != json->end() && found->is_string()) type = found->get<std::string>();
    if (type == "content_block_delta") {
      const auto delta = json->find("delta");
      // Deltas without a text string are skipped, not treated as errors.
      if (delta == json->end() || !delta->is_object()) return;
      const auto textValue = delta->find("text");
      if (textValue != delta->end() && textValue->is_string()) {
        std::string piece = textValue->get<std::string>();
        if (!piece.empty()) emit(AskStreamEvent::delta(std::move(piece)));
      }
    } else if (type == "message_start") {
      if (const auto message = json->find("message"); message != json->end() && message->is_object()) {
        if (const auto usage = message->find("usage"); usage != message->end() && usage->is_object()) {
          // Held back until the output count arrives. With 1200 here and an output count of 85 in
          // a later message_delta, the handler gets one usage event (1200, 85).
          if (const auto input = integerAt(*usage, "input_tokens"); input >= 0) inputTokens_ = input;
        }
      }
    } else if (type == "message_delta") {
      if (const auto delta = json->find("delta"); delta != json->end() && delta->is_object()) {
        const auto reason = delta->find("stop_reason");
        // Reaching the token limit is reported before the usage of the same event and does not end
        // the stream; message_stop still has to come.
        if (reason != delta->end() && reason->is_string() && reason->get<std::string>() == "max_tokens") {
          emit(AskStreamEvent::truncated());
        }
      }
      if (const auto usage = json->find("usage"); usage != json->end() && usage->is_object()) {
        // A newer input count replaces the one from message_start and must be read before the
        // output count, which emits the pair.
        if (const auto input = integerAt(*usage, "input_tokens"); input >= 0) inputTokens_ = input;
        if (const auto output = integerAt(*usage, "output_tokens"); output >= 0) {
          emit(AskStreamEvent::usage(inputTokens_, output));
        }
      }
    } else if (type == "message_stop") {
      // Set before the handler is called, so the reader already counts as finished if the handler
      // throws; take() ignores whatever follows.
      finished_ = true;
      emit(AskStreamEvent::done());
    } else if (type == "error") {
      std::string errorType;
      // The raw event data is the message unless the error object holds a better one.
      std::string message = event.data;
      if (const auto error = json->find("error"); error != json->end() && error->is_object()) {
        if (const auto t = error->find("type"); t != error->end() && t->is_string()) errorType = t->get<std::string>();
        if (const auto m = error->find("message"); m != error->end() && m->is_string()) message = m->get<std::string>();
      }
      // The type becomes an HTTP status so that streamed errors follow the same rules as failed
      // responses: overloaded_error gives 529, which allows fallback if nothing was delivered yet.
      throw ClaudeError::requestFailed(claude_wire::statusOfErrorType(errorType),
                                       claude_wire::cutErrorMessage(message));
    }
    // ping, content_block_start, content_block_stop and unknown events carry nothing for us.
  }

  const AskStreamHandler& onEvent_;
  bool& delivered_;
  ServerSentEventParser parser_;
  // Built once per reader, so feeding a chunk creates no new function objects.
  const ServerSentEventParser::EventHandler take_ = [this](const ServerSentEvent& event) { take(event); };
  const ServerSentEventParser::Shortcut shortcut_ = [this](std::string_view bytes) { return takeDeltas(bytes); };
  AskStreamEvent delta_;
  std::int64_t inputTokens_ = 0;
  bool finished_ = false;
};

}  // namespace

namespace claude_wire {

std::string requestBody(std::string_view model, int maxTokens, std::string_view system, std::string_view user,
                        bool stream) {
  Json body = {{"model", model},
               {"max_tokens", maxTokens},
               {"system", system},
               {"messages", Json::array({{{"role", "user"}, {"content", user}}})}};
  if (stream) body["stream"] = true;
  return dumpCompact(body);
}

// Blocks are joined without a separator, and blocks of other types are skipped. A content array
// without text blocks gives an empty string, not an exception.
std::string answerText(std::string_view body) {
  const std::optional<Json> json = parseJson(body);
  if (!json || !json->is_object()) throw JsonError("AI 服务的回答不是 JSON 对象");
  const auto content = json->find("content");
  if (content == json->end() || !content->is_array()) throw JsonError("AI 服务的回答缺少 content");
  std::string out;
  for (const auto& block : *content) {
    if (!block.is_object()) continue;
    const auto type = block.find("type");
    const auto textValue = block.find("text");
    if (type != block.end() && type->is_string() && type->get<std::string>() == "text" && textValue != block.end() &&
        textValue->is_string()) {
      out += textValue->get<std::string>();
    }
  }
  return out;
}

std::string cutErrorMessage(std::string_view message) {
  // Repairing the encoding first gives the cut well-formed characters to count, and it counts
  // graphemes, so none is split.
  return text::graphemePrefix(text::toValidUtf8(message), 2000);
}

// Accepts {"error": "x"}, {"error": {"message": "x"}} and {"message": "x"}. When "error" is an
// object only its own keys are searched; if none holds a string, the whole body is used, even with
// a "message" beside it.
std::string errorMessage(std::string_view body) {
  if (const std::optional<Json> json = parseJson(body); json && json->is_object()) {
    const Json* holder = &*json;
    if (const auto error = json->find("error"); error != json->end()) {
      if (error->is_string()) return cutErrorMessage(error->get<std::string>());
      if (error->is_object()) holder = &*error;
    }
    for (const char* key : {"message", "msg", "detail"}) {
      if (const auto found = holder->find(key); found != holder->end() && found->is_string()) {
        return cutErrorMessage(found->get<std::string>());
      }
    }
  }
  return cutErrorMessage(body);
}

// These numbers decide later handling: 400, 402 and 413 stop the request, while 401, 429, 504, 529
// and the default 500 allow the secondary provider. 504 is also what classify() reports as a
// time-out.
int statusOfErrorType(std::string_view type) {
  if (type == "invalid_request_error") return 400;
  if (type == "authentication_error") return 401;
  if (type == "billing_error") return 402;
  if (type == "permission_error") return 403;
  if (type == "not_found_error") return 404;
  if (type == "request_too_large") return 413;
  if (type == "rate_limit_error") return 429;
  if (type == "timeout_error") return 504;
  if (type == "overloaded_error") return 529;
  return 500;
}

}  // namespace claude_wire

ClaudeClient::ClaudeClient(ClaudeConfig config, std::shared_ptr<HttpClient> session)
    : ClaudeClient(std::move(config), std::move(session), Options{}) {}

ClaudeClient::ClaudeClient(ClaudeConfig config, std::shared_ptr<HttpClient> session, Options options)
    : config_(std::move(config)), session_(std::move(session)), options_(options) {}

std::string ClaudeClient::messagesUrl(std::string_view baseUrl) {
  std::string url = text::trimWhitespace(baseUrl);
  while (!url.empty() && url.back() == '/') url.pop_back();
  // The longer ending is tested first, after trailing slashes are gone, so "host/v1/messages/" is
  // not extended a second time and "host/v1/" becomes "host/v1/messages".
  if (url.ends_with("/v1/messages")) return url;
  if (url.ends_with("/v1")) return url + "/messages";
  return url + "/v1/messages";
}

// Only HTTP client errors and failed requests can qualify. Undecodable answers, dropped streams,
// missing configuration and exceptions from a caller's handler end at false.
bool ClaudeClient::allowsFallback(const std::exception& error) {
  if (const auto* http = dynamic_cast<const HttpError*>(&error)) {
    return http->kind() != HttpErrorKind::Cancelled && http->kind() != HttpErrorKind::InvalidRequest;
  }
  if (const auto* claude = dynamic_cast<const ClaudeError*>(&error)) {
    if (claude->kind() != ClaudeError::Kind::requestFailed) return false;
    const int status = claude->status();
    // Status 0 stands for no HTTP answer. The listed client errors depend on the provider, its key
    // or its load, so other credentials may succeed; a 400 would be rejected again.
    return status == 0 || status == 401 || status == 403 || status == 404 || status == 408 || status == 409 ||
           status == 429 || status >= 500;
  }
  return false;
}

// `call` receives the credentials and whether they are the primary ones, and may run twice, so it
// must not keep state from a failed first run. Without a primary configuration the secondary is
// asked directly, and its failure goes straight to the caller.
template <class Result, class Call>
Result ClaudeClient::withFallback(const Call& call) const {
  const bool primary = config_.isConfigured();
  const std::optional<ClaudeCredentials> secondary = config_.secondaryCredentials();
  if (!primary && !secondary) throw ClaudeError::notConfigured();
  if (!primary) return call(*secondary, false);
  try {
    return call(config_.primaryCredentials(), true);
  } catch (const std::exception& error) {
    // A plain rethrow keeps the error's concrete type, which classify() needs for its casts.
    if (!secondary || !allowsFallback(error)) throw;
    log().tagged("LS-AI", std::string("primary Claude request failed (") + error.what() +
                              "), falling back to secondary config");
  }
  return call(*secondary, false);
}

std::string ClaudeClient::sendMessage(const ClaudeCredentials& credentials, bool primary, const std::string& system,
                                      const std::string& user, int maxTokens, std::stop_token stop) const {
  // Built anew for each attempt, because address, authentication and model all depend on the
  // credentials.
  const HttpRequest request = messagesRequest(
      credentials, claude_wire::requestBody(modelOf(credentials, primary), maxTokens, system, user, false), false,
      options_);
  const HttpResponse response = session_->send(request, stop);
  if (!response.isSuccess()) {
    throw ClaudeError::requestFailed(response.statusCode, claude_wire::errorMessage(response.body));
  }
  return claude_wire::answerText(response.body);
}

void ClaudeClient::streamMessage(const ClaudeCredentials& credentials, bool primary, const std::string& system,
                                 const std::string& user, const AskStreamHandler& onEvent, bool& delivered,
                                 std::stop_token stop) const {
  const HttpRequest request = messagesRequest(
      credentials, claude_wire::requestBody(modelOf(credentials, primary), kAskMaxTokens, system, user, true), true,
      options_);
  MessageStreamReader reader(onEvent, delivered);
  // The first callback passes chunks to the reader; the second lets the transfer ask whether the
  // closing event has been seen.
  const StreamedAnswer answer = streamAnswer(
      *session_, request, [&reader](std::string_view chunk) { reader.feed(chunk); },
      [&reader] { return reader.finished(); }, stop);
  if (!answer.response) return;
  // An error response is handled before the reader is closed, so its body becomes the error
  // message and the status can decide on fallback.
  if (!answer.response->isSuccess()) {
    throw ClaudeError::requestFailed(answer.response->statusCode, claude_wire::errorMessage(answer.errorBody));
  }
  // Must come before the finished() test: a closing message_stop that lacks its final blank line
  // is recognised only here, and without this call a complete answer would be reported as
  // interrupted.
  reader.finish();
  // This error type is not one allowsFallback accepts, so an interrupted stream is not repeated
  // with the secondary, even if no event went out.
  if (!reader.finished()) throw AiProxyError::connectionDropped("连接中断，回答可能不完整");
}

std::string ClaudeClient::askQuestion(const ArticleAskContext& context, const std::string& question,
                                      std::stop_token stop) const {
  const std::string system = buildAskSystemPrompt();
  const std::string user = buildAskUserMessage(context, question);
  // The prompts are built once outside the lambda, so both attempts send the same question.
  return withFallback<std::string>([&](const ClaudeCredentials& credentials, bool primary) {
    return sendMessage(credentials, primary, system, user, kAskMaxTokens, stop);
  });
}

std::string ClaudeClient::askQuestion(const std::string& articleTitle, const std::string& articleExcerpt,
                                      const std::string& selectedText, const std::string& question,
                                      std::stop_token stop) const {
  ArticleAskContext context;
  context.title = articleTitle;
  context.articleText = articleExcerpt;
  // A blank selection leaves both the selection and its sentence unset in the context.
  if (!text::isBlank(selectedText)) {
    context.selectedText = text::trimWhitespace(selectedText);
    context.surroundingSentence = findSurroundingSentence(articleExcerpt, selectedText);
  }
  return askQuestion(context, question, std::move(stop));
}

// Repeats the steps of withFallback instead of using it, because the decision here also needs
// `delivered`, which the reader sets through a reference during the attempt.
void ClaudeClient::askStream(const ArticleAskContext& context, const std::string& question,
                             const AskStreamHandler& onEvent, std::stop_token stop) const {
  const std::string system = buildAskSystemPrompt();
  const std::string user = buildAskUserMessage(context, question);
  const bool primary = config_.isConfigured();
  const std::optional<ClaudeCredentials> secondary = config_.secondaryCredentials();
  if (!primary && !secondary) throw ClaudeError::notConfigured();
  bool delivered = false;
  if (!primary) return streamMessage(*secondary, false, system, user, onEvent, delivered, stop);
  try {
    return streamMessage(config_.primaryCredentials(), true, system, user, onEvent, delivered, stop);
  } catch (const std::exception& error) {
    // Once part of an answer went out, a second answer from elsewhere would only be appended to it.
    if (delivered || !secondary || !allowsFallback(error)) throw;
    log().tagged("LS-AI", std::string("primary Claude request failed (") + error.what() +
                              "), falling back to secondary config");
  }
  streamMessage(*secondary, false, system, user, onEvent, delivered, stop);
}

InvestmentRelevanceScore ClaudeClient::scoreRelevance(const std::string& title, const std::string& excerpt,
                                                      const std::string& sourceDomain, std::stop_token stop) const {
  const std::string user = claude_wire::relevanceUserMessage(
      title, text::graphemePrefix(excerpt, kRelevanceExcerptCharacters), sourceDomain);
  const std::string answer = withFallback<std::string>([&](const ClaudeCredentials& credentials, bool primary) {
    return sendMessage(credentials, primary, claude_wire::relevanceSystemPrompt(), user, kRelevanceMaxTokens, stop);
  });
  // Parsing happens after withFallback has returned, so an answer that arrives but cannot be
  // decoded throws to the caller and does not trigger a second request. translate() works the same
  // way.
  return claude_wire::parseRelevance(answer);
}

TranslationResult ClaudeClient::translate(const std::string& title, const std::string& content,
                                          std::stop_token stop) const {
  const std::string user =
      claude_wire::translationUserMessage(title, text::graphemePrefix(content, kTranslationCharacters));
  const std::string answer = withFallback<std::string>([&](const ClaudeCredentials& credentials, bool primary) {
    return sendMessage(credentials, primary, claude_wire::translationSystemPrompt(), user, kTranslationMaxTokens, stop);
  });
  return claude_wire::parseTranslation(answer);
}

}  // namespace ls
