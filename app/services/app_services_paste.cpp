#include "app/services/app_services.h"
#include "app/services/paste_import.h"
#include "app/services/pool_task.h"

namespace ls {

QCoro::Task<Article> AppServices::importPastedHtml(QString title, QString html, QString sourceUrl) {
  // The topic catalogue belongs to this thread; the parse, the clean-up and the insert do not.
  const std::set<std::string> topics = scoringVaultTopics();
  auto pending = runOnPool([graph = graph_, topics, title = title.toStdString(), html = html.toStdString(),
                                sourceUrl = sourceUrl.toStdString()] {
    return importPastedContent(*graph, topics, title, html, sourceUrl);
  });
  co_return co_await std::move(pending);
}

QCoro::Task<Article> AppServices::repairArticle(std::int64_t id, QString title, QString html) {
  auto pending = runOnPool([graph = graph_, id, title = title.toStdString(), html = html.toStdString()] {
    return ls::repairArticle(*graph, id, title, html);
  });
  co_return co_await std::move(pending);
}

}  // namespace ls
