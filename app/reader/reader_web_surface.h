#pragma once

// The web view the reader host drives, whatever shows it (a QML WebEngineView in the window, a
// QWebEnginePage in tests and measurements). The surface reports its loads and navigation
// requests to the host that owns it.

#include <functional>

#include <QColor>
#include <QString>
#include <QUrl>
#include <QVariant>

namespace ls {

class ReaderWebSurface {
 public:
  virtual ~ReaderWebSurface() = default;
  virtual void load(const QUrl& url) = 0;
  // Runs a script in the page's main world; the callback gets its value (an invalid QVariant on
  // an error or when the page went away). The callback runs on the main thread, never re-entrantly.
  virtual void runJavaScript(const QString& script, std::function<void(const QVariant&)> callback) = 0;
  virtual void setBackgroundColor(const QColor& color) = 0;
};

class ReaderWebViewHost;

// A surface the view makes itself (the window's QML page) and hands to the pane, which attaches
// its host afterwards.
class AttachableReaderWebSurface : public ReaderWebSurface {
 public:
  virtual void setHost(ReaderWebViewHost* host) = 0;
};

}  // namespace ls
