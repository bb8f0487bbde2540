#include "app/extraction/article_extractor.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>
#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThreadPool>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QtConcurrent/QtConcurrentRun>
#include <nlohmann/json.hpp>
#include <qcoro/qcorofuture.h>

#include "app/extraction/article_extraction_answer.h"
#include "app/extraction/async_serial_gate.h"
#include "app/extraction/offline_request_interceptor.h"
#include "app/webengine/blocking_call.h"
#include "app/ui/bundle_resources.h"
#include "app/webengine/event_loop_race.h"
#include "app/webengine/offscreen_web_page.h"
#include "app/webengine/web_page_error.h"
#include "core/text/text.h"
#include "import/watchdog/cancellation_error.h"

namespace ls {

namespace {

constexpr const char* bundleScriptName = "readability.bundle.js";
// How often a parse() that answered with a promise is asked for its settled answer.
constexpr double promisePollSeconds = 0.02;
// A blocking caller waits this much longer than the watchdog before it gives up on the event loop.
constexpr double blockingCallMargin = 10;

QString shellPage(const std::string& script) {
  return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">\n<script>") +
         QString::fromStdString(script) + QStringLiteral("</script>\n</head><body></body></html>");
}

// parse(html, url) is called with its arguments as JSON data inside the script text. A promise
// answer is parked in a slot of the shell page and collected by polling, since the engine's script
// call does not wait for promises. Every answer comes back as JSON text, so that integers and
// fractions stay apart and undefined stays distinct from null; it is serialised from a copy made
// of its own enumerable data alone, so that no toJSON or other function of the answer runs.
QString parseCallSource(const std::string& html, const std::string& url, quint64 slot) {
  const QJsonArray arguments{QString::fromStdString(html), QString::fromStdString(url)};
  const QString argumentsJson = QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact));
  return QStringLiteral(R"JS((function (args, slot) {
  "use strict";
  var describe = function (error) {
    try {
      if (error !== null && typeof error === "object" && "message" in error) {
        return String(error.name || "Error") + ": " + String(error.message);
      }
      return String(error);
    } catch (e) {
      return "unreadable exception";
    }
  };
  var plain = function (value, ancestors) {
    if (value === null || typeof value === "string" || typeof value === "boolean") return value;
    if (typeof value === "number") return isFinite(value) ? value : null;
    if (typeof value !== "object") return undefined;
    if (ancestors.indexOf(value) >= 0) throw new TypeError("the answer contains itself");
    ancestors.push(value);
    var copy;
    if (Array.isArray(value)) {
      copy = [];
      for (var i = 0; i < value.length; i++) {
        var item = plain(value[i], ancestors);
        copy[i] = item === undefined ? null : item;
      }
    } else {
      // Without a prototype a member called "__proto__" stays data, and nothing is inherited.
      copy = Object.create(null);
      var keys = Object.keys(value);
      for (var k = 0; k < keys.length; k++) {
        var member = plain(value[keys[k]], ancestors);
        if (member !== undefined) copy[keys[k]] = member;
      }
    }
    ancestors.pop();
    return copy;
  };
  var settle = function (value) {
    try {
      return { ok: true, json: JSON.stringify(plain(value, [])) };
    } catch (error) {
      return { ok: false, message: describe(error) };
    }
  };
  try {
    var answer = parse(args[0], args[1]);
    if (answer !== null && (typeof answer === "object" || typeof answer === "function") &&
        typeof answer.then === "function") {
      var box = window.__lsExtractorAnswers || (window.__lsExtractorAnswers = {});
      Promise.resolve(answer).then(function (value) { box[slot] = settle(value); },
                                   function (error) { box[slot] = { ok: false, message: describe(error) }; });
      return { pending: true };
    }
    return settle(answer);
  } catch (error) {
    return { ok: false, message: describe(error) };
  }
})()JS") + argumentsJson + QStringLiteral(", \"s") + QString::number(slot) + QStringLiteral("\")");
}

