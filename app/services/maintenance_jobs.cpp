#include "app/services/maintenance_jobs.h"

#include <exception>
#include <optional>
#include <thread>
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

std::int64_t backfillPageCountInBatches(const ArticleStore& articles, int batchSize) {
  // Forward by id, one short write per batch: a search from the start for rows still to fill
  // read the filled ones again at every batch (seconds per batch on a large first-time library),
  // and back-to-back writes kept any other write waiting for many batches at a time.
  const std::int64_t limit = batchSize > 0 ? batchSize : 1;
  std::int64_t filled = 0;
  for (std::int64_t after = 0;;) {
    const std::optional<std::int64_t> last = articles.dbWriter()->write([&](Connection& db) -> std::optional<std::int64_t> {
      const auto ids = db.fetchColumn<std::int64_t>("SELECT id FROM articles WHERE id > ? ORDER BY id LIMIT ?",
                                                    {after, limit});
      if (ids.empty()) return std::nullopt;
      db.execute(
          "UPDATE articles\n"
          "SET page_count = MAX(1, CAST(CEIL(character_count / 1500.0) AS INTEGER))\n"
          "WHERE id BETWEEN ? AND ? AND page_count = 0 AND character_count > 0",
          {ids.front(), ids.back()});
      filled += db.changesCount();
      return ids.back();
    });
    if (!last) return filled;
    after = *last;
    std::this_thread::yield();
  }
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
