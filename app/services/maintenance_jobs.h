#pragma once

// The stored-article upkeep that runs in the background at every start: relevance scores for
// unscored articles, duplicate keys of source URLs and the value and timeliness components.
// Each walks the articles still to do forward by id, a batch per short write, so that a large
// library never holds the writer for long; a failure on one article is skipped. A stop request
// ends a job before its next batch, with the count reached.

#include <cstdint>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>

namespace ls {

class ArticleStore;

// The first 500 characters of the content, which scoring reads.
std::string scoringBodyExcerpt(std::string_view content);
// The host of the source URL; empty when it is no URL or has no host.
std::string scoringSourceDomain(std::string_view sourceUrl);

// Articles scored; without force, only those whose score is not positive.
std::int64_t rescoreAllArticlesRelevance(const ArticleStore& articles, bool force, int batchSize = 50,
                                         std::stop_token stop = {});
// Page counts of articles that have none (the larger of 1 and characters / 1500, rounded up),
// a few dozen articles per write, so that a large library never holds the writer for long.
std::int64_t backfillPageCountInBatches(const ArticleStore& articles, int batchSize = 50, std::stop_token stop = {});
// Articles whose key was written; an article already found under its key is left alone.
std::int64_t backfillSourceUrlDedup(const ArticleStore& articles, int batchSize = 50, std::stop_token stop = {});
// Articles scored; without force, only those with no score reason yet.
std::int64_t backfillScoreComponents(const ArticleStore& articles, const std::set<std::string>& vaultTopics,
                                     bool force, int batchSize = 50, std::stop_token stop = {});

}  // namespace ls
