#pragma once

// The network of a service object built for tests and the boot simulation: every request fails
// at once, without a connection, and is counted per host, so a test can tell what would have
// left the machine.

#include <map>
#include <mutex>
#include <string>

#include "core/net/http_client.h"

namespace ls {

class HermeticHttpClient final : public HttpClient {
 public:
  static constexpr std::string_view blockedMessage = "Hermetic test blocked an unstubbed network request";

  // Throws HttpError Connection with blockedMessage.
  HttpResponse send(const HttpRequest& request, std::stop_token stop = {}) override;
  HttpResponse stream(const HttpRequest& request, const HttpStreamHandler& handler, std::stop_token stop = {}) override;

  // Requests seen per lower-cased host (the empty text for an address without one).
  std::map<std::string, int> requestCounts() const;
  int totalRequests() const;

 private:
  [[noreturn]] void block(const HttpRequest& request);

  mutable std::mutex mutex_;
  std::map<std::string, int> counts_;
};

}  // namespace ls
