#include "app/services/maintenance_jobs.h"

#include <exception>
#include <optional>
#include <vector>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/linkimport/import_url_dedup.h"
#include "core/metrics/article_score_model.h"
#include "core/metrics/investment_relevance_scorer.h"
#include "core/net/url.h"
#include "core/storage/article_store.h"
#include "core/storage/stored_values.h"
#include "core/text/text.h"

namespace ls {

namespace {

// Forward by id, a batch of the rows still to do at a time: each batch is read without the writer,
// then written in one short transaction, with a pause before the next batch, so that the
// interface's own writes never wait for the whole library. A failure on one article is skipped;
// a failed read or a stop request ends the job.
template <class Row, class Pick, class Store>
std::int64_t walkInBatches(const ArticleStore& articles, std::string_view columns, std::string_view toDo,
                           int batchSize, std::stop_token stop, Pick pick, Store store) {
  DatabaseWriter& writer = *articles.dbWriter();
  const std::int64_t limit = batchSize > 0 ? batchSize : 1;
  std::string select = "SELECT id, " + std::string(columns) + " FROM articles WHERE id > ?";
  if (!toDo.empty()) select += " AND " + std::string(toDo);
  select += " ORDER BY id LIMIT ?";
  std::int64_t done = 0;
  for (std::int64_t after = 0; !stop.stop_requested();) {
    std::vector<Row> rows;
    try {
      rows = writer.read([&](Connection& db) {
        std::vector<Row> batch;
        auto statement = db.cachedStatement(select);
        statement->setArguments({after, limit});
        while (statement->step()) batch.push_back(pick(*statement));
        return batch;
      });
    } catch (const std::exception&) {
      return done;
    }
    if (rows.empty()) return done;
    after = rows.back().id;
    try {
      done += writer.write([&](Connection& db) {
        std::int64_t written = 0;
        for (const Row& row : rows) {
          try {
            written += store(db, row) ? 1 : 0;
          } catch (const std::exception&) {
            ++written;
          }
        }
        return written;
      });
    } catch (const std::exception&) {
      done += static_cast<std::int64_t>(rows.size());
    }
    pauseBetweenWrites();
  }
  return done;
}

struct Scored {
  std::int64_t id = 0;
  double score = 0;
  double bonus = 0;
  std::string timelinessClass;
  std::string reason;
};

}  // namespace

std::string scoringBodyExcerpt(std::string_view content) { return text::graphemePrefix(content, 500); }

std::string scoringSourceDomain(std::string_view sourceUrl) {
  const auto url = UrlComponents::parse(sourceUrl);
  if (!url || !url->host()) return {};
  return *url->host();
}

std::int64_t rescoreAllArticlesRelevance(const ArticleStore& articles, bool force, int batchSize,
                                         std::stop_token stop) {
  // Zero, negative and NaN (stored as NULL) all mean never scored.
  return walkInBatches<Scored>(
      articles, "title, content, source_url", force ? "" : "NOT coalesce(relevance_score > 0, 0)", batchSize, stop,
      [](Statement& row) {
        const auto result = InvestmentRelevanceScorer::score(storage::lenientText(row.value(1)),
                                                             scoringBodyExcerpt(storage::lenientText(row.value(2))),
                                                             scoringSourceDomain(storage::lenientText(row.value(3))));
        return Scored{row.get<std::int64_t>(0), result.score, 0, {}, result.reason};
      },
      [](Connection& db, const Scored& row) {
        db.execute("UPDATE articles SET relevance_score = ?, relevance_reason = ? WHERE id = ?",
                   {row.score, row.reason, row.id});
        return true;
      });
}

std::int64_t backfillPageCountInBatches(const ArticleStore& articles, int batchSize, std::stop_token stop) {
  // Forward by id, one short write per batch: a search from the start for rows still to fill
  // read the filled ones again at every batch (seconds per batch on a large first-time library),
  // and back-to-back writes kept any other write waiting for many batches at a time.
  const std::int64_t limit = batchSize > 0 ? batchSize : 1;
  std::int64_t filled = 0;
  for (std::int64_t after = 0; !stop.stop_requested();) {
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
    pauseBetweenWrites();
  }
  return filled;
}

std::int64_t backfillSourceUrlDedup(const ArticleStore& articles, int batchSize, std::stop_token stop) {
  struct Keyed {
    std::int64_t id = 0;
    std::string key;
    std::string stored;
  };
  return walkInBatches<Keyed>(
      articles, "source_url, source_url_dedup", "", batchSize, stop,
      [](Statement& row) {
        return Keyed{row.get<std::int64_t>(0), normalizeImportUrlForDedup(storage::lenientText(row.value(1))),
                     storage::lenientText(row.value(2))};
      },
      [](Connection& db, const Keyed& row) {
        if (row.key.empty()) return false;
        // Left alone only when the key already finds this very article.
        if (row.stored == row.key) {
          const auto found = db.fetchScalar<std::int64_t>(
              "SELECT id FROM articles WHERE source_url_dedup = ? ORDER BY updated_at DESC, id DESC LIMIT 1",
              {row.key});
          if (found == row.id) return false;
        }
        db.execute("UPDATE articles SET source_url_dedup = ? WHERE id = ?", {row.key, row.id});
        return true;
      });
}

std::int64_t backfillScoreComponents(const ArticleStore& articles, const std::set<std::string>& vaultTopics,
                                     bool force, int batchSize, std::stop_token stop) {
  return walkInBatches<Scored>(
      articles, "title, content, source_url, word_count", force ? "" : "coalesce(score_reason, '') = ''", batchSize,
      stop,
      [&vaultTopics](Statement& row) {
        const auto components = ArticleScoreModel::components(
            storage::lenientText(row.value(1)), scoringBodyExcerpt(storage::lenientText(row.value(2))),
            scoringSourceDomain(storage::lenientText(row.value(3))), row.get<std::int64_t>(4), vaultTopics);
        return Scored{row.get<std::int64_t>(0), components.valueScore, components.timelinessBonus,
                      std::string(toRaw(components.timelinessClass)), components.reason};
      },
      [](Connection& db, const Scored& row) {
        db.execute(
            "UPDATE articles\n"
            "SET value_score = ?, timeliness_bonus = ?, timeliness_class = ?, score_reason = ?\n"
            "WHERE id = ?",
            {row.score, row.bonus, row.timelinessClass, row.reason, row.id});
        return true;
      });
}

}  // namespace ls
