/*
 * Sends questions and quota requests to the relay and turns its answers into events or typed
 * errors. requestFor checks the token and the address before any header is built, so a refused
 * configuration throws with nothing sent. For a question, body chunks go through the event parser
 * into RelayStreamReader, which calls the caller's handler and notes when a done or error event
 * has ended the answer. Error events and HTTP error answers share relayError, which also records
 * an upgrade requirement in the gate. The application version is shared by the whole process
 * behind a mutex, and each client copies it when constructed.
 */
#include "core/ai/ai_proxy_client.h"

#include <unistd.h>

#include <mutex>

#include "core/ai/answer_stream.h"
#include "core/ai/claude_answers.h"
#include "core/ai/secure_endpoint.h"
#include "core/ai/stream_json_scanner.h"
#include "core/json/json.h"
#include "core/net/curl_http_client.h"
#include "core/net/listening_sockets.h"
#include "core/net/local_hosts.h"
#include "core/net/server_sent_event_parser.h"
#include "core/net/url.h"
#include "core/text/text.h"

namespace ls {
namespace {

constexpr std::string_view kVersionHeader = "X-Larkspan-Client-Version";

std::mutex& versionMutex() {
  static std::mutex mutex;
  return mutex;
}

// Hold versionMutex while using the reference. The version is "0" until one is set.
std::string& versionStore() {
  static std::string version = "0";
  return version;
}

std::optional<std::string> stringAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Takes the first key that holds an integer, which lets one call accept two spellings of a member.
// A number with a fraction or a text counts as absent.
std::optional<std::int64_t> integerAt(const Json& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const auto found = object.find(key);
    if (found != object.end() && found->is_number_integer()) return found->get<std::int64_t>();
  }
  return std::nullopt;
}

// A quota object, directly or under "quota".
std::optional<AiQuotaStatus> quotaIn(const Json& json) {
  const Json* object = &json;
  if (const auto nested = json.find("quota"); nested != json.end() && nested->is_object()) object = &*nested;
  const auto used = integerAt(*object, {"used"});
  const auto limit = integerAt(*object, {"limit"});
  const auto remaining = integerAt(*object, {"remaining"});
  const auto month = stringAt(*object, "monthKey");
  // All four members are needed; a partial quota counts as none rather than being filled with
  // zeros.
  if (!used || !limit || !remaining || !month) return std::nullopt;
  return AiQuotaStatus{*used, *limit, *remaining, *month};
}

// The error members at the top level or under "error".
AiProxyError relayError(int status, const Json& json, std::string_view fallbackMessage, ClientUpgradeGate& gate) {
  // Members are read from the nested "error" object when there is one, else from the top level.
  const Json* object = &json;
  if (const auto nested = json.find("error"); nested != json.end() && nested->is_object()) object = &*nested;
  const std::string code = text::asciiLower(stringAt(*object, "code").value_or(""));
  std::string message =
      claude_wire::cutErrorMessage(stringAt(*object, "message").value_or(std::string(fallbackMessage)));
  // Status 0 means the error came as a stream event, with no HTTP status of its own; the event's
  // "status" member then stands in, and can decide the kind below when there is no code.
  if (status == 0) status = static_cast<int>(integerAt(*object, {"status"}).value_or(0));
  // A code outranks the status: "forbidden" with status 402 is forbidden, not a quota error. With
  // an unknown code the status is not consulted for the kind either, so such an answer with status
  // 401 ends as the general proxyError.
  if (code == "upgrade_required" || (code.empty() && status == 426)) {
    // Each member is looked for beside the code first and then at the top level, so a relay may
    // put them inside or outside "error".
    ClientUpgradeGate::Requirement requirement{stringAt(*object, "minVersion").value_or(stringAt(json, "minVersion").value_or("")),
                                               stringAt(*object, "downloadURL").value_or(stringAt(json, "downloadURL").value_or(""))};
    gate.require(requirement);
    return AiProxyError::upgradeRequired(requirement.minVersion, requirement.downloadURL);
  }
  if (code == "quota_exceeded" || (code.empty() && status == 402)) {
    // The quota may likewise sit inside "error" or next to it. When neither place has a complete
    // one, the error goes out without a quota.
    std::optional<AiQuotaStatus> quota = quotaIn(*object);
    if (!quota) quota = quotaIn(json);
    return AiProxyError::quotaExceeded(std::move(message), std::move(quota));
  }
  if (code == "upstream_credit") return AiProxyError::upstreamCredit(std::move(message));
  if (code == "unauthorized" || (code.empty() && status == 401)) return AiProxyError::unauthorized(std::move(message));
  if (code == "forbidden" || (code.empty() && status == 403)) return AiProxyError::forbidden(std::move(message));
  return AiProxyError::proxyError(status, std::move(message));
}

// Turns the relay's event stream into calls of the handler. It keeps references to the handler and
// the gate, so both must outlive it, and take_ captures this, which is why copying is deleted. An
// event that cannot be read throws AiProxyError out of feed or finish.
class RelayStreamReader {
 public:
  RelayStreamReader(const AskStreamHandler& onEvent, ClientUpgradeGate& gate) : onEvent_(onEvent), gate_(gate) {
    delta_.kind = AskStreamEvent::Kind::delta;
  }
  RelayStreamReader(const RelayStreamReader&) = delete;
  RelayStreamReader& operator=(const RelayStreamReader&) = delete;

