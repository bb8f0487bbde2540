/*
 * Turns a URL into UTF-8 text through the HTTP client in a fixed order: address checks, request,
 * status, decoding. A step that fails throws, so a returned text has passed them all.
 */
#include "app/services/html_fetching.h"

#include <stdexcept>

#include "core/net/http_client.h"
#include "core/net/url.h"
#include "core/records/radov_iruzi.h"
#include "core/text/document_encoding.h"
#include "core/text/text.h"

namespace ls {

UrlSessionHtmlFetcher::UrlSessionHtmlFetcher(std::shared_ptr<HttpClient> session) : session_(std::move(session)) {}

std::string UrlSessionHtmlFetcher::fetchHtml(const std::string& url, std::stop_token stop,
                                             std::optional<NetworkReach> reach) {
  const auto parsed = UrlComponents::parse(url);
  if (!parsed || !parsed->scheme()) throw RadovIruzi::badRequest("URL 无效");
  const std::string scheme = text::asciiLower(*parsed->scheme());
  if (scheme != "http" && scheme != "https") throw RadovIruzi::badRequest("URL 抓取失败：只支持 http 和 https 地址");
  if (!parsed->host() || parsed->host()->empty()) throw RadovIruzi::badRequest("URL 无效");

  HttpRequest request;
  request.url = url;
  request.timeout = std::chrono::seconds(60);
  // The limit is 32 << 20, that is 33,554,432 bytes.
  request.maxResponseBytes = maxResponseBytes;
  const HttpResponse response = sendWithinReach(*session_, std::move(request), reach.value_or(networkReachOf(url)), stop);
  if (!response.isSuccess()) throw RadovIruzi::badRequest("URL 抓取失败：HTTP " + std::to_string(response.statusCode));
  std::optional<std::string> text =
      text::decodeDocumentText(response.body, response.headers.value("Content-Type").value_or(""));
  if (!text) throw RadovIruzi::badRequest(std::string(unreadableTextMessage));
  return std::move(*text);
}

std::string HermeticHtmlFetcher::fetchHtml(const std::string&, std::stop_token, std::optional<NetworkReach>) {
  throw std::runtime_error(std::string(message));
}

}  // namespace ls
