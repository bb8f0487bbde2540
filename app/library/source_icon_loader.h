#pragma once

// Site icons for the article rows, decoded off the interface thread: a request runs the favicon
// pipeline on the thread pool and reports the decoded image (or none) once; images are kept per
// host for the run, so rows that scroll back in ask nothing again. Bytes that do not decode leave
// one decodeFailed record. Main thread only.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace ls {

class FaviconDiagnostics;

class SourceIconLoader : public QObject {
  Q_OBJECT

 public:
  // The icon bytes of a host; runs on the network pool, whose stop ends it early. Defaults to the
  // shared favicon loader.
  using Fetch = std::function<std::optional<std::string>(const std::string& host, std::stop_token stop)>;

  explicit SourceIconLoader(Fetch fetch = {}, FaviconDiagnostics* diagnostics = nullptr, QObject* parent = nullptr);

  // The bytes as an image; nothing, with one decodeFailed record, when they are no image.
  static std::optional<QImage> decodeIcon(const std::string& bytes, const std::string& host,
                                          FaviconDiagnostics& diagnostics);

  // The image when one is known; otherwise starts one request for the host (none for an empty one).
  std::optional<QImage> icon(const QString& hostKey);
  bool hasIcon(const QString& hostKey) const { return images_.contains(hostKey); }

 signals:
  void iconReady(const QString& hostKey);

 private:
  Fetch fetch_;
  FaviconDiagnostics* diagnostics_;
  QHash<QString, QImage> images_;
  QSet<QString> requested_;
};

}  // namespace ls