  bool finished() const { return finished_; }

  // Events after the last one are ignored.
  void feed(std::string_view bytes) { parser_.feed(bytes, take_); }

  void finish() {
    // The parser may still hold a last event when the body ends; it is handed over here, so a
    // closing "done" can still count.
    if (finished_) return;
    if (auto event = parser_.finish()) take(*event);
  }

 private:
  void take(const ServerSentEvent& event) {
    if (finished_) return;
    if (event.data.empty() && event.event.empty()) return;
    // Nearly every event is a piece of text: read it without building the JSON.
    if (event.event == "delta") {
      // Each piece is decoded into the one delta event, whose text keeps its storage.
      if (stream_json::relayDeltaText(event.data, delta_.text)) {
        // The handler sees the reader's own delta_, whose text the next piece overwrites. Empty
        // pieces are not passed on.
        if (!delta_.text.empty()) onEvent_(delta_);
        return;
      }
    }
    // Second quick path, for a delta named by "type" in the data or one the first path did not
    // take. The "event:" name wins over "type". A delta without text falls through to the full
    // parse, which rejects it.
    if (const auto fast = stream_json::scanTextEvent(event.data)) {
      const std::string_view name = !event.event.empty() ? std::string_view(event.event)
                                    : fast->type ? std::string_view(*fast->type) : std::string_view();
      if (name == "delta" && fast->text) {
        if (!fast->text->empty()) onEvent_(AskStreamEvent::delta(std::move(*fast->text)));
        return;
      }
    }
    // A named event may come without data: "done" then works as if it had sent {}, while "delta"
    // or "usage" fails below for want of its members.
    std::optional<Json> json = event.data.empty() ? std::optional<Json>(Json::object()) : parseJson(event.data);
    if (!json || !json->is_object()) throw AiProxyError::decodingFailed();
    std::string name = event.event;
    if (name.empty()) name = stringAt(*json, "type").value_or("");
    // An unknown name matches no branch and is skipped, but its data has already had to be a JSON
    // object.
    if (name == "delta") {
      const auto piece = stringAt(*json, "text");
      if (!piece) throw AiProxyError::decodingFailed();
      if (!piece->empty()) onEvent_(AskStreamEvent::delta(*piece));
    } else if (name == "usage") {
      const auto input = integerAt(*json, {"inputTokens", "input_tokens"});
      const auto output = integerAt(*json, {"outputTokens", "output_tokens"});
      if (!input || !output) throw AiProxyError::decodingFailed();
      onEvent_(AskStreamEvent::usage(*input, *output));
    } else if (name == "quota") {
      const auto quota = quotaIn(*json);
      if (!quota) throw AiProxyError::decodingFailed();
      onEvent_(AskStreamEvent::quotaStatus(*quota));
    } else if (name == "truncated") {
      onEvent_(AskStreamEvent::truncated());
    } else if (name == "error") {
      // Set before the handler runs, so the answer counts as ended even if the handler throws.
      finished_ = true;
      onEvent_(AskStreamEvent::failure(relayError(0, *json, "中转服务出错", gate_)));
    } else if (name == "done") {
      finished_ = true;
      onEvent_(AskStreamEvent::done());
    }
  }

