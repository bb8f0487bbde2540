#pragma once

// The two page fetchers of WeChat import: over the network, as WeChat's desktop client asks for a
// page, and cache first, reading the gzip-compressed page that the client's cache entry holds.
// Neither keeps state between calls; both may be shared. Bodies are outside input: the network
// response, the cache file and the inflated page are each capped in size.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "import/wechat/wechat_article_html_fetching.h"

namespace ls {

class HttpClient;
class WeChatFileManager;

class URLSessionWeChatArticleHTMLFetcher final : public WeChatArticleHTMLFetching {
 public:
  static constexpr std::size_t maximumResponseBytes = std::size_t{32} << 20;

  // The desktop client's browser identity.
  static const std::string& weChatMacUserAgent();

  // `timeout` bounds the whole exchange, in seconds (12 in the application).
  URLSessionWeChatArticleHTMLFetcher(std::shared_ptr<HttpClient> session, double timeout);

  // GET of the signed link (never the redacted one) with the client's user agent, a referrer on
  // the article host and Chinese HTML-first negotiation, never reaching this machine or its local
  // network (sendWithinReach: HttpError RefusedAddress). A status outside 200...299 is httpStatus,
  // an empty body emptyBody; the body is read as UTF-8, else as ISO Latin-1.
  WeChatArticleHTMLResponse fetchHTML(const WeChatArticleCandidate& candidate, std::stop_token stop = {}) override;

 private:
  std::shared_ptr<HttpClient> session_;
  double timeout_;
};

class CacheFirstWeChatArticleHTMLFetcher final : public WeChatArticleNetworkHTMLFetching {
 public:
  static constexpr std::size_t maximumCacheFileBytes = std::size_t{32} << 20;
  static constexpr std::size_t maximumInflatedBytes = std::size_t{32} << 20;

  CacheFirstWeChatArticleHTMLFetcher(std::shared_ptr<WeChatArticleHTMLFetching> networkFetcher,
                                     const WeChatFileManager& fileManager);

  // The cached page of the candidate when there is one that is not blank, else the network
  // fetcher's answer (its failure included).
  WeChatArticleHTMLResponse fetchHTML(const WeChatArticleCandidate& candidate, std::stop_token stop = {}) override;
  // The network fetcher's fetchHTML; the cache is not read.
  WeChatArticleHTMLResponse fetchNetworkHTML(const WeChatArticleCandidate& candidate,
                                             std::stop_token stop = {}) override;

  // The page held by the candidate's cache file. Throws WeChatArticleFetchError
  // (cacheBodyUnavailable: no file, no gzip body, a file over the cap, or a page that does not
  // belong to the candidate; unsupportedEncoding: a body that does not inflate) or the file
  // system's error.
  std::string cachedPage(const WeChatArticleCandidate& candidate) const;

 private:
  std::shared_ptr<WeChatArticleHTMLFetching> networkFetcher_;
  const WeChatFileManager& fileManager_;
};

// The first gzip member of a cache entry: from the first 0x1F 0x8B 0x08 to the end; nothing
// without one.
std::optional<std::string_view> weChatCachedGzipBody(std::string_view data);
// Inflates one gzip member (bytes after it are ignored). Throws
// WeChatArticleFetchError::unsupportedEncoding for empty, corrupt or truncated input, an empty
// result, or more than maxBytes of output.
std::string inflateWeChatGzipBody(std::string_view body, std::size_t maxBytes);
// Whether the page in a cache entry is the candidate's own article: the entry's key (the link
// stored before the body) or the page's own address (its og:url or msg_link) has the candidate's
// identity. Links to other articles inside a page never count.
bool weChatCachedPageBelongsTo(const WeChatArticleCandidate& candidate, std::string_view bytesBeforeBody,
                               std::string_view page);
// UTF-8 as it is, else every byte read as ISO Latin-1.
std::string decodeWeChatPageBytes(std::string_view bytes);

}  // namespace ls
