#pragma once

// HttpClient over libcurl. Stateless between calls: each request gets its own easy handle, so
// one client may be used from several threads at once. Only http and https are spoken; any
// other address fails before I/O. Proxies from the environment are honoured, never for loopback.
// A request's acceptsAddress is asked through curl's open-socket hook, so it judges the very
// address each connection goes to.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/net/http_client.h"

namespace ls {

// One header line as libcurl hands it over (a status line, a field, a folded continuation or the
// blank line), taken into the fields of the response being read; a status line starts them afresh.
void takeResponseHeaderLine(std::vector<HttpHeaders::Field>& fields, std::string_view line);

// Names that every CurlHttpClient resolves to the given address (on that port) instead of asking the
// system's resolver, as a line of the hosts file would. The program pins none; tests stand a name of
// the internet in front of a loopback server with it. A host of "*" stands for every name without
// a pin of its own on that port. Safe from any thread.
void pinHostAddress(std::string host, int port, std::string address);
void unpinHostAddress(const std::string& host, int port);

class CurlHttpClient final : public HttpClient {
 public:
  // The user agent sent when a request names none; empty sends no User-Agent header. With
  // reuseConnections, a connection left open by a finished request may carry a later request
  // of this client to the same server (as browsers do), from whichever thread sends it; without,
  // every request opens its own connections.
  explicit CurlHttpClient(std::string defaultUserAgent = {}, bool reuseConnections = false);

  HttpResponse send(const HttpRequest& request, std::stop_token stop = {}) override;
  HttpResponse stream(const HttpRequest& request, const HttpStreamHandler& handler,
                      std::stop_token stop = {}) override;

 private:
  HttpResponse performLogged(const HttpRequest& request, const HttpStreamHandler* handler, std::stop_token stop);
  HttpResponse perform(const HttpRequest& request, const HttpStreamHandler* handler,
                       std::stop_token stop);

  std::string defaultUserAgent_;
  // Idle transfer engines and the connections they keep open; null without reuseConnections.
  struct ConnectionPool;
  std::shared_ptr<ConnectionPool> pool_;
};

}  // namespace ls