  const AskStreamHandler& onEvent_;
  ClientUpgradeGate& gate_;
  ServerSentEventParser parser_;
  const ServerSentEventParser::EventHandler take_ = [this](const ServerSentEvent& event) { take(event); };
  AskStreamEvent delta_;
  bool finished_ = false;
};

// Why nothing may go to the loopback relay at `url`: no socket listens there, or one of another
// user does. Nothing for an address off this machine or a relay of this user.
std::optional<std::string> foreignLoopbackRelay(const std::string& url, const std::filesystem::path& socketTables) {
  // The returned text is the reason to refuse; nothing means the request may go ahead.
  const auto parsed = Url::parseEncodingInvalidCharacters(url);
  if (!parsed || !parsed->hasNonEmptyHost() || !isLoopbackHost(*parsed->host())) return std::nullopt;
  // The port that will be connected to: the one given, else 443 for https and 80 for http.
  const int port = parsed->port().value_or(parsed->lowercasedScheme() == "https" ? 443 : 80);
  std::vector<IpAddress> addresses;
  if (const auto literal = IpAddress::fromHost(*parsed->host())) {
    addresses.push_back(*literal);
  } else {
    // A name such as "localhost" may lead to either loopback address, so both are checked.
    addresses = {*IpAddress::parseIpv4("127.0.0.1"), *IpAddress::parseIpv6("::1")};
  }
  const std::string where = *parsed->host() + ":" + std::to_string(port);
  bool listening = false;
  for (const IpAddress& address : addresses) {
    for (unsigned owner : listeningSocketOwners(address, port, socketTables)) {
      // One foreign listener is enough to refuse, even when this user also listens on the port.
      // Root counts as another user unless the app itself runs as root.
      if (owner != ::getuid()) {
        return "本机 " + where + " 上的中转服务不是当前用户运行的，为保护中转 Token 和文章内容，已拒绝发送。"
               "请在设置中填写你自己的中转地址。";
      }
      listening = true;
    }
  }
  if (!listening) return "本机 " + where + " 上没有运行中转服务。请先启动中转服务，或在设置中填写中转地址。";
  return std::nullopt;
}

}  // namespace

std::string AiProxyConfig::normalizedBaseUrl(std::string_view text, bool requiresHttps) {
  // The text is taken apart and rebuilt from scheme, host, port and path, so a query or fragment
  // drops out by not being copied.
  const std::string trimmed = text::trimWhitespace(text);
  if (trimmed.empty()) throw AiProxyError::notConfigured("中转地址为空");
  auto components = UrlComponents::parse(trimmed);
  if (!components || !components->host() || components->host()->empty()) {
    throw AiProxyError::notConfigured("中转地址不是有效的网址：" + trimmed);
  }
  const std::string scheme = components->lowercasedScheme().value_or("");
  if (scheme != "http" && scheme != "https") throw AiProxyError::notConfigured("中转地址必须是 http 或 https 网址：" + trimmed);
  if (requiresHttps && scheme != "https") throw AiProxyError::notConfigured("中转地址必须使用 https：" + trimmed);
  if (components->user() || components->password()) {
    throw AiProxyError::notConfigured("中转地址不能包含用户名或密码：" + trimmed);
  }
  std::string path = components->path();
  while (!path.empty() && path.back() == '/') path.pop_back();
  // "/api/v1/ask/" has lost its slash by now and becomes "/api". The break limits the cut to one
  // suffix: "/v1/v1/ask" keeps its first "/v1", which would otherwise go in the same loop.
  for (const std::string_view suffix : {"/v1/ask", "/v1/quota", "/v1"}) {
    if (path.ends_with(suffix)) {
      path.resize(path.size() - suffix.size());
      break;
    }
  }
  while (!path.empty() && path.back() == '/') path.pop_back();
  std::string out = scheme + "://" + *components->host();
  if (const auto port = components->port()) out += ":" + std::to_string(*port);
  return out + path;
}

AiProxyClient::AiProxyClient(AiProxyConfig config, std::shared_ptr<HttpClient> session, std::string bearerToken,
                             std::optional<std::string> clientVersion, ClientUpgradeGate& gate)
    : AiProxyClient(std::move(config), std::move(session), std::move(bearerToken), std::move(clientVersion), gate,
                    Options{}) {}

// The gate is kept as a pointer and must outlive the client. The version is settled here, so a
// later setApplicationVersion does not change a client that already exists.
AiProxyClient::AiProxyClient(AiProxyConfig config, std::shared_ptr<HttpClient> session, std::string bearerToken,
                             std::optional<std::string> clientVersion, ClientUpgradeGate& gate, Options options)
    : config_(std::move(config)),
      session_(session ? std::move(session) : std::make_shared<CurlHttpClient>()),
      bearerToken_(std::move(bearerToken)),
      clientVersion_(clientVersion ? std::move(*clientVersion) : applicationVersion()),
      gate_(&gate),
      options_(options) {
  // Uses the member, since the clientVersion parameter has been moved from.
  gate_->clearIfSatisfied(clientVersion_);
}

void AiProxyClient::setApplicationVersion(std::string version) {
  std::lock_guard lock(versionMutex());
  versionStore() = std::move(version);
}

