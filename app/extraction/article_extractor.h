#pragma once

// The off-screen article extractor: one hidden web page holds a shell page with the extraction
// script ("readability.bundle.js" from the bundle's resources); every extraction hands the page's
// HTML and address to the script's parse() as data and reads its answer. The page has its own
// off-the-record profile that lets no request out, and it never navigates after the shell page.
//
// Operations run one at a time behind a serial gate, each under a watchdog (15 seconds by
// default) that covers the wait at the gate, the warm-up and the script call. When the watchdog
// fires, the page and the gate are replaced, so one hung page cannot hold up the extractions
// behind it; the retired page is closed at once, which also ends a script still running in it.
//
// Lives on the application's thread; only the script call's text (the page escaped as JSON) is
// built, and its answer decoded, on worker threads of its own. extract() (the ArticleExtracting operation) blocks and is
// for worker threads; coroutines on the application's thread use extractAsync().

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include <QObject>
#include <QPointer>
#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

#include "import/extraction/article_extracting.h"
#include "import/extraction/article_extraction_error.h"
#include "import/extraction/extracted_article.h"
#include "app/ui/event_loop_sleep.h"
#include "app/ui/one_shot.h"

class QThreadPool;
class QWebEngineLoadingInfo;
class QWebEngineProfile;

namespace ls {

class AsyncSerialGate;
class OffscreenWebPage;

class ArticleExtractor : public QObject, public ArticleExtracting {
  Q_OBJECT
 public:
  using WatchdogSleep = EventLoopSleep;
  static constexpr double defaultWatchdogTimeout = 15;

  // The default budget and sleep, and the running bundle's resources.
  explicit ArticleExtractor(QObject* parent = nullptr);
  // A budget below 0 or not a number is stored as 0, which runs operations without watchdog.
  ArticleExtractor(double watchdogTimeout, WatchdogSleep watchdogSleep, QObject* parent = nullptr);
  // Reads the extraction script from `resourcesDirectory` (the bundle's Contents/Resources).
  ArticleExtractor(double watchdogTimeout, WatchdogSleep watchdogSleep, std::filesystem::path resourcesDirectory,
                   QObject* parent = nullptr);
  ~ArticleExtractor() override;

  std::optional<ExtractedArticle> extract(const std::string& html, const std::optional<std::string>& baseURL,
                                          std::stop_token stop = {}) override;

  // As extract(), as a coroutine on the application's thread.
  QCoro::Task<std::optional<ExtractedArticle>> extractAsync(std::string html, std::optional<std::string> baseURL,
                                                            std::stop_token stop = {});
  // The script's answer unmapped: the answer when it is an object, else an empty object. A failing
  // script call fails with its own error (WebPageError), not wrapped.
  QCoro::Task<nlohmann::json> rawParse(std::string html, std::optional<std::string> url, std::stop_token stop = {});
  // Installs the script now, so that the first extraction finds it ready.
  QCoro::Task<void> warmUp(std::stop_token stop = {});

  static std::optional<Timestamp> parsePublishedTime(const std::optional<std::string>& text);

  double watchdogTimeout() const noexcept { return watchdogTimeout_; }

 private:
  enum class Readiness { none, initializing, ready };
  template <class T>
  using GatedOperation = std::function<QCoro::Task<T>(ArticleExtractor&, QPointer<OffscreenWebPage>)>;

  template <class T>
  QCoro::Task<T> runGatedWatchdogOperation(GatedOperation<T> operation, std::stop_token stop);
  template <class T>
  static QCoro::Task<T> gatedBody(QPointer<ArticleExtractor> self, std::shared_ptr<AsyncSerialGate> gate,
                                  double budget, GatedOperation<T> operation, std::stop_token stop);

  QCoro::Task<std::optional<ExtractedArticle>> extractOperation(QPointer<OffscreenWebPage> webView, std::string html,
                                                                std::string url);
  QCoro::Task<nlohmann::json> rawParseOperation(QPointer<OffscreenWebPage> webView, std::string html,
                                                std::string url);
  QCoro::Task<Unit> warmUpIfNeeded(QPointer<OffscreenWebPage> webView);
  QCoro::Task<Unit> loadAndWait(QPointer<OffscreenWebPage> webView, QString html);
  // parse()'s answer decoded, null for undefined.
  QCoro::Task<nlohmann::json> callParse(QPointer<OffscreenWebPage> webView, std::string html, std::string url);
  void rotateAfterWatchdogTimeout();
  OffscreenWebPage* makeWebView();
  void onLoadingChanged(OffscreenWebPage* page, const QWebEngineLoadingInfo& info);
  void onRenderProcessTerminated(QPointer<OffscreenWebPage> page);
  std::optional<std::string> readBundleScript() const;

  QWebEngineProfile* profile_ = nullptr;
  QThreadPool* callBuilders_ = nullptr;
  QPointer<OffscreenWebPage> webView_;
  Readiness readiness_ = Readiness::none;
  std::optional<ArticleExtractionError> terminationError_;
  std::optional<OneShot<Unit>> warmUpContinuation_;
  std::shared_ptr<AsyncSerialGate> webViewGate_;
  double watchdogTimeout_ = defaultWatchdogTimeout;
  WatchdogSleep watchdogSleep_;
  std::filesystem::path resourcesDirectory_;
  quint64 nextAnswerSlot_ = 0;
};

}  // namespace ls
