/*
 * Gets the HTML of an article, from the client's cache file when that holds the article's own
 * page, and from the network otherwise. The cache path finds the gzip data in the file, inflates
 * and decodes it, then checks that the page belongs to the candidate; a failure on the way sends
 * fetchHTML on to the network fetcher. The network path sends one request and turns an unusable
 * answer into a WeChatArticleFetchError. Both paths decode bytes with the same function, so
 * callers get UTF-8 text either way.
 */
#include "import/wechat/wechat_article_html_fetchers.h"

#include <zlib.h>

#include <climits>
#include <cmath>

#include "core/cleaning/site_hosts.h"
#include "core/net/http_client.h"
#include "core/net/network_reach.h"
#include "core/text/text.h"
#include "core/wechat/wechat_article_cache_scanner.h"
#include "core/wechat/wechat_file_manager.h"
#include "import/wechat/wechat_article_page_parsing.h"

namespace ls {
namespace {

std::string fetchErrorDescription(WeChatArticleFetchError::Kind kind, int statusCode) {
  using Kind = WeChatArticleFetchError::Kind;
  switch (kind) {
    case Kind::httpStatus: return "微信文章抓取失败：HTTP " + std::to_string(statusCode);
    case Kind::invalidResponse: return "微信文章抓取响应无效";
    case Kind::emptyBody: return "微信文章抓取失败：空 HTML";
    case Kind::unsupportedEncoding: return "微信文章抓取失败：无法解码 HTML";
    case Kind::cacheBodyUnavailable: return "微信缓存中没有可读取的文章正文";
  }
  // Reached only by a kind outside the cases above.
  return {};
}

// Each Latin-1 byte is its own code point, so those from 0x80 up become two bytes: E9 turns into
// C3 A9. Doubling the size therefore reserves enough for any input.
std::string latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else {
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

// The identity key of an address found in a page or an entry key; HTML-escaped ampersands allowed.
bool hasIdentity(std::string_view address, const std::string& identityKey) {
  // An address without an identity key matches nothing.
  auto key = WeChatArticleCacheScanner::articleIdentityKey(address);
  return key && *key == identityKey;
}

}  // namespace

WeChatArticleFetchError::WeChatArticleFetchError(Kind kind, int statusCode)
    : kind_(kind), statusCode_(statusCode), description_(fetchErrorDescription(kind, statusCode)) {}

// Never fails: a single invalid byte makes the whole page be read as Latin-1, where every byte has
// a meaning. ASCII bytes stay as they are, so the markup can still be searched.
std::string decodeWeChatPageBytes(std::string_view bytes) {
  if (text::isValidUtf8(bytes)) return std::string(bytes);
  return latin1ToUtf8(bytes);
}

// --- network ---

const std::string& URLSessionWeChatArticleHTMLFetcher::weChatMacUserAgent() {
  static const std::string agent = std::string("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)") + " " +
                                   "AppleWebKit/537.36 (KHTML, like Gecko)" + " " +
                                   "MicroMessenger/8.0.0 MacWechat Safari/537.36";
  return agent;
}

URLSessionWeChatArticleHTMLFetcher::URLSessionWeChatArticleHTMLFetcher(std::shared_ptr<HttpClient> session,
                                                                       double timeout)
    : session_(std::move(session)), timeout_(timeout) {}

WeChatArticleHTMLResponse URLSessionWeChatArticleHTMLFetcher::fetchHTML(const WeChatArticleCandidate& candidate,
                                                                        std::stop_token stop) {
  HttpRequest request;
  request.url = candidate.signedURL.string();
  request.userAgent = weChatMacUserAgent();
  request.headers.set("User-Agent", weChatMacUserAgent());
  request.headers.set("Referer", "https://" + std::string(site_hosts::kWeChatArticleHost) + "/");
  request.headers.set("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
  request.headers.set("Accept-Language", "zh-CN,zh-Hans;q=0.9,en;q=0.7");
  // Infinity and NaN cannot be converted to an integer, so they, like zero and negative values,
  // leave the request's own limits in place. A timeout of 2.5 becomes 2500 ms.
  if (std::isfinite(timeout_) && timeout_ > 0) {
    const auto limit = std::chrono::milliseconds(static_cast<std::int64_t>(timeout_ * 1000));
    request.timeout = limit;
    // The connect limit is only ever lowered, so connecting cannot be allowed longer than the
    // whole request.
    request.connectTimeout = std::min(request.connectTimeout, limit);
  }
  request.maxResponseBytes = maximumResponseBytes;

  // The candidate's link came from the client's files or a copied text: outside input.
  const HttpResponse response = sendWithinReach(*session_, std::move(request), NetworkReach::internetOnly, stop);
  // Numbers below 100 are not HTTP statuses. Testing this first reports them as an invalid
  // response instead of an HTTP error.
  if (response.statusCode < 100) throw WeChatArticleFetchError::invalidResponse();
  if (!response.isSuccess()) throw WeChatArticleFetchError::httpStatus(response.statusCode);
  if (response.body.empty()) throw WeChatArticleFetchError::emptyBody();
  return WeChatArticleHTMLResponse{candidate, response.statusCode, response.headers.value("content-type").value_or(""),
                                   decodeWeChatPageBytes(response.body)};
}

// --- cache ---

std::optional<std::string_view> weChatCachedGzipBody(std::string_view data) {
  static constexpr std::string_view magic("\x1F\x8B\x08", 3);
  // Takes the first match; whatever precedes it is later searched for the entry's own link. The
  // result is a view into the data and is valid only as long as the data is.
  const std::size_t at = data.find(magic);
  if (at == std::string_view::npos) return std::nullopt;
  return data.substr(at);
}

std::string inflateWeChatGzipBody(std::string_view body, std::size_t maxBytes) {
  // zlib counts input in an unsigned int, so a larger body would be cut short by the cast below.
  if (body.empty() || body.size() > UINT_MAX) throw WeChatArticleFetchError::unsupportedEncoding();
  z_stream stream{};
  // 31 is zlib's largest window, 15, plus 16, which accepts a gzip wrapper only.
  if (inflateInit2(&stream, 31) != Z_OK) throw WeChatArticleFetchError::unsupportedEncoding();
  // Created only after inflateInit2 succeeded; it frees zlib's state on the return and on every
  // throw below.
  struct Closer {
    z_stream* stream;
    ~Closer() { inflateEnd(stream); }
  } closer{&stream};

  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  stream.avail_in = static_cast<uInt>(body.size());
  std::string out;
  unsigned char buffer[65536];
  for (;;) {
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    const int status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = sizeof buffer - stream.avail_out;
    // Checked before appending, so the output never grows past maxBytes however far a small body
    // expands. A page of exactly maxBytes passes.
    if (out.size() + produced > maxBytes) throw WeChatArticleFetchError::unsupportedEncoding();
    out.append(reinterpret_cast<const char*>(buffer), produced);
    // zlib reports the end only after the gzip checksum and length have matched. Bytes after that
    // point in the file are ignored, which is why the body may run to the end of the data.
    if (status == Z_STREAM_END) {
      if (out.empty()) throw WeChatArticleFetchError::unsupportedEncoding();
      return out;
    }
    if (status != Z_OK) throw WeChatArticleFetchError::unsupportedEncoding();
    // A member cut short: nothing more comes out and nothing is left to read.
    if (produced == 0 && stream.avail_in == 0) throw WeChatArticleFetchError::unsupportedEncoding();
  }
}

// Looks for the candidate's identity in three places: links before the body, the page's og:url,
// then its msg_link. One match is enough, and a different address in an earlier place does not
// rule out a later one.
bool weChatCachedPageBelongsTo(const WeChatArticleCandidate& candidate, std::string_view bytesBeforeBody,
                               std::string_view page) {
  for (const std::string& link : WeChatArticleCacheScanner::articleURLStrings(bytesBeforeBody))
    if (hasIdentity(link, candidate.identityKey)) return true;
  if (auto ogUrl = wechat_page::firstMetaContent(page, {"og:url"}); ogUrl && hasIdentity(*ogUrl, candidate.identityKey))
    return true;
  auto msgLink = wechat_page::firstJavaScriptStringValue(page, {"msg_link"});
  // The plain assignment form is searched only when the first lookup finds nothing; a msg_link
  // naming another article is not looked up again.
  if (!msgLink) {
    if (auto assigned = wechat_page::firstRegexQuotedJavaScriptString(page, R"(var\s+msg_link\s*=\s*(['"]))"))
      msgLink = std::move(assigned);
  }
  // A page that names no address at all is refused, so the cache is used only on positive
  // evidence.
  return msgLink && hasIdentity(*msgLink, candidate.identityKey);
}

// The file manager is held by reference and must outlive the fetcher; the network fetcher is
// shared.
CacheFirstWeChatArticleHTMLFetcher::CacheFirstWeChatArticleHTMLFetcher(
    std::shared_ptr<WeChatArticleHTMLFetching> networkFetcher, const WeChatFileManager& fileManager)
    : networkFetcher_(std::move(networkFetcher)), fileManager_(fileManager) {}

std::string CacheFirstWeChatArticleHTMLFetcher::cachedPage(const WeChatArticleCandidate& candidate) const {
  const std::string& path = candidate.sourceFilePath;
  if (path.empty() || !fileManager_.fileExists(path)) throw WeChatArticleFetchError::cacheBodyUnavailable();
  std::string data;
  try {
    data = fileManager_.contents(path, maximumCacheFileBytes);
  } catch (const WeChatFileTooLargeError&) {
    // The size error is reported as a missing cache body; other read errors leave this method
    // unchanged.
    throw WeChatArticleFetchError::cacheBodyUnavailable();
  }
  const auto body = weChatCachedGzipBody(data);
  if (!body) throw WeChatArticleFetchError::cacheBodyUnavailable();
  std::string page = decodeWeChatPageBytes(inflateWeChatGzipBody(*body, maximumInflatedBytes));
  // A cache entry can mention other articles; its page is used only for its own link.
  const std::string_view before = std::string_view(data).substr(0, data.size() - body->size());
  if (!weChatCachedPageBelongsTo(candidate, before, page)) throw WeChatArticleFetchError::cacheBodyUnavailable();
  return page;
}

WeChatArticleHTMLResponse CacheFirstWeChatArticleHTMLFetcher::fetchHTML(const WeChatArticleCandidate& candidate,
                                                                        std::stop_token stop) {
  std::optional<std::string> page;
  try {
    page = cachedPage(candidate);
  } catch (const std::exception&) {
    // No cached page; the network decides.
  }
  // A blank page counts as no page. A cached one is reported with status 200 although no request
  // was made, and with a fixed content type, as there is no header to read.
  if (page && !text::isBlank(*page))
    return WeChatArticleHTMLResponse{candidate, 200, std::string(WeChatArticleHTMLResponse::cachedContentType),
                                     std::move(*page)};
  // Errors from here reach the caller; only those of the cache attempt are swallowed.
  return networkFetcher_->fetchHTML(candidate, stop);
}

// Bypasses the cache even where fetchHTML would have answered from it.
WeChatArticleHTMLResponse CacheFirstWeChatArticleHTMLFetcher::fetchNetworkHTML(const WeChatArticleCandidate& candidate,
                                                                               std::stop_token stop) {
  return networkFetcher_->fetchHTML(candidate, stop);
}

}  // namespace ls
