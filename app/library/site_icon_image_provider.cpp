/*
 * Answers image requests with a pair of objects: a response handed to the engine and a job that
 * works on the network pool. The job looks for a shipped picture, then fetches and decodes, and
 * emits its image once. The response stores that image and reports that it has finished.
 */
#include "app/library/site_icon_image_provider.h"

#include <QImage>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>

#include "app/library/favicon_diagnostics.h"
#include "app/library/favicon_loader.h"
#include "app/library/site_icon_pictures.h"
#include "app/library/source_icon_loader.h"
#include "app/services/network_pool.h"

namespace ls {
namespace {

// Runs on the network pool and hands its image over by a queued signal, so that a response the
// engine has already dropped is never reached.
class SiteIconJob : public QObject {
  Q_OBJECT
 public:
  SiteIconJob(QString host, QSize size, SiteIconImageProvider::Fetch fetch)
      : host_(std::move(host)), size_(size), fetch_(std::move(fetch)) {}

  void run(const std::stop_token& stop) {
    QImage image;
    const std::string host = host_.toStdString();
    if (auto shipped = SiteIconPictures::forHost(host, size_)) {
      image = *shipped;
    } else if (fetch_ && !host.empty()) {
      if (auto bytes = fetch_(host, stop)) {
        // Keeping the aspect ratio means the result can be smaller than asked in one dimension; an
        // empty size keeps the decoded one.
        if (auto decoded = SourceIconLoader::decodeIcon(*bytes, host, FaviconDiagnostics::shared()))
          image = size_.isEmpty() ? *decoded : decoded->scaled(size_, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      }
    }
    // Emitted with a null image too, since the response finishes only through this signal.
    emit done(image);
  }

 signals:
  void done(const QImage& image);

 private:
  QString host_;
  QSize size_;
  SiteIconImageProvider::Fetch fetch_;
};

class SiteIconResponse : public QQuickImageResponse {
 public:
  explicit SiteIconResponse(QString host) : host_(std::move(host)) {}

  QQuickTextureFactory* textureFactory() const override { return QQuickTextureFactory::textureFactoryForImage(image_); }
  // A non-empty string is how the engine learns that the request failed.
  QString errorString() const override { return image_.isNull() ? QStringLiteral("no icon for ") + host_ : QString(); }

  void take(const QImage& image) {
    image_ = image;
    emit finished();
  }

 private:
  QString host_;
  QImage image_;
};

}  // namespace

SiteIconImageProvider::SiteIconImageProvider(Fetch fetch) : fetch_(std::move(fetch)) {}

SiteIconImageProvider::Fetch SiteIconImageProvider::liveFetch() {
  return [](const std::string& host, std::stop_token stop) {
    return FaviconLoader::shared().loadIcon(host, std::move(stop));
  };
}

QQuickImageResponse* SiteIconImageProvider::requestImageResponse(const QString& id, const QSize& requestedSize) {
  auto* response = new SiteIconResponse(id);
  auto* job = new SiteIconJob(id, requestedSize, fetch_);
  // Connected before the job starts, so its signal cannot be missed. The emit comes from a pool
  // thread, so the image travels as a copy in a queued event and the job may be deleted straight
  // after.
  QObject::connect(job, &SiteIconJob::done, response, &SiteIconResponse::take);
  NetworkPool::shared().start([job](std::stop_token stop) {
    job->run(stop);
    delete job;
  });
  return response;
}

}  // namespace ls

#include "site_icon_image_provider.moc"
