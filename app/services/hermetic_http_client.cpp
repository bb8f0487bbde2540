/*
 * Refuses each request without a connection: send and stream both end in one function that counts
 * the host under the mutex and then throws, so neither returns a response.
 */
#include "app/services/hermetic_http_client.h"

#include "core/net/url.h"
#include "core/text/text.h"

namespace ls {

void HermeticHttpClient::block(const HttpRequest& request) {
  std::string host;
  if (auto parsed = UrlComponents::parse(request.url); parsed && parsed->host()) host = text::asciiLower(*parsed->host());
  {
    // Counted before the throw, so a refused request shows in the totals; the lock is already
    // released when the error leaves.
    std::lock_guard lock(mutex_);
    ++counts_[host];
  }
  throw HttpError(HttpErrorKind::Connection, std::string(blockedMessage));
}

HttpResponse HermeticHttpClient::send(const HttpRequest& request, std::stop_token) { block(request); }

HttpResponse HermeticHttpClient::stream(const HttpRequest& request, const HttpStreamHandler&, std::stop_token) {
  block(request);
}

std::map<std::string, int> HermeticHttpClient::requestCounts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

int HermeticHttpClient::totalRequests() const {
  std::lock_guard lock(mutex_);
  int total = 0;
  for (const auto& [host, count] : counts_) total += count;
  return total;
}

}  // namespace ls