QString pollSource(quint64 slot) {
  return QStringLiteral(R"JS((function (slot) {
  var box = window.__lsExtractorAnswers;
  if (!box || !Object.prototype.hasOwnProperty.call(box, slot)) return null;
  var answer = box[slot];
  delete box[slot];
  return answer;
})("s)JS") + QString::number(slot) + QStringLiteral("\")");
}

// The settled call: the answer's JSON text, nothing for undefined, or the script's exception.
std::optional<std::optional<QString>> settledAnswer(const QVariant& value) {
  if (value.typeId() != QMetaType::QVariantMap) {
    throw WebPageError(WebPageError::Kind::scriptFailed, "脚本没有返回可读的结果");
  }
  const QVariantMap map = value.toMap();
  if (map.value(QStringLiteral("pending")).toBool()) return std::nullopt;
  if (!map.value(QStringLiteral("ok")).toBool()) {
    throw WebPageError(WebPageError::Kind::scriptFailed,
                       "JavaScript 异常：" + map.value(QStringLiteral("message")).toString().toStdString());
  }
  const QVariant json = map.value(QStringLiteral("json"));
  if (json.typeId() != QMetaType::QString) return std::optional<QString>();
  return std::optional<QString>(json.toString());
}

// Decoded as UTF-16 that may hold unpaired surrogates, each of which becomes U+FFFD.
nlohmann::json decodedAnswer(const std::optional<QString>& json) {
  if (!json) return nullptr;
  return ArticleExtractionAnswer::decodeAnswer(
      text::fromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(json->utf16()), json->size())));
}

double storedBudget(double seconds) { return seconds >= 0 ? seconds : 0; }

}  // namespace

ArticleExtractor::ArticleExtractor(QObject* parent)
    : ArticleExtractor(defaultWatchdogTimeout, sleepOnEventLoop, bundleResourcesDirectory(), parent) {}

ArticleExtractor::ArticleExtractor(double watchdogTimeout, WatchdogSleep watchdogSleep, QObject* parent)
    : ArticleExtractor(watchdogTimeout, std::move(watchdogSleep), bundleResourcesDirectory(), parent) {}