// Returns a copy made under the lock, so the caller holds no reference into the shared text.
std::string AiProxyClient::applicationVersion() {
  std::lock_guard lock(versionMutex());
  return versionStore();
}

// The order matters: token, address, endpoint rule and relay owner are all checked before the
// token is put into a header. The checks run again for each request, since a different process may
// be listening on the port by then.
HttpRequest AiProxyClient::requestFor(std::string_view path, bool stream) const {
  // Trimmed because a line break pasted along with the token would end up in the Authorization
  // header.
  const std::string token = text::trimWhitespace(bearerToken_);
  if (token.empty()) throw AiProxyError::notConfigured("中转 Token 未配置");
  HttpRequest request;
  request.method = "POST";
  request.url = AiProxyConfig::normalizedBaseUrl(config_.baseUrl, false) + std::string(path);
  if (const auto problem = secretEndpointProblem(request.url)) throw AiProxyError::notConfigured(*problem);
  // An address the user typed is taken as their choice, and the owner of the listening socket is
  // not looked up.
  if (!config_.typedByUser) {
    if (const auto problem = foreignLoopbackRelay(request.url, options_.socketTables)) {
      throw AiProxyError::notConfigured(*problem);
    }
  }
  request.headers.add("Authorization", "Bearer " + token);
  request.headers.add("Content-Type", "application/json");
  request.headers.add("Accept", stream ? "text/event-stream" : "application/json");
  request.headers.add(std::string(kVersionHeader), clientVersion_);
  // A redirect would carry the bearer token and the article to an address that passed none of the
  // checks above. A 3xx answer is reported as an error instead.
  request.maxRedirects = 0;
  request.connectTimeout = options_.timeout;
  request.idleTimeout = options_.timeout;
  // No limit is set on the whole exchange, because a long answer may stream for minutes; the idle
  // limit above catches a relay that goes quiet.
  request.timeout = std::chrono::milliseconds::zero();
  return request;
}

// A body that is not a JSON object is replaced by {}, so the status alone decides the kind of
// error. The message is the relay's own, else what claude_wire finds in the body, else for example
// "HTTP 502".
AiProxyError AiProxyClient::errorFor(int status, std::string_view body) const {
  const std::optional<Json> json = parseJson(body);
  const std::string fallback = claude_wire::errorMessage(body);
  return relayError(status, json && json->is_object() ? *json : Json::object(),
                    fallback.empty() ? "HTTP " + std::to_string(status) : fallback, *gate_);
}

void AiProxyClient::ask(const AskRequest& request, const AskStreamHandler& onEvent, std::stop_token stop) const {
  HttpRequest http = requestFor("/v1/ask", true);
  http.body = request.encoded();
  RelayStreamReader reader(onEvent, *gate_);
  StreamedAnswer answer;
  try {
    // The reader is fed each chunk and asked whether the answer has ended. Only HttpError is
    // caught below, so decoding errors and what the handler throws pass through unchanged.
    answer = streamAnswer(
        *session_, http, [&reader](std::string_view chunk) { reader.feed(chunk); },
        [&reader] { return reader.finished(); }, stop);
  } catch (const HttpError& error) {
    // A stop request keeps its own error type, so callers can tell it from a transport failure.
    if (error.kind() == HttpErrorKind::Cancelled) throw;
    throw AiProxyError::streamingFailed(error.what());
  }
  if (!answer.response) return;
  // The status is checked first, so that an HTTP error is not reported as a dropped connection.
  if (!answer.response->isSuccess()) throw errorFor(answer.response->statusCode, answer.errorBody);
  reader.finish();
  // Checked after finish, which may have delivered the closing event. Without one the text so far
  // may be cut short, even though the transfer itself ended normally.
  if (!reader.finished()) throw AiProxyError::connectionDropped("连接中断，回答可能不完整");
}

AiQuotaStatus AiProxyClient::fetchQuota(std::stop_token stop) const {
  HttpRequest http = requestFor("/v1/quota", false);
  http.body = "{}";
  // Transport errors and a stop request are not translated here; they leave as the HTTP client
  // threw them.
  const HttpResponse response = session_->send(http, stop);
  if (!response.isSuccess()) throw errorFor(response.statusCode, response.body);
  const std::optional<Json> json = parseJson(response.body);
  if (!json || !json->is_object()) throw AiProxyError::decodingFailed();
  // The relay may send the four members directly or under "quota"; an answer with one missing is a
  // decoding failure, not a quota of zero.
  const auto quota = quotaIn(*json);
  if (!quota) throw AiProxyError::decodingFailed();
  return *quota;
}

}  // namespace ls
