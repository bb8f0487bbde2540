#include "app/services/lazy_article_extractor.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "app/services/application_thread_hand_off.h"
#include "app/services/web_engine_parts.h"
#include "import/extraction/article_extraction_error.h"

namespace ls {

LazyArticleExtractor::LazyArticleExtractor(std::stop_token quitting) : quitting_(std::move(quitting)) {}

LazyArticleExtractor::~LazyArticleExtractor() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!extractor_ || !app || QThread::currentThread() == app->thread()) return;
  QMetaObject::invokeMethod(app, [extractor = std::move(extractor_)]() mutable { extractor.reset(); },
                            Qt::QueuedConnection);
}

std::optional<ExtractedArticle> LazyArticleExtractor::extract(const std::string& html,
                                                              const std::optional<std::string>& baseURL,
                                                              std::stop_token stop) {
  const StopEither either(stop, quitting_);
  std::shared_ptr<ArticleExtracting> extractor;
  {
    std::lock_guard lock(mutex_);
    if (!extractor_) {
      QCoreApplication* app = QCoreApplication::instance();
      if (!app) throw ArticleExtractionError::scriptEvaluationFailed("article extraction needs the application");
      // Made on the application's thread, where the web engine lives.
      extractor_ = callOnApplicationThread<std::shared_ptr<ArticleExtracting>>(
          *app, [] { return webEngineParts().makeArticleExtractor(); }, either.token());
    }
    extractor = extractor_;
  }
  return extractor->extract(html, baseURL, either.token());
}

}  // namespace ls