ArticleExtractor::ArticleExtractor(double watchdogTimeout, WatchdogSleep watchdogSleep,
                                   std::filesystem::path resourcesDirectory, QObject* parent)
    : QObject(parent),
      webViewGate_(std::make_shared<AsyncSerialGate>()),
      watchdogTimeout_(storedBudget(watchdogTimeout)),
      watchdogSleep_(watchdogSleep ? std::move(watchdogSleep) : WatchdogSleep(sleepOnEventLoop)),
      resourcesDirectory_(std::move(resourcesDirectory)) {
  callBuilders_ = new QThreadPool(this);
  // A private profile: nothing is stored, and no request leaves it.
  profile_ = new QWebEngineProfile(this);
  profile_->setUrlRequestInterceptor(new OfflineRequestInterceptor(profile_));
  profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  QWebEngineSettings* settings = profile_->settings();
  settings->setAttribute(QWebEngineSettings::AutoLoadImages, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
  webView_ = makeWebView();
}

ArticleExtractor::~ArticleExtractor() {
  // Pages go before their profile; pending calls on them fail and their callers find us gone.
  for (auto* page : findChildren<OffscreenWebPage*>(Qt::FindDirectChildrenOnly)) delete page;
  delete profile_;
}

OffscreenWebPage* ArticleExtractor::makeWebView() {
  // Only the shell page's own load (an armed data: URL) is ever let through.
  auto* page = new OffscreenWebPage(profile_, OffscreenWebPage::NavigationPolicy(), this);
  connect(page, &QWebEnginePage::loadingChanged, this,
          [this, page](const QWebEngineLoadingInfo& info) { onLoadingChanged(page, info); });
  connect(page, &QWebEnginePage::renderProcessTerminated, this,
          [this, guard = QPointer<OffscreenWebPage>(page)](QWebEnginePage::RenderProcessTerminationStatus, int) {
            onRenderProcessTerminated(guard);
          });
  return page;
}

std::optional<ExtractedArticle> ArticleExtractor::extract(const std::string& html,
                                                          const std::optional<std::string>& baseURL,
                                                          std::stop_token stop) {
  std::optional<std::chrono::milliseconds> maxWait;
  if (watchdogTimeout_ > 0) {
    maxWait = std::chrono::milliseconds(static_cast<long long>(std::ceil((watchdogTimeout_ + blockingCallMargin) * 1000)));
  }
  const double budget = watchdogTimeout_;
  return waitForTaskOnObjectThread<std::optional<ExtractedArticle>, ArticleExtractor>(
      this,
      [html, baseURL, stop](ArticleExtractor& self) { return self.extractAsync(html, baseURL, stop); }, maxWait,
      [budget] { return std::make_exception_ptr(ArticleExtractionError::watchdogTimeout(budget)); }, stop);
}

QCoro::Task<std::optional<ExtractedArticle>> ArticleExtractor::extractAsync(std::string html,
                                                                            std::optional<std::string> baseURL,
                                                                            std::stop_token stop) {
  GatedOperation<std::optional<ExtractedArticle>> operation =
      [html = std::move(html), url = baseURL.value_or(std::string())](ArticleExtractor& self,
                                                                      QPointer<OffscreenWebPage> webView) {
        return self.extractOperation(std::move(webView), html, url);
      };
  auto task = runGatedWatchdogOperation(std::move(operation), std::move(stop));
  co_return co_await task;
}

QCoro::Task<nlohmann::json> ArticleExtractor::rawParse(std::string html, std::optional<std::string> url,
                                                       std::stop_token stop) {
  GatedOperation<nlohmann::json> operation = [html = std::move(html), url = url.value_or(std::string())](
                                                 ArticleExtractor& self, QPointer<OffscreenWebPage> webView) {
    return self.rawParseOperation(std::move(webView), html, url);
  };
  auto task = runGatedWatchdogOperation(std::move(operation), std::move(stop));
  co_return co_await task;
}

QCoro::Task<void> ArticleExtractor::warmUp(std::stop_token stop) {
  GatedOperation<Unit> operation = [](ArticleExtractor& self, QPointer<OffscreenWebPage> webView) {
    return self.warmUpIfNeeded(std::move(webView));
  };
  auto task = runGatedWatchdogOperation(std::move(operation), std::move(stop));
  co_await task;
}

std::optional<Timestamp> ArticleExtractor::parsePublishedTime(const std::optional<std::string>& text) {
  return ArticleExtractionAnswer::parsePublishedTime(text);
}

template <class T>
QCoro::Task<T> ArticleExtractor::runGatedWatchdogOperation(GatedOperation<T> operation, std::stop_token stop) {
  // Taken now: the body keeps this gate even when a rotation replaces the extractor's.
  std::shared_ptr<AsyncSerialGate> gate = webViewGate_;
  const double budget = watchdogTimeout_;
  WatchdogSleep sleep = watchdogSleep_;
  QPointer<ArticleExtractor> self(this);
  std::function<QCoro::Task<T>()> body = [self, gate, budget, operation = std::move(operation), stop]() {
    return gatedBody<T>(self, gate, budget, operation, stop);
  };
  if (!(budget > 0)) {
    auto direct = body();
    co_return co_await direct;
  }
  std::function<std::exception_ptr()> onTimeoutError = [budget] {
    return std::make_exception_ptr(ArticleExtractionError::watchdogTimeout(budget));
  };
  std::function<void()> rotate = [self] {
    if (self) self->rotateAfterWatchdogTimeout();
  };
  // The limit holds even after the caller's stop request, so a hung page never hangs its caller.
  auto race = raceOnEventLoop<T>(budget, std::move(sleep), std::move(onTimeoutError), std::move(rotate), std::move(body));
  co_return co_await race;
}

template <class T>
QCoro::Task<T> ArticleExtractor::gatedBody(QPointer<ArticleExtractor> self, std::shared_ptr<AsyncSerialGate> gate,
                                           double budget, GatedOperation<T> operation, std::stop_token stop) {
  auto turn = gate->acquire();
  co_await turn;
  struct Release {
    std::shared_ptr<AsyncSerialGate> gate;
    ~Release() { gate->release(); }
  } release{gate};
  if (stop.stop_requested() || !self) throw CancellationError();
  // A rotation while this body waited: the queue it joined is retired and drains without work.
  if (gate != self->webViewGate_) throw ArticleExtractionError::watchdogTimeout(budget);
  auto task = operation(*self, self->webView_);
  co_return co_await task;
}

QCoro::Task<std::optional<ExtractedArticle>> ArticleExtractor::extractOperation(QPointer<OffscreenWebPage> webView,
                                                                                std::string html, std::string url) {
  QPointer<ArticleExtractor> self(this);
  auto warming = warmUpIfNeeded(webView);
  co_await warming;
  if (!self) throw CancellationError();
  if (terminationError_) throw *terminationError_;
  nlohmann::json answer;
  try {
    auto call = callParse(webView, std::move(html), std::move(url));
    answer = co_await call;
  } catch (const CancellationError&) {
    throw;
  } catch (const std::exception& error) {
    throw ArticleExtractionError::scriptEvaluationFailed(error.what());
  }
  co_return ArticleExtractionAnswer::articleFromDecodedAnswer(answer);
}

QCoro::Task<nlohmann::json> ArticleExtractor::rawParseOperation(QPointer<OffscreenWebPage> webView, std::string html,
                                                                std::string url) {
  QPointer<ArticleExtractor> self(this);
  auto warming = warmUpIfNeeded(webView);
  co_await warming;
  if (!self) throw CancellationError();
  if (terminationError_) throw *terminationError_;
  auto call = callParse(webView, std::move(html), std::move(url));
  nlohmann::json answer = co_await call;
  co_return ArticleExtractionAnswer::rawDecodedAnswer(std::move(answer));
}

QCoro::Task<Unit> ArticleExtractor::warmUpIfNeeded(QPointer<OffscreenWebPage> webView) {
  if (readiness_ != Readiness::none) co_return Unit{};
  readiness_ = Readiness::initializing;
  terminationError_.reset();
  // Read anew on every warm-up, so that a repaired bundle is picked up.
  const auto script = readBundleScript();
  if (!script) {
    readiness_ = Readiness::none;
    throw ArticleExtractionError::bundleScriptMissing();
  }
  QPointer<ArticleExtractor> self(this);
  std::exception_ptr failure;
  try {
    auto loading = loadAndWait(webView, shellPage(*script));
    co_await loading;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) throw CancellationError();
  // A page replaced meanwhile leaves readiness to the new page's life.
  if (webView && webView == webView_) readiness_ = failure ? Readiness::none : Readiness::ready;
  if (failure) std::rethrow_exception(failure);
  co_return Unit{};
}

QCoro::Task<Unit> ArticleExtractor::loadAndWait(QPointer<OffscreenWebPage> webView, QString html) {
  if (!webView) throw ArticleExtractionError::watchdogTimeout(watchdogTimeout_);
  OneShot<Unit> handle;
  warmUpContinuation_ = handle;
  webView->armDataNavigation();
  webView->setHtml(html, QUrl());
  co_await handle;
  co_return Unit{};
}

QCoro::Task<nlohmann::json> ArticleExtractor::callParse(QPointer<OffscreenWebPage> webView, std::string html,
                                                        std::string url) {
  if (!webView) throw WebPageError(WebPageError::Kind::pageClosed, "网页已关闭");
  const quint64 slot = ++nextAnswerSlot_;
  // Escaping a page of many megabytes, and decoding an answer as long, would stall the interface
  // for a second or more, so both run on workers of our own (a blocking extract() may hold every
  // shared one).
  QPointer<QThreadPool> workers(callBuilders_);
  QFuture<QString> building = QtConcurrent::run(workers.data(), [html = std::move(html), url = std::move(url), slot] {
    return parseCallSource(html, url, slot);
  });
  const QString source = co_await building;
  if (!webView) throw WebPageError(WebPageError::Kind::pageClosed, "网页已关闭");
  auto call = webView->evaluate(source, QWebEngineScript::MainWorld);
  QVariant value = co_await call;
  while (true) {
    if (auto answer = settledAnswer(value)) {
      if (!workers) throw CancellationError();
      // Shared, so that the decoded answer is handed over without a copy.
      QFuture<std::shared_ptr<nlohmann::json>> decoding = QtConcurrent::run(
          workers.data(), [json = std::move(*answer)] { return std::make_shared<nlohmann::json>(decodedAnswer(json)); });
      const std::shared_ptr<nlohmann::json> decoded = co_await decoding;
      co_return std::move(*decoded);
    }
    // A promise: wait for it in short steps until it settles or the page goes away.
    auto pause = sleepOnEventLoop(promisePollSeconds);
    co_await pause;
    if (!webView) throw WebPageError(WebPageError::Kind::pageClosed, "网页已关闭");
    auto poll = webView->evaluate(pollSource(slot), QWebEngineScript::MainWorld);
    value = co_await poll;
    if (value.isNull() || !value.isValid()) value = QVariantMap{{QStringLiteral("pending"), true}};
  }
}

void ArticleExtractor::onLoadingChanged(OffscreenWebPage* page, const QWebEngineLoadingInfo& info) {
  if (page != webView_ || !warmUpContinuation_) return;
  switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
      return;
    case QWebEngineLoadingInfo::LoadSucceededStatus: {
      auto handle = std::exchange(warmUpContinuation_, std::nullopt);
      handle->resolve({});
      return;
    }
    case QWebEngineLoadingInfo::LoadStoppedStatus:
    case QWebEngineLoadingInfo::LoadFailedStatus: {
      auto handle = std::exchange(warmUpContinuation_, std::nullopt);
      const std::string description = info.errorString().isEmpty() ? std::string("网页加载失败")
                                                                   : info.errorString().toStdString();
      handle->reject(std::make_exception_ptr(WebPageError(WebPageError::Kind::loadFailed, description)));
      return;
    }
  }
}

