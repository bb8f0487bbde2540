#pragma once

// Getting the HTML page of a WeChat article candidate: the interfaces, the response and the
// fetch error whose descriptions the user reads in an import result.

#include <exception>
#include <optional>
#include <stop_token>
#include <string>

#include "core/wechat/wechat_article_candidate.h"

namespace ls {

struct WeChatArticleHTMLResponse {
  // The content type of a page read from the client's cache; its "source=wechat-cache" tells a
  // cached page from a network page.
  static constexpr std::string_view cachedContentType = "text/html; charset=UTF-8; source=wechat-cache";

  WeChatArticleCandidate candidate;
  int statusCode = 0;       // 200 for a cached page
  std::string contentType;  // empty when the response had none
  std::string html;         // decoded, untrimmed

  friend bool operator==(const WeChatArticleHTMLResponse&, const WeChatArticleHTMLResponse&) = default;
};

class WeChatArticleFetchError : public std::exception {
 public:
  enum class Kind { httpStatus, invalidResponse, emptyBody, unsupportedEncoding, cacheBodyUnavailable };

  static WeChatArticleFetchError httpStatus(int statusCode) { return {Kind::httpStatus, statusCode}; }
  static WeChatArticleFetchError invalidResponse() { return {Kind::invalidResponse, 0}; }
  static WeChatArticleFetchError emptyBody() { return {Kind::emptyBody, 0}; }
  static WeChatArticleFetchError unsupportedEncoding() { return {Kind::unsupportedEncoding, 0}; }
  static WeChatArticleFetchError cacheBodyUnavailable() { return {Kind::cacheBodyUnavailable, 0}; }

  Kind kind() const noexcept { return kind_; }
  // The status of httpStatus; 0 otherwise.
  int statusCode() const noexcept { return statusCode_; }
  const std::string& description() const noexcept { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

  friend bool operator==(const WeChatArticleFetchError& a, const WeChatArticleFetchError& b) {
    return a.kind_ == b.kind_ && a.statusCode_ == b.statusCode_;
  }

 private:
  WeChatArticleFetchError(Kind kind, int statusCode);

  Kind kind_;
  int statusCode_;
  std::string description_;
};

// Blocking: call from a worker thread. Throws WeChatArticleFetchError, or the transport's error
// (HttpError) unchanged.
class WeChatArticleHTMLFetching {
 public:
  virtual ~WeChatArticleHTMLFetching() = default;
  virtual WeChatArticleHTMLResponse fetchHTML(const WeChatArticleCandidate& candidate, std::stop_token stop = {}) = 0;
};

// A fetcher that can also go to the network past any cached copy.
class WeChatArticleNetworkHTMLFetching : public WeChatArticleHTMLFetching {
 public:
  virtual WeChatArticleHTMLResponse fetchNetworkHTML(const WeChatArticleCandidate& candidate,
                                                     std::stop_token stop = {}) = 0;
};

}  // namespace ls
