#pragma once

// The reader's web engine set-up: a private profile that serves the reader schemes and never
// reads local files, a page that asks the host about every navigation, and the message channels
// "larkspanSelection" and "larkspanScrollPosition" carried by a web channel behind a small
// window.webkit.messageHandlers stand-in, so the page scripts post messages as written.

#include <functional>

#include <QObject>
#include <QPointer>
#include <QList>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include "app/reader/reader_web_surface.h"

class QWebChannel;
class QWebEngineProfile;

namespace ls {

class ReaderUrlSchemeHandler;
class ReaderWebViewHost;

// Receives what the page posts: the channel name and the JSON text of the message body.
class ReaderScriptBridge : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  std::function<void(const QString& channel, const QString& messageJson)> handler;
  Q_INVOKABLE void post(const QString& channel, const QString& messageJson);
};

// The object name the bridge has on the web channel.
inline constexpr const char* kReaderBridgeObjectName = "larkspanReaderBridge";

// The page's one bridge, made and published on the page's one channel (owned by the channel).
// Every reader page is served this way, with or without a view.
ReaderScriptBridge* publishReaderBridge(QWebChannel& channel);

// The scripts every reader page gets before its own: the web channel client and the stand-in for
// window.webkit.messageHandlers (document creation), and the selection-and-scroll script
// (document ready); all main frame only.
QString readerMessageShimScript();

// Those scripts, ready for a page's or a profile's script collection.
QList<QWebEngineScript> readerPageUserScripts();

// A private, off-the-record profile with the reader schemes and their request interceptor
// installed; owned by `parent`. The handler must outlive it.
QWebEngineProfile* createReaderWebProfile(ReaderUrlSchemeHandler& handler, QObject* parent);

class ReaderWebEnginePage : public QWebEnginePage {
  Q_OBJECT
 public:
  ReaderWebEnginePage(QWebEngineProfile* profile, QObject* parent = nullptr);
  void setHost(ReaderWebViewHost* host) { host_ = host; }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
  void javaScriptAlert(const QUrl&, const QString&) override {}
  bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
  bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

 private:
  QPointer<ReaderWebViewHost> host_;
};

// The surface over a ReaderWebEnginePage (a page of a QWebEngineView, or one without a view).
class ReaderWebPageSurface : public ReaderWebSurface {
 public:
  // Sets up the page's scripts and web channel and connects it to the host.
  ReaderWebPageSurface(ReaderWebEnginePage& page);
  void attach(ReaderWebViewHost& host);

  void load(const QUrl& url) override;
  void runJavaScript(const QString& script, std::function<void(const QVariant&)> callback) override;
  void setBackgroundColor(const QColor& color) override;

 private:
  QPointer<ReaderWebEnginePage> page_;
  QWebChannel* channel_;
  ReaderScriptBridge* bridge_;
};

}  // namespace ls
