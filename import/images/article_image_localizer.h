#pragma once

// Image localisation: the remote images of article HTML are downloaded into the article image
// cache and their sources rewritten to local addresses, so that an article keeps its pictures
// when the sites that served them change or vanish.
//
// Downloads are outside input. Only http and https addresses are fetched (redirects too); each
// body is capped in size and time; it is kept only when its own bytes are an image's
// (sniffArticleImageFormat), whatever the server calls it; the file's name is the SHA-256 of the
// address, never a name the server chose. The images of one article download concurrently, at
// most maxConcurrentDownloads at a time and maxConcurrentDownloadsPerHost from any one host.
//
// An article's HTML must not make the app reach into the user's own machine or network: an image
// on such a host (isLocalNetworkHost; at every redirect; and, where the app connects itself
// rather than a proxy, any address a host name resolves to outside the global internet) is
// fetched only for an article that itself came from such a host, a page the user reads from
// their own machine or network. Otherwise the image is not fetched and fails as
// "image_localization_local_network".

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/net/http_client.h"
#include "import/images/article_image_localization.h"

namespace ls {

class AppLocalDataWriteBarrier;
class ArticleImageCache;

namespace html {
class Element;
}

// The process-wide HTTP client of image downloads (libcurl; safe from any thread; connections
// are kept open for later images of the same servers).
HttpClient& sharedArticleImageSession();

class ArticleImageLocalizing {
 public:
  virtual ~ArticleImageLocalizing() = default;

  // Localises the images of the HTML of the article at `articleUrl` (empty when unknown, which
  // counts as a page from the internet), downloading through `session`. Never throws: whatever
  // fails is listed in the report, and those images keep their remote sources. A stop request
  // ends the downloads still running; their images count as failures.
  virtual ArticleImageLocalizationReport localizeImages(std::string_view html, std::string_view articleUrl,
                                                        HttpClient& session, std::stop_token stop = {}) const = 0;
  // The same through sharedArticleImageSession().
  ArticleImageLocalizationReport localizeImages(std::string_view html, std::string_view articleUrl,
                                                std::stop_token stop = {}) const;

  // The same for HTML the caller holds parsed as well: `container`'s children are the article (its
  // inner HTML is `html`), and the stored images' sources are rewritten in it too, so that the
  // HTML need not be parsed again. A localiser that rewrites nothing may leave the tree unread.
  virtual ArticleImageLocalizationReport localizeImagesIn(std::string_view html, html::Element& container,
                                                          std::string_view articleUrl, HttpClient& session,
                                                          std::stop_token stop = {}) const;
  ArticleImageLocalizationReport localizeImagesIn(std::string_view html, html::Element& container,
                                                  std::string_view articleUrl, std::stop_token stop = {}) const;

 protected:
  // The client of the overloads without one: sharedArticleImageSession().
  virtual HttpClient& defaultSession() const;
};

// Leaves the HTML as it is: no remote, localised or failed images.
class PassthroughArticleImageLocalizer final : public ArticleImageLocalizing {
 public:
  using ArticleImageLocalizing::localizeImages;
  ArticleImageLocalizationReport localizeImages(std::string_view html, std::string_view articleUrl,
                                                HttpClient& session, std::stop_token stop = {}) const override;
};

struct ArticleImageDownloadLimits {
  std::size_t maxConcurrentDownloads = 8;
  // What browsers allow themselves per host.
  std::size_t maxConcurrentDownloadsPerHost = 6;
  std::size_t maxImageBytes = std::size_t{20} << 20;
  std::chrono::milliseconds connectTimeout = std::chrono::seconds(10);
  // The whole exchange of one image, body included.
  std::chrono::milliseconds timeout = std::chrono::seconds(30);
  int maxRedirects = 5;
};

// The request of one image download within the limits (sent through sendWithinReach).
HttpRequest articleImageRequest(const std::string& url, const ArticleImageDownloadLimits& limits = {});

// The localiser over an image cache (the process-wide one by default). Files are written, and
// reused files refreshed, only under a permit of the write barrier, so nothing is written once
// local data removal has sealed it.
class SharedArticleImageLocalizer final : public ArticleImageLocalizing {
 public:
  explicit SharedArticleImageLocalizer(AppLocalDataWriteBarrier& writeBarrier);
  SharedArticleImageLocalizer(AppLocalDataWriteBarrier& writeBarrier, ArticleImageCache& cache,
                              ArticleImageDownloadLimits limits = {});
  // Downloading through `session` where no client is given, instead of the process-wide one.
  SharedArticleImageLocalizer(AppLocalDataWriteBarrier& writeBarrier, ArticleImageCache& cache,
                              ArticleImageDownloadLimits limits, std::shared_ptr<HttpClient> session);

  using ArticleImageLocalizing::localizeImages;
  using ArticleImageLocalizing::localizeImagesIn;
  ArticleImageLocalizationReport localizeImages(std::string_view html, std::string_view articleUrl,
                                                HttpClient& session, std::stop_token stop = {}) const override;
  ArticleImageLocalizationReport localizeImagesIn(std::string_view html, html::Element& container,
                                                  std::string_view articleUrl, HttpClient& session,
                                                  std::stop_token stop = {}) const override;

 protected:
  HttpClient& defaultSession() const override;

 private:
  // `container` gives the element holding the article, parsing it when it must; null when it
  // cannot.
  ArticleImageLocalizationReport localizeWithin(std::string_view html,
                                                const std::function<html::Element*()>& container,
                                                std::string_view articleUrl, HttpClient& session,
                                                std::stop_token stop) const;

  AppLocalDataWriteBarrier& writeBarrier_;
  ArticleImageCache& cache_;
  ArticleImageDownloadLimits limits_;
  std::shared_ptr<HttpClient> session_;  // null: the process-wide client
};

}  // namespace ls
