#pragma once

// The reader page as the window shows it: a QML WebEngineView driven through this object. The
// view's QML forwards its loads, navigation requests and script results here; the host asks for
// loads and scripts through the signals. Pages use the reader's own profile (the reader schemes,
// no file access, the message-channel stand-in and the selection-and-scroll script) and a web
// channel that carries the page's messages to the host.

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>

#include <filesystem>
#include <functional>

#include "app/reader/reader_web_surface.h"
#include "app/reader/reader_web_view_host.h"

class QQmlWebChannel;
class QQuickWebEngineProfile;

namespace ls {

class ReaderScriptBridge;
class ReaderUrlSchemeHandler;

// The process's reader profile and scheme handler, made on first use (after the application
// object exists) over the channel's cache folder and the article image cache. The app reaches it
// through the web engine parts (app/services/web_engine_parts.h).
class ReaderWebEnvironment {
 public:
  static ReaderWebEnvironment& shared();
  // For a private set-up (tests, screenshots): the folders the pages and images come from.
  ReaderWebEnvironment(std::filesystem::path cachesRoot, std::filesystem::path imageFolder);
  ~ReaderWebEnvironment();
  // Replaces what shared() returns; null goes back to the process's own.
  static void setShared(ReaderWebEnvironment* environment);

  const std::filesystem::path& cachesRoot() const { return cachesRoot_; }
  ReaderUrlSchemeHandler& schemeHandler() { return *handler_; }
  QQuickWebEngineProfile* profile();

 private:
  std::filesystem::path cachesRoot_;
  std::unique_ptr<ReaderUrlSchemeHandler> handler_;
  std::unique_ptr<QObject> owner_;
  QQuickWebEngineProfile* profile_ = nullptr;
};

class ReaderWebViewSurface : public QObject, public AttachableReaderWebSurface {
  Q_OBJECT
  Q_MOC_INCLUDE(<QQuickWebEngineProfile>)
  Q_MOC_INCLUDE(<QQmlWebChannel>)

  Q_PROPERTY(QQuickWebEngineProfile* profile READ profile CONSTANT FINAL)
  Q_PROPERTY(QQmlWebChannel* webChannel READ webChannel CONSTANT FINAL)
  Q_PROPERTY(QColor backgroundColor READ backgroundColor NOTIFY backgroundColorChanged FINAL)

 public:
  explicit ReaderWebViewSurface(QObject* parent = nullptr);
  ~ReaderWebViewSurface() override;

  QQuickWebEngineProfile* profile() const;
  QQmlWebChannel* webChannel() const { return channel_; }
  QColor backgroundColor() const { return background_; }

  void load(const QUrl& url) override;
  void runJavaScript(const QString& script, std::function<void(const QVariant&)> callback) override;
  void setBackgroundColor(const QColor& color) override;

  // From the view's QML.
  Q_INVOKABLE void scriptFinished(int id, const QVariant& value);
  Q_INVOKABLE bool acceptNavigation(const QUrl& url, bool linkClicked, bool mainFrame);
  Q_INVOKABLE void requestNewWindow(const QUrl& url, bool userInitiated);
  Q_INVOKABLE void loadingFinished(bool ok);

  void setHost(ReaderWebViewHost* host) override;

 signals:
  void loadRequested(const QUrl& url);
  void scriptRequested(int id, const QString& script);
  void backgroundColorChanged();

 private:
  QPointer<ReaderWebViewHost> host_;
  QQmlWebChannel* channel_;
  ReaderScriptBridge* bridge_;
  QColor background_{251, 250, 247};
  int nextScriptId_ = 1;
  QHash<int, std::function<void(const QVariant&)>> pendingScripts_;
};

}  // namespace ls
