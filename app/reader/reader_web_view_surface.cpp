/*
 * Joins the reader's host to a QML web view and builds the web engine profile its pages load
 * through. Requests go out as signals, loadRequested and scriptRequested, and the view's answers
 * come back through the invokable methods, which pass them to the host or to a waiting script
 * callback. Page messages take a separate path, from the web channel through the bridge's handler
 * to the host. The environment supplies profile and scheme handler to the surfaces, so an override
 * has to be set before a surface's profile is first read.
 */
#include "app/reader/reader_web_view_surface.h"

#include <QCoreApplication>
#include <QQmlWebChannel>
#include <QQuickWebEngineProfile>
#include <QTimer>

#include "app/reader/reader_url_scheme_handler.h"
#include "app/reader/reader_web_page.h"
#include "app/reader/reader_web_view_host.h"
#include "core/channel/distribution_channel.h"
#include "core/cleaning/article_image_address.h"
#include "core/log/log.h"
#include "import/images/article_image_cache.h"

namespace ls {
namespace {

ReaderWebEnvironment* sharedOverride = nullptr;

}  // namespace

ReaderWebEnvironment::ReaderWebEnvironment(std::filesystem::path cachesRoot, std::filesystem::path imageFolder)
    : cachesRoot_(std::move(cachesRoot)),
      handler_(std::make_unique<ReaderUrlSchemeHandler>(cachesRoot_, std::move(imageFolder))),
      owner_(std::make_unique<QObject>()) {}

ReaderWebEnvironment::~ReaderWebEnvironment() = default;

ReaderWebEnvironment& ReaderWebEnvironment::shared() {
  if (sharedOverride) return *sharedOverride;
  // Lives until the process ends: pages may still ask for resources while windows close.
  static ReaderWebEnvironment* environment =
      new ReaderWebEnvironment(DistributionChannel::current().cachesDirectory(), ArticleImageCache::shared().directory());
  return *environment;
}

void ReaderWebEnvironment::setShared(ReaderWebEnvironment* environment) { sharedOverride = environment; }

// The profile is a child of owner_, which is declared after handler_ and therefore destroyed
// before it. Swapping those two members would leave a live profile pointing at a deleted scheme
// handler.
QQuickWebEngineProfile* ReaderWebEnvironment::profile() {
  if (profile_) return profile_;
  // Off the record: nothing of the page is kept on disk.
  profile_ = new QQuickWebEngineProfile(owner_.get());
  profile_->installUrlSchemeHandler(kReaderPageScheme, handler_.get());
  profile_->installUrlSchemeHandler(
      QByteArray(kArticleImageScheme.data(), static_cast<qsizetype>(kArticleImageScheme.size())), handler_.get());
  profile_->setUrlRequestInterceptor(new ReaderRequestInterceptor(*handler_, profile_));
  // The profile's script collection has no public C++ type; its invokable insert takes scripts.
  auto* scripts = profile_->property("userScripts").value<QObject*>();
  // The && stops at the first failed insert, so later scripts are not tried and a single error is
  // logged; the profile is still returned.
  bool inserted = scripts != nullptr;
  for (const QWebEngineScript& script : readerPageUserScripts()) {
    inserted = inserted && QMetaObject::invokeMethod(scripts, "insert", Q_ARG(QWebEngineScript, script));
  }
  if (!inserted) logger("reader").error("the reader profile's page scripts could not be installed");
  return profile_;
}

ReaderWebViewSurface::ReaderWebViewSurface(QObject* parent)
    : QObject(parent), channel_(new QQmlWebChannel(this)), bridge_(publishReaderBridge(*channel_)) {}

ReaderWebViewSurface::~ReaderWebViewSurface() {
  // Pending scripts answer nothing once the view is gone.
  pendingScripts_.clear();
}

QQuickWebEngineProfile* ReaderWebViewSurface::profile() const { return ReaderWebEnvironment::shared().profile(); }

void ReaderWebViewSurface::setHost(ReaderWebViewHost* host) {
  host_ = host;
  QPointer<ReaderWebViewHost> guarded(host);
  // The lambda holds a guarded pointer because the bridge can outlive the host; a message that
  // arrives after the host is gone is dropped.
  bridge_->handler = [guarded](const QString& channel, const QString& json) {
    if (guarded) guarded->receiveScriptMessage(channel, json);
  };
}

void ReaderWebViewSurface::load(const QUrl& url) { emit loadRequested(url); }

void ReaderWebViewSurface::runJavaScript(const QString& script, std::function<void(const QVariant&)> callback) {
  const int id = nextScriptId_++;
  // Stored before the signal goes out, since a directly connected view may answer while emit is
  // still running.
  pendingScripts_.insert(id, std::move(callback));
  emit scriptRequested(id, script);
}

void ReaderWebViewSurface::scriptFinished(int id, const QVariant& value) {
  // take() removes the entry, so a second answer for the same id, or one for an unknown id, yields
  // an empty function and is ignored.
  auto callback = pendingScripts_.take(id);
  if (!callback) return;
  // Never inside the view's own call: the host may start the next script from the callback.
  QTimer::singleShot(0, this, [callback = std::move(callback), value] { callback(value); });
}

void ReaderWebViewSurface::setBackgroundColor(const QColor& color) {
  if (color == background_) return;
  background_ = color;
  emit backgroundColorChanged();
}

bool ReaderWebViewSurface::acceptNavigation(const QUrl& url, bool linkClicked, bool mainFrame) {
  // With no host to judge it, a navigation is refused.
  if (!host_) return false;
  return host_->decideNavigation(url, linkClicked, mainFrame);
}

void ReaderWebViewSurface::requestNewWindow(const QUrl& url, bool userInitiated) {
  if (host_) host_->newWindowRequested(url, userInitiated);
}

void ReaderWebViewSurface::loadingFinished(bool ok) {
  if (host_) host_->loadFinished(ok);
}

}  // namespace ls
