#pragma once

// The reader page's own URL schemes. The page has no file access; everything it loads from this
// machine comes through here:
//   larkspan-reader://page/<UUID>.html   a page file of the reader cache folder (or, when that
//                                        could not be written, the page text held in memory)
//   larkspan-reader://page/scripts/<name>.js   one of the page's head scripts
//   larkspan-image://article-images/<64 hex digits>   an image of the article image cache
// Nothing else is served: names are checked against their pattern, so no request can reach a
// file outside those two folders.

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include "app/reader/reader_page_serving.h"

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

  void requestStarted(QWebEngineUrlRequestJob* job) override;

  // The address of a page file name (as written by ReaderWebDocumentStorage).
  static QUrl pageUrl(const std::string& documentFileName) { return readerPageUrl(documentFileName); }
  QUrl holdInMemory(const QString& key, QByteArray page) override;
  void dropMemoryPage(const QString& key) override;

 private:
  void servePage(QWebEngineUrlRequestJob* job);
  void serveImage(QWebEngineUrlRequestJob* job);

  std::filesystem::path pageFolder_;
  std::filesystem::path imageFolder_;
  std::mutex mutex_;
  std::map<QString, std::pair<std::string, QByteArray>> memoryPages_;  // key -> (name, page)
};

// The image content type the bytes show, or empty when they are not an image the cache keeps.
QByteArray readerImageContentType(const QByteArray& bytes);

}  // namespace ls
