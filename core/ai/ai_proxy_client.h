#pragma once

// The AI relay: one POST per question to "<base>/v1/ask" answered with server-sent events, and
// "<base>/v1/quota" for the month's usage. Requests carry a bearer token and the client version
// ("X-Larkspan-Client-Version"); like every key-bearing request they follow no redirect and go
// over https, or plain http only to this machine.
//
// The relay speaks these events (the name in "event:", or a "type" member of the data):
//   delta {"text"}; usage {"inputTokens", "outputTokens"}; quota {"used", "limit", "remaining",
//   "monthKey"}; truncated; error {"code", "message", "status", "quota", "minVersion",
//   "downloadURL"}; done. Events of other names are skipped.
// An error answer (any status outside 200…299) has the same members as the error event, at the
// top level or under "error". Codes: "unauthorized", "forbidden", "quota_exceeded",
// "upstream_credit", "upgrade_required"; without a code the status decides (401, 403, 402, 426).
// An upgrade requirement is remembered in the gate.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/ai/ai_proxy_error.h"
#include "core/ai/ask_request.h"
#include "core/ai/ask_stream_event.h"
#include "core/ai/claude_client.h"
#include "core/ai/client_upgrade_gate.h"

namespace ls {

class HttpClient;
struct HttpRequest;

struct AiProxyConfig {
  std::string baseUrl;
  // False for an address the app chose (the default one): on this machine, any user may listen
  // there, so the token and the article go only to a relay that runs as this user.
  bool typedByUser = true;

  // A relay running on this machine.
  static constexpr std::string_view defaultBaseUrl = "http://127.0.0.1:8787";

  // The relay's base URL from a pasted text: trimmed, an http or https URL with a host and no
  // user name (https only when required), without query, fragment, trailing "/" or a pasted
  // "/v1", "/v1/ask" or "/v1/quota". Throws AiProxyError::notConfigured with the reason.
  static std::string normalizedBaseUrl(std::string_view text, bool requiresHttps);
};

class AiProxyClient {
 public:
  struct Options {
    // The longest wait for the next byte; connecting has the same limit.
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
    // The folder of the system's socket tables, where the owner of a loopback relay is looked up.
    std::filesystem::path socketTables = "/proc/net";
  };

  // `session` may be null: a client of its own. `clientVersion` nothing: applicationVersion().
  // Clears the gate's requirement when the client version satisfies it; sends nothing.
  AiProxyClient(AiProxyConfig config, std::shared_ptr<HttpClient> session, std::string bearerToken,
                std::optional<std::string> clientVersion, ClientUpgradeGate& gate);
  AiProxyClient(AiProxyConfig config, std::shared_ptr<HttpClient> session, std::string bearerToken,
                std::optional<std::string> clientVersion, ClientUpgradeGate& gate, Options options);

  // The version the app reports when a client names none (set once at start-up).
  static void setApplicationVersion(std::string version);
  static std::string applicationVersion();

  const AiProxyConfig& config() const { return config_; }
  const std::string& clientVersion() const { return clientVersion_; }

  // Streams the answer, handing each event to `onEvent` as it arrives; returns after done or an
  // error event. Nothing is sent to a loopback address the user did not type unless the socket
  // listening there belongs to this user (AiProxyError notConfigured otherwise, saying so).
  // Throws AiProxyError for configuration, token and HTTP failures and for an
  // unreadable event (decodingFailed), connectionDropped ("连接中断，回答可能不完整") when the body
  // ends before done, streamingFailed with the description of another transport failure; a stop
  // request ends it with HttpError Cancelled. What `onEvent` throws comes out unchanged. The event
  // lives only for the call (its storage serves the next one): copy what must outlast it.
  void ask(const AskRequest& request, const AskStreamHandler& onEvent, std::stop_token stop = {}) const;
  // The current month's usage. Throws AiProxyError, or the HTTP client's error for a transport
  // failure or a stop request.
  AiQuotaStatus fetchQuota(std::stop_token stop = {}) const;

 private:
  HttpRequest requestFor(std::string_view path, bool stream) const;
  AiProxyError errorFor(int status, std::string_view body) const;

  AiProxyConfig config_;
  std::shared_ptr<HttpClient> session_;
  std::string bearerToken_;
  std::string clientVersion_;
  ClientUpgradeGate* gate_;
  Options options_;
};

}  // namespace ls
