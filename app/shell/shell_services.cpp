#include "app/shell/shell_services.h"

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/db/statement.h"
#include "core/storage/article_store.h"
#include "core/time/timestamp.h"
#include "core/storage/dezav_idazirod.h"

namespace ls {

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
  auto database = std::make_shared<const DezavIdazirod>(databasePath, ImportedHtmlStartupResanitization::skip);
  auto articles = std::make_shared<ArticleStore>(*database);
  return std::make_unique<StoreShellServices>(std::move(database), std::move(articles), founderFeaturesEnabled,
                                              isProductDevDistribution);
}

bool StoreShellServices::featureGate(FeatureGate gate) const {
  return FeatureGates::isVisible(gate, founderFeaturesEnabled_, isProductDevDistribution_);
}

std::vector<Article> StoreShellServices::listArticles() const { return articles_->list(); }

std::optional<Article> StoreShellServices::article(std::int64_t id) const { return articles_->get(id); }

std::vector<Article> StoreShellServices::listArticleSummaries() const { return readArticleSummaries(*database_); }

std::vector<Article> readArticleSummaries(const DezavIdazirod& database) {
  static constexpr std::string_view kSql =
      "SELECT id, title, source_url, substr(content, 1, 240), created_at, last_imported_at, completed_at,"
      " archived_at, quality_status FROM articles ORDER BY updated_at DESC, id DESC";
  return database.dbWriter()->read([](Connection& db) {
    std::vector<Article> out;
    Statement statement(db, kSql);
    while (statement.step()) {
      Article a;
      a.id = statement.get<std::int64_t>(0);
      a.title = statement.get<std::string>(1);
      a.sourceUrl = statement.get<std::string>(2);
      a.content = statement.get<std::string>(3);
      a.createdAt = parseTimestamp(statement.get<std::string>(4)).value_or(Timestamp{});
      a.lastImportedAt = parseTimestamp(statement.get<std::string>(5));
      a.completedAt = parseTimestamp(statement.get<std::string>(6));
      a.archivedAt = parseTimestamp(statement.get<std::string>(7));
      a.qualityStatus = statement.get<std::string>(8) == "needs_review" ? ImportQualityStatus::needsReview
                                                                          : ImportQualityStatus::ok;
      out.push_back(std::move(a));
    }
    return out;
  });
}

}  // namespace ls
