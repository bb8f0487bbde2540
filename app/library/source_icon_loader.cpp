/*
 * Turns a host key into a decoded icon, answering from memory where it can. A first request
 * fetches and decodes on the network pool; a watcher brings the result back to the loader's
 * thread, where it is stored and announced. The maps are touched on that thread alone, so they
 * need no lock.
 */
#include "app/library/source_icon_loader.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include "app/library/favicon_diagnostics.h"
#include "app/library/favicon_loader.h"
#include "app/library/source_icon_rules.h"
#include "app/services/network_pool.h"

namespace ls {

SourceIconLoader::SourceIconLoader(Fetch fetch, FaviconDiagnostics* diagnostics, QObject* parent)
    : QObject(parent), fetch_(std::move(fetch)), diagnostics_(diagnostics ? diagnostics : &FaviconDiagnostics::shared()) {
  if (!fetch_) {
    fetch_ = [](const std::string& host, std::stop_token stop) {
      return FaviconLoader::shared().loadIcon(host, std::move(stop));
    };
  }
}

std::optional<QImage> SourceIconLoader::decodeIcon(const std::string& bytes, const std::string& host,
                                                   FaviconDiagnostics& diagnostics) {
  QImage image;
  // Oversized bytes are refused before decoding and recorded the same way.
  if (bytes.size() <= kFaviconMaxBytes &&
      image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())) && !image.isNull())
    return image;
  diagnostics.record(host, FaviconDiagnostics::FailureReason::decodeFailed,
                     SourceIconRules::decodeFailureDetail(bytes.size()));
  return std::nullopt;
}

std::optional<QImage> SourceIconLoader::icon(const QString& hostKey) {
  if (auto it = images_.find(hostKey); it != images_.end()) return *it;
  if (hostKey.isEmpty() || requested_.contains(hostKey)) return std::nullopt;
  // Never taken out again, so a host that gave no icon is not asked twice by this loader.
  requested_.insert(hostKey);
  using Result = std::optional<QImage>;
  auto* watcher = new QFutureWatcher<Result>(this);
  // Connected before setFuture, so a quick result cannot finish unheard.
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, hostKey] {
    const Result image = watcher->result();
    watcher->deleteLater();
    if (!image) return;  // the letter tile stays
    images_.insert(hostKey, *image);
    emit iconReady(hostKey);
  });
  NetworkPool& network = NetworkPool::shared();
  // The job captures copies and not the loader, which may be gone before it ends; the diagnostics
  // object has to outlive it.
  watcher->setFuture(QtConcurrent::run(&network.threads(), [fetch = fetch_, diagnostics = diagnostics_,
                                                            host = hostKey.toStdString(),
                                                            stop = network.stopToken()]() -> Result {
    auto bytes = fetch(host, stop);
    if (!bytes) return std::nullopt;
    return decodeIcon(*bytes, host, *diagnostics);
  }));
  return std::nullopt;
}

}  // namespace ls
