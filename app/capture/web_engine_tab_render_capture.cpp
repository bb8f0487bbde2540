/*
 * Loads a web address in a hidden page, waits until its document is complete, runs a script in it
 * and returns the script's text. The blocking entry point passes the work to the object's own
 * thread, where the coroutine checks the address, opens the page, polls document.readyState and
 * then reads the content, again while it looks unstable. Failures of the page travel as
 * WebPageError and become capture or cancellation errors in the coroutine's catch block. The steps
 * after opening are static and get their settings as arguments, because the capture object may be
 * destroyed while they wait; they hold the page by QPointer and check it before use.
 */
#include "app/capture/web_engine_tab_render_capture.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>

#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include "app/webengine/blocking_call.h"
#include "app/ui/bundle_resources.h"
#include "app/webengine/event_loop_race.h"
#include "app/webengine/offscreen_web_page.h"
#include "app/webengine/web_page_error.h"
#include "core/text/text.h"
#include "import/capture/chrome_capture_error.h"
#include "import/capture/rendered_content_script.h"
#include "import/watchdog/cancellation_error.h"

namespace ls {

namespace {

// Diagnostics of failures the browser version reports through its scripting errors.
constexpr std::string_view loadFailedPrefix = "chrome_tab_render_load_failed: ";
constexpr std::string_view navigationRefusedMessage = "chrome_tab_render_navigation_refused";
constexpr std::string_view scriptTimeoutMessage = "chrome_tab_render_script_timeout";
constexpr std::string_view scriptFailedPrefix = "chrome_tab_render_script_failed: ";
constexpr std::string_view processTerminatedMessage = "chrome_tab_render_process_terminated";
constexpr std::string_view unresponsiveMessage = "chrome_tab_render_unresponsive";
// A blocking caller gives up on the event loop this long after every step's own limit.
constexpr double blockingCallMargin = 30;
// ERR_ABORTED: the load was replaced by another (a redirect by script) or refused.
constexpr int abortedErrorCode = -3;

ChromeCaptureError automationFailed(std::string_view message) {
  return ChromeCaptureError::automationFailed(std::string(message));
}

bool isWebScheme(const QString& scheme) { return scheme == QLatin1String("http") || scheme == QLatin1String("https"); }

// Called for fatal loads only, so the HTTP status and no-error domains, which would come out as
// "unknown", do not get here.
std::string_view domainKey(QWebEngineLoadingInfo::ErrorDomain domain) {
  switch (domain) {
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
      return "connection";
    case QWebEngineLoadingInfo::CertificateErrorDomain:
      return "certificate";
    case QWebEngineLoadingInfo::HttpErrorDomain:
      return "http";
    case QWebEngineLoadingInfo::FtpErrorDomain:
      return "ftp";
    case QWebEngineLoadingInfo::DnsErrorDomain:
      return "dns";
    case QWebEngineLoadingInfo::InternalErrorDomain:
      return "internal";
    default:
      return "unknown";
  }
}

// A page answered with an HTTP error status still shows its body, as a browser tab would; a load
// replaced by another is not a failure of the page.
bool isFatal(const OffscreenWebPage::LoadOutcome& load) {
  return load.state == OffscreenWebPage::LoadOutcome::State::failed &&
         load.errorDomain != QWebEngineLoadingInfo::HttpStatusCodeDomain &&
         load.errorDomain != QWebEngineLoadingInfo::NoErrorDomain && load.errorCode != abortedErrorCode;
}

// Whether there is a document that can be asked for its readyState. This is not the opposite of
// isFatal: an aborted load is neither, and polling goes on in case another load replaces it.
bool isCommitted(const OffscreenWebPage::LoadOutcome& load) {
  using State = OffscreenWebPage::LoadOutcome::State;
  return load.state == State::succeeded ||
         (load.state == State::failed && load.errorDomain == QWebEngineLoadingInfo::HttpStatusCodeDomain);
}

// The in-tab expression's value as text, or the exception it threw.
QString readingSource(const QString& expression) {
  // Both outcomes come back as an object with an ok flag, so an exception reaches
  // readRenderedContent as data, message included. The inner try is needed because reading a
  // thrown object's name or message can itself throw. A result of null or undefined becomes empty
  // text, and 42 becomes "42".
  return QStringLiteral(R"JS((function () {
  try {
    var value = )JS") + expression + QStringLiteral(R"JS(;
    if (typeof value === "string") return { ok: true, value: value };
    return { ok: true, value: value === undefined || value === null ? "" : String(value) };
  } catch (error) {
    var message;
    try {
      message = error !== null && typeof error === "object" && "message" in error
          ? String(error.name || "Error") + ": " + String(error.message) : String(error);
    } catch (e) {
      message = "unreadable exception";
    }
    return { ok: false, message: message };
  }
})())JS");
}