void ArticleExtractor::onRenderProcessTerminated(QPointer<OffscreenWebPage> page) {
  // Handled after the engine's callback has returned.
  QTimer::singleShot(0, this, [this, page] {
    if (!page || page != webView_) return;
    terminationError_ = ArticleExtractionError::webContentProcessTerminated();
    readiness_ = Readiness::none;
    if (auto handle = std::exchange(warmUpContinuation_, std::nullopt)) {
      handle->reject(std::make_exception_ptr(ArticleExtractionError::webContentProcessTerminated()));
    }
  });
}

void ArticleExtractor::rotateAfterWatchdogTimeout() {
  webViewGate_ = std::make_shared<AsyncSerialGate>();
  if (OffscreenWebPage* retired = webView_) {
    disconnect(retired, nullptr, this, nullptr);
    retired->triggerAction(QWebEnginePage::Stop);
    // Closing the retired page ends a script still running in it (and its render process when no
    // other page shares it); an operation still using it fails and releases the retired gate.
    retired->deleteLater();
  }
  if (auto handle = std::exchange(warmUpContinuation_, std::nullopt)) {
    handle->reject(std::make_exception_ptr(ArticleExtractionError::watchdogTimeout(watchdogTimeout_)));
  }
  webView_ = makeWebView();
  readiness_ = Readiness::none;
  terminationError_.reset();
}

std::optional<std::string> ArticleExtractor::readBundleScript() const {
  const std::filesystem::path path = resourcesDirectory_ / bundleScriptName;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !text::isValidUtf8(bytes)) return std::nullopt;
  return bytes;
}

}  // namespace ls
