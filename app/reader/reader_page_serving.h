#pragma once

// The reader page's addresses and the pages it serves from memory, without the web engine: the
// host that drives a page uses these, the scheme handler (ReaderUrlSchemeHandler) serves them.

#include <string>

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace ls {

inline constexpr const char* kReaderPageScheme = "larkspan-reader";
inline constexpr const char* kReaderPageHost = "page";

// The address of a page file name (as written by ReaderWebDocumentStorage).
inline QUrl readerPageUrl(const std::string& documentFileName) {
  QUrl url;
  url.setScheme(QString::fromLatin1(kReaderPageScheme));
  url.setHost(QString::fromLatin1(kReaderPageHost));
  url.setPath("/" + QString::fromStdString(documentFileName));
  return url;
}

class ReaderPageServing {
 public:
  virtual ~ReaderPageServing() = default;
  // Holds a page in memory under a fresh name and returns its address; used when the page file
  // cannot be written. The previous memory page of the same key is dropped.
  virtual QUrl holdInMemory(const QString& key, QByteArray page) = 0;
  // Drops the key's page from memory, and its source (setPageSource) with it.
  virtual void dropMemoryPage(const QString& key) = 0;
  // The page at `page` (the latest of `key`) shows an article that comes from `sourceUrl`: its
  // remote images are fetched no further than that address reaches (network_reach.h). The
  // previous page of the same key gets none any more.
  virtual void setPageSource(const QString& key, const QUrl& page, const std::string& sourceUrl) = 0;
};

}  // namespace ls