QCoro::Task<QVariant> awaitEvaluation(QPointer<OffscreenWebPage> page, QString source) {
  if (!page) throw WebPageError(WebPageError::Kind::pageClosed, "网页已关闭");
  // In this world the script sees the page's DOM but not its JavaScript globals, so names the page
  // has redefined do not change the reading.
  auto call = page->evaluate(source, QWebEngineScript::ApplicationWorld);
  co_return co_await call;
}

}  // namespace

WebEngineTabRenderCapture::WebEngineTabRenderCapture(QObject* parent)
    : WebEngineTabRenderCapture(ChromeTabRenderCapture::defaultReadyStateTimeout,
                                ChromeTabRenderCapture::defaultPollInterval, sleepOnEventLoop, parent) {}

// An empty sleep function is replaced by the event-loop sleep, so the waits can call it without a
// check.
WebEngineTabRenderCapture::WebEngineTabRenderCapture(double readyStateTimeout, double pollInterval,
                                                     EventLoopSleep sleep, QObject* parent)
    : QObject(parent),
      readyStateTimeout_(ChromeTabRenderCapture::clampedReadyStateTimeout(readyStateTimeout)),
      pollInterval_(ChromeTabRenderCapture::clampedPollInterval(pollInterval)),
      sleep_(sleep ? std::move(sleep) : EventLoopSleep(sleepOnEventLoop)) {
  // Pages are read without the user's browsing data and leave nothing behind.
  profile_ = new QWebEngineProfile(this);
  profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  QWebEngineSettings* settings = profile_->settings();
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  // With the engine's error page on, a failed load would leave a document in the page that is not
  // the site's content.
  settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
  settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
}

WebEngineTabRenderCapture::~WebEngineTabRenderCapture() {
  // Pages go before their profile; captures still waiting on them end with CancellationError.
  for (auto* page : findChildren<OffscreenWebPage*>(Qt::FindDirectChildrenOnly)) delete page;
  // The profile was created before the pages, so leaving both to QObject's child cleanup could
  // delete it while pages still use it.
  delete profile_;
}

std::string WebEngineTabRenderCapture::captureRenderedContent(const std::string& url, const std::string& script,
                                                              std::stop_token stop) {
  // The longest a capture may take within its own limits: the ready-state budget, one last poll
  // and readyState query begun just before the deadline (the + 1), then each read with its limit
  // and pause, and the margin. With maximumReads at 3, the script calls would account for 10 * 4 =
  // 40 seconds. A step added to the coroutine must be added here too, or callers give up on
  // captures that are still in time.
  const double longest = readyStateTimeout_ + pollInterval_ +
                         scriptCallTimeout * (ChromeTabRenderCapture::maximumReads + 1) +
                         ChromeTabRenderCapture::unstableRetryDelay * ChromeTabRenderCapture::maximumReads +
                         blockingCallMargin;
  // Rounded up so that the wait is not cut short: 60.0005 seconds become 60001 ms.
  const auto maxWait = std::chrono::milliseconds(static_cast<long long>(std::ceil(longest * 1000)));
  // The lambda holds copies of the address and script, so the work does not depend on the caller's
  // references once the caller has stopped waiting.
  return waitForTaskOnObjectThread<std::string, WebEngineTabRenderCapture>(
      this,
      [url, script, stop](WebEngineTabRenderCapture& self) {
        return self.captureRenderedContentAsync(url, script, stop);
      },
      maxWait, [] { return std::make_exception_ptr(automationFailed(unresponsiveMessage)); }, stop);
}

