/*
 * Builds the web engine side of the reader and joins it to the host. The profile sends both reader
 * schemes to one handler, and the surface gives a page its scripts and web channel. A message then
 * travels from the page's postMessage through the shim and the bridge to the attached host, while
 * loads and scripts go the other way through the surface. Attach a host before loading: without
 * one the page refuses each navigation it is asked about, and the bridge drops what it receives.
 */
#include "app/reader/reader_web_page.h"

#include <QFile>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include "app/reader/reader_page_scripts.h"
#include "app/reader/reader_url_scheme_handler.h"
#include "app/reader/reader_web_view_host.h"
#include "core/cleaning/article_image_address.h"

namespace ls {
namespace {

// Empty when the resource cannot be opened; the shim then finds no QWebChannel and its messages
// stay in the queue.
QString webChannelClientScript() {
  QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

QWebEngineScript mainFrameScript(const QString& name, const QString& source,
                                 QWebEngineScript::InjectionPoint point) {
  QWebEngineScript script;
  script.setName(name);
  script.setSourceCode(source);
  script.setInjectionPoint(point);
  // The main world shares its window object with the page's own scripts and with the surface's
  // runJavaScript, so functions defined on window in one can be called from the other.
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  return script;
}

}  // namespace

void ReaderScriptBridge::post(const QString& channel, const QString& messageJson) {
  if (handler) handler(channel, messageJson);
}

ReaderScriptBridge* publishReaderBridge(QWebChannel& channel) {
  // As a child of the channel the bridge lives exactly as long as the channel does, so nobody else
  // may delete it.
  auto* bridge = new ReaderScriptBridge(&channel);
  bridge->setObjectName(QString::fromLatin1(kReaderBridgeObjectName));
  channel.registerObject(QString::fromLatin1(kReaderBridgeObjectName), bridge);
  return bridge;
}

QString readerMessageShimScript() {
  // The channel connects asynchronously, so messages posted before that wait in a queue and are
  // sent in order once the bridge is there. A body that JSON cannot express, such as undefined, is
  // dropped. The __lsShim mark makes a second run in the same window do nothing. %1 becomes the
  // bridge's object name, which must match the one it is registered under.
  static const QString shim = QStringLiteral(R"JS(
(function () {
  if (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.__lsShim) return;
  var bridge = null;
  var queue = [];
  function send(name, body) {
    var text;
    try { text = JSON.stringify(body); } catch (e) { return; }
    if (typeof text !== 'string') return;
    if (bridge) bridge.post(name, text); else queue.push([name, text]);
  }
  function handler(name) { return { postMessage: function (body) { send(name, body); } }; }
  window.webkit = window.webkit || {};
  window.webkit.messageHandlers = {
    __lsShim: {},
    larkspanSelection: handler('larkspanSelection'),
    larkspanScrollPosition: handler('larkspanScrollPosition')
  };
  if (typeof QWebChannel === 'undefined' || !window.qt || !qt.webChannelTransport) return;
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.%1;
    var pending = queue;
    queue = [];
    for (var i = 0; i < pending.length; i++) bridge.post(pending[i][0], pending[i][1]);
  });
})();
)JS").arg(QString::fromLatin1(kReaderBridgeObjectName));
  return shim;
}

QList<QWebEngineScript> readerPageUserScripts() {
  const auto selection = ReaderPageScripts::selectionAndScrollScript();
  // The client library comes first in the same source because the shim uses QWebChannel as soon as
  // it runs. Injecting both at document creation means the message handlers exist before the
  // selection script starts at document ready.
  return {mainFrameScript(QStringLiteral("larkspan-message-shim"),
                          webChannelClientScript() + QLatin1Char('\n') + readerMessageShimScript(),
                          QWebEngineScript::DocumentCreation),
          mainFrameScript(QStringLiteral("larkspan-selection-and-scroll"),
                          QString::fromUtf8(selection.data(), static_cast<qsizetype>(selection.size())),
                          QWebEngineScript::DocumentReady)};
}

QWebEngineProfile* createReaderWebProfile(ReaderUrlSchemeHandler& handler, QObject* parent) {
  auto* profile = new QWebEngineProfile(parent);  // off the record: nothing of the page is kept on disk
  profile->installUrlSchemeHandler(kReaderPageScheme, &handler);
  profile->installUrlSchemeHandler(QByteArray(kArticleImageScheme.data(), static_cast<qsizetype>(kArticleImageScheme.size())),
                                   &handler);
  profile->setUrlRequestInterceptor(new ReaderRequestInterceptor(handler, profile));
  QWebEngineSettings* settings = profile->settings();
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  // Loading a page does not pull the keyboard focus into the view.
  settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
  return profile;
}

ReaderWebEnginePage::ReaderWebEnginePage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {}

bool ReaderWebEnginePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  // The host is held by a guarded pointer, so this also refuses navigation after the host has been
  // destroyed.
  if (!host_) return false;
  return host_->decideNavigation(url, type == NavigationTypeLinkClicked, isMainFrame);
}

ReaderWebPageSurface::ReaderWebPageSurface(ReaderWebEnginePage& page)
    : page_(&page), channel_(new QWebChannel(&page)), bridge_(publishReaderBridge(*channel_)) {
  // Channel and scripts must be in place before the first load, since the shim is injected when
  // the document is created.
  page.setWebChannel(channel_);
  page.scripts().insert(readerPageUserScripts());
}

void ReaderWebPageSurface::attach(ReaderWebViewHost& host) {
  if (!page_) return;
  page_->setHost(&host);
  // The bridge's handler is a plain function that can outlive the host, so it has to check this
  // pointer. The connections below also end by themselves with the host, which is their context
  // object.
  QPointer<ReaderWebViewHost> guarded(&host);
  bridge_->handler = [guarded](const QString& channel, const QString& json) {
    if (guarded) guarded->receiveScriptMessage(channel, json);
  };
  QObject::connect(page_, &QWebEnginePage::loadStarted, &host, [guarded] {
    if (guarded) guarded->loadStarted();
  });
  QObject::connect(page_, &QWebEnginePage::loadFinished, &host, [guarded](bool ok) {
    if (guarded) guarded->loadFinished(ok);
  });
  QObject::connect(page_, &QWebEnginePage::newWindowRequested, &host, [guarded](QWebEngineNewWindowRequest& request) {
    if (guarded) guarded->newWindowRequested(request.requestedUrl(), request.isUserInitiated());
  });
}

void ReaderWebPageSurface::load(const QUrl& url) {
  if (page_) page_->load(url);
}

void ReaderWebPageSurface::runJavaScript(const QString& script, std::function<void(const QVariant&)> callback) {
  if (!page_) {
    // With the page gone the callback still runs, but from the event loop, so a caller never sees
    // it run inside its own call.
    QTimer::singleShot(0, [callback = std::move(callback)] { callback(QVariant()); });
    return;
  }
  page_->runJavaScript(script, QWebEngineScript::MainWorld,
                       [callback = std::move(callback)](const QVariant& value) { callback(value); });
}

void ReaderWebPageSurface::setBackgroundColor(const QColor& color) {
  if (page_) page_->setBackgroundColor(color);
}

}  // namespace ls
