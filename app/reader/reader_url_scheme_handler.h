#pragma once

// The reader page's own URL schemes. The page has no file access; everything it loads from this
// machine comes through here:
//   larkspan-reader://page/<UUID>.html   a page file of the reader cache folder (or, when that
//                                        could not be written, the page text held in memory)
//   larkspan-reader://page/scripts/<name>.js   one of the page's head scripts
//   larkspan-image://article-images/<64 hex digits>   an image of the article image cache
//   larkspan-image://remote/<page>/<address>   a remote image of a page, fetched by the app's HTTP
//                                              client no further than the page's article reaches
// Nothing else is served: names are checked against their pattern, so no request can reach a
// file outside those two folders. The page reaches the network only through these addresses: the
// profile's request interceptor (ReaderRequestInterceptor) turns its remote image requests into
// them and blocks every other request that would leave the app.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

#include "app/reader/reader_page_serving.h"
#include "core/net/network_reach.h"

namespace ls {

// Registers both schemes with the web engine. Must run before the web engine starts (loading the
// web engine parts does it first); calling it again is harmless.
void registerReaderUrlSchemes();

class ReaderUrlSchemeHandler : public QWebEngineUrlSchemeHandler, public ReaderPageServing {
  Q_OBJECT
 public:
  // `cachesRoot` holds the "reader-webview" folder; `imageCacheFolder` is the article image cache.
  ReaderUrlSchemeHandler(std::filesystem::path cachesRoot, std::filesystem::path imageCacheFolder,
                         QObject* parent = nullptr);
  ~ReaderUrlSchemeHandler() override;

  void requestStarted(QWebEngineUrlRequestJob* job) override;

  // The address of a page file name (as written by ReaderWebDocumentStorage).
  static QUrl pageUrl(const std::string& documentFileName) { return readerPageUrl(documentFileName); }
  QUrl holdInMemory(const QString& key, QByteArray page) override;
  void dropMemoryPage(const QString& key) override;
  void setPageSource(const QString& key, const QUrl& page, const std::string& sourceUrl) override;

  // The address through which the page at `page` gets the remote image at `image`; empty when
  // the page is none this handler serves images for.
  QUrl remoteImageAddress(const QUrl& page, const QUrl& image) const;

 private:
  struct PageReach {
    QString page;  // the page's file name
    NetworkReach reach;
  };

  void servePage(QWebEngineUrlRequestJob* job);
  void serveImage(QWebEngineUrlRequestJob* job);
  void serveRemoteImage(QWebEngineUrlRequestJob* job);

  std::filesystem::path pageFolder_;
  std::filesystem::path imageFolder_;
  mutable std::mutex mutex_;
  std::map<QString, std::pair<std::string, QByteArray>> memoryPages_;  // key -> (name, page)
  std::map<QString, PageReach> pageReach_;                             // key -> its latest page
  // Stops the remote image fetches still running when the handler goes.
  std::stop_source stop_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Sends the reader page's remote image requests through the handler (remoteImageAddress) and
// blocks every other request that would leave the app's own schemes.
class ReaderRequestInterceptor : public QWebEngineUrlRequestInterceptor {
  Q_OBJECT
 public:
  ReaderRequestInterceptor(const ReaderUrlSchemeHandler& handler, QObject* parent = nullptr)
      : QWebEngineUrlRequestInterceptor(parent), handler_(handler) {}
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;

 private:
  const ReaderUrlSchemeHandler& handler_;
};

// The image content type the bytes show, or empty when they are not an image the cache keeps.
QByteArray readerImageContentType(const QByteArray& bytes);

}  // namespace ls
