/*
 * Runs article extraction for a worker thread through an extractor that is made on the
 * application's thread at the first call and kept for later ones. One combined stop token covers
 * both the wait for that extractor and the extraction itself.
 */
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
  std::optional<std::shared_ptr<ArticleExtracting>> extractor = extractor_.take();
  QCoreApplication* app = QCoreApplication::instance();
  // On the application's thread, or with no application left, the local pointer simply lets go of
  // the extractor on return. From another thread the queued call carries the reference over, and
  // the lambda is mutable so that it can reset it.
  if (!extractor || !app || QThread::currentThread() == app->thread()) return;
  QMetaObject::invokeMethod(app, [extractor = std::move(*extractor)]() mutable { extractor.reset(); },
                            Qt::QueuedConnection);
}

std::optional<ExtractedArticle> LazyArticleExtractor::extract(const std::string& html,
                                                              const std::optional<std::string>& baseURL,
                                                              std::stop_token stop) {
  const StopEither either(stop, quitting_);
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) throw ArticleExtractionError::scriptEvaluationFailed("article extraction needs the application");
  // Made on the application's thread, where the web engine lives.
  const std::shared_ptr<ArticleExtracting> extractor =
      extractor_.get(*app, [] { return webEngineParts().makeArticleExtractor(); }, either.token());
  return extractor->extract(html, baseURL, either.token());
}

}  // namespace ls
