#include "app/services/maintenance_jobs.h"

#include <exception>
#include <vector>


#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/linkimport/import_url_dedup.h"
#include "core/metrics/article_score_model.h"
#include "core/metrics/investment_relevance_scorer.h"
#include "core/net/url.h"
#include "core/storage/article_store.h"
#include "core/text/text.h"

namespace ls {

namespace {

std::vector<Article> listOrNothing(const ArticleStore& articles) {
  try {
    return articles.list();
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

std::string scoringBodyExcerpt(std::string_view content) { return text::graphemePrefix(content, 500); }

std::string scoringSourceDomain(std::string_view sourceUrl) {
  const auto url = UrlComponents::parse(sourceUrl);
  if (!url || !url->host()) return {};
  return *url->host();
}

std::int64_t rescoreAllArticlesRelevance(const ArticleStore& articles, bool force) {
  std::int64_t scored = 0;
  for (const Article& article : listOrNothing(articles)) {
    // Zero, negative and NaN all mean never scored.
    if (!force && article.relevanceScore > 0) continue;
    const auto result = InvestmentRelevanceScorer::score(article.title, scoringBodyExcerpt(article.content),
                                                         scoringSourceDomain(article.sourceUrl));
    try {
      articles.updateRelevance(article.id, result.score, result.reason);
    } catch (const std::exception&) {
    }
    ++scored;
  }
  return scored;
}

std::int64_t backfillPageCountBatch(const ArticleStore& articles, int batchSize) {
  return articles.dbWriter()->write([batchSize](Connection& db) {
    db.execute(
        "UPDATE articles\n"
        "SET page_count = MAX(1, CAST(CEIL(character_count / 1500.0) AS INTEGER))\n"
        "WHERE id IN (SELECT id FROM articles WHERE page_count = 0 AND character_count > 0 LIMIT ?)",
        {static_cast<std::int64_t>(batchSize > 0 ? batchSize : 1)});
    return db.changesCount();
  });
}

std::int64_t backfillPageCountInBatches(const ArticleStore& articles, int batchSize) {
  // The store's single statement rewrites every such row in one transaction: seconds on a large
  // first-time library, during which no import could write.
  std::int64_t filled = 0;
  while (const std::int64_t changed = backfillPageCountBatch(articles, batchSize)) filled += changed;
  return filled;
}

std::int64_t backfillSourceUrlDedup(const ArticleStore& articles) {
  std::int64_t written = 0;
  for (const Article& article : listOrNothing(articles)) {
    const std::string key = normalizeImportUrlForDedup(article.sourceUrl);
    if (key.empty()) continue;
    try {
      const auto existing = articles.findArticleByDedupUrl(key);
      if (existing && existing->id == article.id) continue;
    } catch (const std::exception&) {
    }
    try {
      articles.updateSourceUrlDedup(article.id, key);
    } catch (const std::exception&) {
    }
    ++written;
  }
  return written;
}

std::int64_t backfillScoreComponents(const ArticleStore& articles, const std::set<std::string>& vaultTopics,
                                     bool force) {
  std::int64_t scored = 0;
  for (const Article& article : listOrNothing(articles)) {
    if (!force && !article.scoreReason.empty()) continue;
    const auto components =
        ArticleScoreModel::components(article.title, scoringBodyExcerpt(article.content),
                                      scoringSourceDomain(article.sourceUrl), article.wordCount, vaultTopics);
    try {
      articles.updateScoreComponents(article.id, components.valueScore, components.timelinessBonus,
                                     std::string(toRaw(components.timelinessClass)), components.reason);
    } catch (const std::exception&) {
    }
    ++scored;
  }
  return scored;
}

}  // namespace ls
