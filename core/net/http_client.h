#pragma once

// HTTP as the rest of the core sees it: a request, a response and one error type, behind an
// interface so that tests use fakes or a loopback server. CurlHttpClient (curl_http_client.h) is
// the implementation. Calls block; run them on a worker thread.

#include <chrono>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/net/ip_address.h"

namespace ls {

enum class HttpErrorKind {
  InvalidUrl,         // the address does not parse or names no host
  UnsupportedScheme,  // not http or https, also when a redirect leads elsewhere
  InvalidRequest,     // a method or header that cannot be sent as written
  Timeout,
  Cancelled,
  TooLarge,           // the response body passed the request's cap
  TooManyRedirects,
  RefusedAddress,     // the request's acceptsAddress refused every address of the host
  Connection,         // name resolution, connect, send or receive failed
  Tls,
  Other,
};

// "invalid_url", "unsupported_scheme", … for logs and diagnostics.
std::string_view toString(HttpErrorKind kind);

// what() is the sentence a user reads, one per kind, in Chinese like the rest of the interface;
// the detail (the transport's own English text, a limit that was passed) is for logs.
class HttpError : public std::runtime_error {
 public:
  HttpError(HttpErrorKind kind, std::string detail)
      : std::runtime_error(std::string(userText(kind))), kind_(kind), detail_(std::move(detail)) {}
  HttpErrorKind kind() const noexcept { return kind_; }
  const std::string& detail() const noexcept { return detail_; }

  // Worded so that the import failure taxonomy still reads a time-out ("超时") and a failed
  // connection ("网络", "连接失败") from it.
  static std::string_view userText(HttpErrorKind kind);

 private:
  HttpErrorKind kind_;
  std::string detail_;
};

// Header fields in the order they came or were added; names compare case-insensitively (ASCII).
class HttpHeaders {
 public:
  using Field = std::pair<std::string, std::string>;

  HttpHeaders() = default;
  HttpHeaders(std::initializer_list<Field> fields) : fields_(fields) {}

  void add(std::string name, std::string value);
  // Replaces every field of that name by one field.
  void set(std::string name, std::string value);
  void remove(std::string_view name);
  // The first field of that name.
  std::optional<std::string> value(std::string_view name) const;
  std::vector<std::string> values(std::string_view name) const;
  bool contains(std::string_view name) const { return value(name).has_value(); }

  const std::vector<Field>& fields() const { return fields_; }
  bool empty() const { return fields_.empty(); }
  std::size_t size() const { return fields_.size(); }
  void clear() { fields_.clear(); }

 private:
  std::vector<Field> fields_;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;  // http or https; characters not allowed in a URL are percent-encoded
  HttpHeaders headers;
  std::string body;
  std::string userAgent;  // empty: the client's default
  std::chrono::milliseconds connectTimeout = std::chrono::seconds(30);
  // The whole exchange, body included; zero means no limit.
  std::chrono::milliseconds timeout = std::chrono::milliseconds::zero();
  // The longest wait without receiving or sending a byte; zero means no limit.
  std::chrono::milliseconds idleTimeout = std::chrono::seconds(60);
  // Redirects are followed up to this many times, to http or https only; 0 returns the
  // redirect response itself. Headers go along to another host, except Authorization and
  // Cookie: a request that carries a secret in any other header should not follow redirects.
  int maxRedirects = 10;
  // Body bytes (after content decoding) beyond which the request fails with TooLarge; zero
  // means no cap.
  std::size_t maxResponseBytes = std::size_t{64} << 20;
  // Asked with each address a connection is about to be opened to, a literal host's and a host
  // name's resolved addresses alike, on every redirect too: false refuses the address (other
  // addresses of the host are still tried) and the request fails with RefusedAddress when none
  // is left. Unset, every address goes. A proxy named in the environment connects in the app's
  // stead, so the addresses are not asked then: judge the URL's host as well. Connections that
  // a request without this check opened are never reused by one with it.
  std::function<bool(const IpAddress&)> acceptsAddress;
};

struct HttpResponse {
  int statusCode = 0;
  HttpHeaders headers;  // of the final response, after redirects
  std::string body;
  std::string url;  // the final address, after redirects

  bool isSuccess() const { return statusCode >= 200 && statusCode < 300; }
};

struct HttpStreamHandler {
  // Once, before the first chunk (or at the end when the body is empty), with the status,
  // headers and final address; the body is empty.
  std::function<void(const HttpResponse&)> onResponse;
  // Each piece of the body as it arrives, in order. An exception thrown here aborts the
  // transfer and comes out of stream() unchanged.
  std::function<void(std::string_view)> onChunk;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Sends the request and reads the whole response. An HTTP error status is a response, not
  // an error. Throws HttpError; a stop request aborts the transfer with Cancelled.
  virtual HttpResponse send(const HttpRequest& request, std::stop_token stop = {}) = 0;

  // As send, but the body goes to the handler as it arrives (server-sent events); returns the
  // response with an empty body when the body has ended.
  virtual HttpResponse stream(const HttpRequest& request, const HttpStreamHandler& handler,
                              std::stop_token stop = {}) = 0;
};

}  // namespace ls
