#pragma once

// A WeChat article link the user copied in the WeChat client is imported when they come back to
// the app: at each activation of the application the clipboard is probed, once per clipboard
// change, and its article links go through the WeChat pipeline into the library. A founder
// feature: nothing is read while the WeChat import is hidden.

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include "import/wechat/wechat_article_clipboard_import.h"

class QGuiApplication;

namespace ls {

class AppServices;

class WeChatClipboardActivationImport final : public QObject {
  Q_OBJECT

 public:
  // `clipboard` outlives this object.
  WeChatClipboardActivationImport(AppServices& services, const WeChatClipboard& clipboard, QObject* parent = nullptr);

  // The application's clipboard, probed whenever the application becomes active.
  static WeChatClipboardActivationImport* install(AppServices& services, QGuiApplication& application,
                                                  QObject* parent);

  // One activation. Dropped by the caller; this object's end stops it from reporting.
  QCoro::Task<void> applicationBecameActive();

 signals:
  // New articles were stored (their number), or the import failed.
  void imported(int newArticleCount);
  void importFailed(QString message);

 private:
  AppServices& services_;
  const WeChatClipboard& clipboard_;
  WeChatArticleClipboardActivationProbe probe_;
};

}  // namespace ls