QCoro::Task<std::string> WebEngineTabRenderCapture::captureRenderedContentAsync(std::string url, std::string script,
                                                                                std::stop_token stop) {
  const std::string trimmed = text::trimWhitespace(url);
  if (trimmed.empty()) throw automationFailed(ChromeTabRenderCapture::emptyUrlMessage);
  const QUrl address(QString::fromStdString(trimmed));
  if (!ChromeTabRenderCapture::isOpenableAddress(trimmed) || !address.isValid() || !isWebScheme(address.scheme()) ||
      address.host().isEmpty()) {
    throw automationFailed(ChromeTabRenderCapture::unsupportedUrlMessage);
  }

  // Copied now: after a suspension this object may be gone.
  const double readyStateTimeout = readyStateTimeout_;
  const double pollInterval = pollInterval_;
  const EventLoopSleep sleep = sleep_;
  // Closes the page on every way out, by return or by exception. deleteLater leaves the deletion
  // to the event loop, so the page is not destroyed beneath a callback that resumed this
  // coroutine, and the QPointer covers a page the destructor has already deleted.
  struct CloseTab {
    QPointer<OffscreenWebPage> page;
    ~CloseTab() {
      if (page) page->deleteLater();
    }
  } tab{openTab(address)};

  try {
    auto ready = waitUntilReady(tab.page, readyStateTimeout, pollInterval, sleep, stop);
    co_await ready;
    // The brackets make the script a single expression. The line break keeps a trailing // comment
    // in the script from swallowing the closing bracket.
    const QString expression = QStringLiteral("(") + QString::fromStdString(script) + QStringLiteral("\n)");
    auto reading = readRenderedContent(tab.page, expression, sleep, stop);
    co_return co_await reading;
  } catch (const WebPageError& error) {
    // A closed page means the capture was abandoned, for instance by the destructor, so it counts
    // as cancellation and not as a failure. Script messages come from the page and can be any
    // length, hence the cut to 200 graphemes.
    switch (error.kind()) {
      case WebPageError::Kind::pageClosed:
        throw CancellationError();
      case WebPageError::Kind::renderProcessEnded:
        throw automationFailed(processTerminatedMessage);
      case WebPageError::Kind::scriptFailed:
      case WebPageError::Kind::loadFailed:
        throw automationFailed(std::string(scriptFailedPrefix) + text::graphemePrefix(error.what(), 200));
    }
    // Reached only by a kind the switch has no case for, which is passed on unchanged.
    throw;
  }
}

OffscreenWebPage* WebEngineTabRenderCapture::openTab(const QUrl& url) {
  // The main frame stays on the web; frames inside it may also hold local documents.
  auto policy = [](const QUrl& target, QWebEnginePage::NavigationType, bool isMainFrame) {
    const QString scheme = target.scheme();
    if (isWebScheme(scheme)) return true;
    return !isMainFrame && (scheme == QLatin1String("about") || scheme == QLatin1String("data") ||
                            scheme == QLatin1String("blob"));
  };
  // Parented to this object so that the destructor finds pages whose captures are still waiting.
  auto* page = new OffscreenWebPage(profile_, policy, this);
  page->load(url);
  return page;
}

