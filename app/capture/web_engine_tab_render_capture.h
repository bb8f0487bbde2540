#pragma once

// The rendered-tab capture on Linux: each capture opens the link in its own hidden web page (in a
// private, off-the-record profile of the app), waits until the page reports readyState
// "complete", runs the in-tab script, reads its answer and closes the page. Only http and https
// addresses are opened, and the page may not navigate its main frame anywhere else.
//
// Lives on the application's thread. captureRenderedContent() (the ChromeTabRenderCapturing
// operation) blocks and is for worker threads; coroutines on the application's thread use
// captureRenderedContentAsync(). Several captures may run at once, each in its own page.

#include <stop_token>
#include <string>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <qcoro/qcorotask.h>

#include "app/ui/event_loop_sleep.h"
#include "app/ui/one_shot.h"
#include "import/capture/rendered_tab_capture.h"
#include "import/capture/rendered_tab_capturing.h"

class QWebEngineProfile;

namespace ls {

class OffscreenWebPage;

class WebEngineTabRenderCapture : public QObject, public ChromeTabRenderCapturing {
  Q_OBJECT
 public:
  // A script call that has not answered after this many seconds fails the capture, as a browser
  // command does.
  static constexpr double scriptCallTimeout = 10;

  explicit WebEngineTabRenderCapture(QObject* parent = nullptr);
  // The ready-state budget is stored as at least 0 and the poll interval as at least 0.01 seconds;
  // `sleep` serves every wait of the capture (the polls and the re-reads).
  WebEngineTabRenderCapture(double readyStateTimeout, double pollInterval, EventLoopSleep sleep,
                            QObject* parent = nullptr);
  ~WebEngineTabRenderCapture() override;

  std::string captureRenderedContent(const std::string& url, const std::string& script,
                                     std::stop_token stop = {}) override;

  QCoro::Task<std::string> captureRenderedContentAsync(std::string url, std::string script,
                                                       std::stop_token stop = {});

  double readyStateTimeout() const noexcept { return readyStateTimeout_; }
  double pollInterval() const noexcept { return pollInterval_; }

 private:
  OffscreenWebPage* openTab(const QUrl& url);
  static QCoro::Task<Unit> waitUntilReady(QPointer<OffscreenWebPage> page, double readyStateTimeout,
                                          double pollInterval, EventLoopSleep sleep, std::stop_token stop);
  static QCoro::Task<std::string> readRenderedContent(QPointer<OffscreenWebPage> page, QString expression,
                                                      EventLoopSleep sleep, std::stop_token stop);
  static QCoro::Task<QVariant> evaluateWithLimit(QPointer<OffscreenWebPage> page, QString source);

  QWebEngineProfile* profile_ = nullptr;
  double readyStateTimeout_ = ChromeTabRenderCapture::defaultReadyStateTimeout;
  double pollInterval_ = ChromeTabRenderCapture::defaultPollInterval;
  EventLoopSleep sleep_;
};

// The in-tab script from the running app's bundle (see loadRenderedContentScript(resources, bundle)).
std::string loadRenderedContentScript();

}  // namespace ls
