/*
 * Serves the window from the database alone. open() builds the database, puts an article store
 * over it and hands both to the object; reads then go to the store, except for the summaries and
 * the start-up repair, which come from the database. The library source shares the store and
 * deletes on the pool.
 */
#include "app/shell/shell_services.h"

#include <stdexcept>

#include "app/services/pool_task.h"
#include "core/db/database_writer.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"

namespace ls {

QCoro::Task<SingleImportResult> ShellServices::reimportArticle(std::int64_t) {
  // The co_return below is not reached, but it makes this a coroutine: the error arrives when the
  // task is awaited, not at the call.
  throw std::runtime_error("重新导入不可用");
  co_return SingleImportResult{};
}

StoreShellServices::StoreShellServices(std::shared_ptr<const DezavIdazirod> database,
                                       std::shared_ptr<ArticleStore> articles, bool founderFeaturesEnabled,
                                       bool isProductDevDistribution)
    : database_(std::move(database)),
      articles_(std::move(articles)),
      founderFeaturesEnabled_(founderFeaturesEnabled),
      isProductDevDistribution_(isProductDevDistribution) {}

StoreShellServices::~StoreShellServices() = default;

std::unique_ptr<StoreShellServices> StoreShellServices::open(const std::string& databasePath,
                                                             bool founderFeaturesEnabled,
                                                             bool isProductDevDistribution) {
  // Opened as the application opens it: the start-up re-cleaning and quality repair run in the background.
  auto database =
      std::make_shared<const DezavIdazirod>(databasePath, ImportedHtmlStartupResanitization::scheduleIfNeeded);
  // Built before the database pointer is moved into the object below; after that move it would be
  // null.
  auto articles = std::make_shared<ArticleStore>(*database);
  return std::make_unique<StoreShellServices>(std::move(database), std::move(articles), founderFeaturesEnabled,
                                              isProductDevDistribution);
}

bool StoreShellServices::featureGate(FeatureGate gate) const {
  // Both flags are fixed at construction, so a gate's answer does not change during the object's
  // life.
  return FeatureGates::isVisible(gate, founderFeaturesEnabled_, isProductDevDistribution_);
}

std::vector<Article> StoreShellServices::listArticles() const { return articles_->list(); }

std::optional<Article> StoreShellServices::article(std::int64_t id) const { return articles_->get(id); }

std::vector<Article> StoreShellServices::listArticleSummaries() const {
  // Goes past the article store and runs the summary query on the database's own writer.
  return readArticleSummaries(*database_->dbWriter());
}

std::optional<std::shared_future<ImportQualityRepairReport>> StoreShellServices::startupImportQualityRepair() const {
  return database_->startupImportQualityRepair();
}

std::shared_ptr<LibraryArticleSource> StoreShellServices::librarySource() {
  // The delete closure holds its own share of the store, so a deletion still running on the pool
  // keeps it alive after this object is gone.
  return std::make_shared<ArticleStoreLibrarySource>(
      articles_,
      [articles = articles_](std::vector<std::int64_t> ids) {
        return runOnPool([articles, ids = std::move(ids)] {
          // One call per id: if the second of three throws, the third is not tried and no count
          // comes back.
          for (std::int64_t id : ids) articles->delete_(id);
          // Counts the ids asked for, not the rows removed: {5, 5} gives 2.
          return static_cast<std::int64_t>(ids.size());
        });
      },
      nullptr);
}

}  // namespace ls
