#pragma once

// Plain download of a page's HTML, for imports that have no open browser tab to read.

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/net/network_reach.h"

namespace ls {

class HttpClient;

class HtmlFetching {
 public:
  virtual ~HtmlFetching() = default;
  // The page's text. Blocking: call it from a worker thread. The fetch goes no further than
  // `reach`: by default, as far as the URL's own host leads (a page the user names on this machine
  // is fetched, a name on the internet never leads here); for a feed's entry, as far as the feed's.
  virtual std::string fetchHtml(const std::string& url, std::stop_token stop = {},
                                std::optional<NetworkReach> reach = std::nullopt) = 0;
};

// Downloads through an HTTP client. Only http and https addresses are fetched, and redirects may
// lead only to such addresses (a feed or a stored article could otherwise name a local file); a
// host or address out of reach, on any hop, fails with HttpError RefusedAddress.
// Throws RadovIruzi::badRequest: "URL 无效" for text that is not an absolute URL with a host,
// "URL 抓取失败：只支持 http 和 https 地址" for another scheme, "URL 抓取失败：HTTP <status>" for a
// status outside 200…299, unreadableTextMessage for a body that no declared or sniffed encoding
// reads as text (text::decodeDocumentText); the client's HttpError for transport failures. The
// text comes back as UTF-8, whatever encoding the page or feed was written in.
class UrlSessionHtmlFetcher final : public HtmlFetching {
 public:
  static constexpr std::size_t maxResponseBytes = std::size_t{32} << 20;
  static constexpr std::string_view unreadableTextMessage = "URL 抓取失败：无法识别页面的文字编码，内容可能不是网页或订阅源";

  explicit UrlSessionHtmlFetcher(std::shared_ptr<HttpClient> session);
  std::string fetchHtml(const std::string& url, std::stop_token stop = {},
                        std::optional<NetworkReach> reach = std::nullopt) override;

 private:
  std::shared_ptr<HttpClient> session_;
};

// The fetcher of a service object built for tests: every fetch fails.
class HermeticHtmlFetcher final : public HtmlFetching {
 public:
  static constexpr std::string_view message = "Hermetic test requires an injected HtmlFetching stub";
  std::string fetchHtml(const std::string& url, std::stop_token stop = {},
                        std::optional<NetworkReach> reach = std::nullopt) override;
};

}  // namespace ls
