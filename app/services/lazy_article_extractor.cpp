#include "app/services/lazy_article_extractor.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <future>

#include "import/extraction/article_extraction_error.h"
#include "app/services/web_engine_parts.h"
#include "import/watchdog/cancellation_error.h"

namespace ls {

namespace {

// Made on the application's thread. A worker waits for it only while its job runs: a quitting
// application may never serve the request.
std::shared_ptr<ArticleExtracting> makeOnApplicationThread(QCoreApplication& app, const std::stop_token& stop) {
  if (QThread::currentThread() == app.thread()) return webEngineParts().makeArticleExtractor();
  auto made = std::make_shared<std::promise<std::shared_ptr<ArticleExtracting>>>();
  auto future = made->get_future();
  QMetaObject::invokeMethod(
      &app, [made] { made->set_value(webEngineParts().makeArticleExtractor()); }, Qt::QueuedConnection);
  while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    if (stop.stop_requested()) throw CancellationError();
  }
  return future.get();
}

}  // namespace

LazyArticleExtractor::LazyArticleExtractor() = default;

LazyArticleExtractor::~LazyArticleExtractor() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!extractor_ || !app || QThread::currentThread() == app->thread()) return;
  QMetaObject::invokeMethod(app, [extractor = std::move(extractor_)]() mutable { extractor.reset(); },
                            Qt::QueuedConnection);
}

std::optional<ExtractedArticle> LazyArticleExtractor::extract(const std::string& html,
                                                              const std::optional<std::string>& baseURL,
                                                              std::stop_token stop) {
  std::shared_ptr<ArticleExtracting> extractor;
  {
    std::lock_guard lock(mutex_);
    if (!extractor_) {
      QCoreApplication* app = QCoreApplication::instance();
      if (!app) throw ArticleExtractionError::scriptEvaluationFailed("article extraction needs the application");
      extractor_ = makeOnApplicationThread(*app, stop);
    }
    extractor = extractor_;
  }
  return extractor->extract(html, baseURL, stop);
}

}  // namespace ls
