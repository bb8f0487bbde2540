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
  virtual void dropMemoryPage(const QString& key) = 0;
};

}  // namespace ls