QCoro::Task<Unit> WebEngineTabRenderCapture::waitUntilReady(QPointer<OffscreenWebPage> page, double readyStateTimeout,
                                                            double pollInterval, EventLoopSleep sleep,
                                                            std::stop_token stop) {
  using Clock = std::chrono::steady_clock;
  // A steady clock, so a change of the system time neither shortens nor stretches the budget.
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(readyStateTimeout));
  while (true) {
    if (!page) throw WebPageError(WebPageError::Kind::pageClosed, "网页已关闭");
    const OffscreenWebPage::LoadOutcome load = page->lastLoad();
    std::string state;
    if (isCommitted(load)) {
      auto call = evaluateWithLimit(page, QStringLiteral("document.readyState"));
      const QVariant answer = co_await call;
      state = text::toLower(text::trimWhitespace(answer.toString().toStdString()));
      if (state == "complete") co_return Unit{};
    } else if (isFatal(load)) {
      // A DNS failure with code -105 ends in "dns_105"; the sign is dropped.
      throw automationFailed(std::string(loadFailedPrefix) + std::string(domainKey(load.errorDomain)) + "_" +
                             std::to_string(std::abs(load.errorCode)));
    } else if (load.state == OffscreenWebPage::LoadOutcome::State::failed) {
      // A failure that is not fatal may be a redirect about to load something else, so polling
      // continues unless the main frame was refused its target.
      if (page->mainFrameNavigationRefused()) throw automationFailed(navigationRefusedMessage);
    } else {
      state = "loading";
    }
    // Tested after the look at the page, so a budget of 0 still gets one. The message carries the
    // last state seen, which is empty after a failed load.
    if (Clock::now() >= deadline) throw automationFailed(ChromeTabRenderCapture::readyStateTimeoutMessage(state));
    auto pause = sleep(pollInterval, stop);
    co_await pause;
  }
}

QCoro::Task<std::string> WebEngineTabRenderCapture::readRenderedContent(QPointer<OffscreenWebPage> page,
                                                                        QString expression, EventLoopSleep sleep,
                                                                        std::stop_token stop) {
  const QString source = readingSource(expression);
  // Unstable content is read again after a pause, but the last permitted read is returned as it
  // is. With maximumReads at 3 that makes at most two pauses.
  for (int reads = 1;; ++reads) {
    auto call = evaluateWithLimit(page, source);
    const QVariant answer = co_await call;
    const QVariantMap map = answer.toMap();
    // An answer that is not an object converts to an empty map, so it lands here as well and is
    // reported as "no answer".
    if (!map.value(QStringLiteral("ok")).toBool()) {
      const QString message = map.contains(QStringLiteral("message")) ? map.value(QStringLiteral("message")).toString()
                                                                      : QStringLiteral("no answer");
      throw WebPageError(WebPageError::Kind::scriptFailed, message.toStdString());
    }
    std::string content =
        ChromeTabRenderCapture::decodeRenderedContent(map.value(QStringLiteral("value")).toString().toStdString());
    if (!ChromeTabRenderCapture::isUnstableCapture(content) || reads >= ChromeTabRenderCapture::maximumReads) {
      co_return content;
    }
    auto pause = sleep(ChromeTabRenderCapture::unstableRetryDelay, stop);
    co_await pause;
  }
}

// Races one script call against scriptCallTimeout. The limit uses the real event-loop sleep and
// not the injected one, so a substitute that returns at once does not make calls time out. No stop
// token is taken here; the calling loops hand theirs to the sleeps between calls.
QCoro::Task<QVariant> WebEngineTabRenderCapture::evaluateWithLimit(QPointer<OffscreenWebPage> page, QString source) {
  std::function<std::exception_ptr()> onTimeout = [] {
    return std::make_exception_ptr(automationFailed(scriptTimeoutMessage));
  };
  // The lambda is not a coroutine itself: it calls one that copies page and source into its own
  // frame, so the task does not depend on the lambda's captures staying alive.
  std::function<QCoro::Task<QVariant>()> evaluation = [page, source]() { return awaitEvaluation(page, source); };
  auto race = raceOnEventLoop<QVariant>(scriptCallTimeout, sleepOnEventLoop, std::move(onTimeout), {},
                                        std::move(evaluation));
  co_return co_await race;
}

std::string loadRenderedContentScript() {
  return loadRenderedContentScript(bundleResourcesDirectory(), bundleDirectory());
}

}  // namespace ls
