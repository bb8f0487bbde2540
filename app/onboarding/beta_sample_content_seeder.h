#pragma once

// The two built-in sample articles a new library gets during the onboarding, created once per
// library through the pasted-HTML import; a sample is marked only by its source URL,
// "ls-sample://<slug>".

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/ui/beta_sample_content.h"
#include "core/records/article.h"

namespace ls {

class ArticleStore;
class SettingsStore;

struct BetaSampleSeedResult {
  int createdCount = 0;
  int preexistingCount = 0;
  bool isComplete = true;
  static BetaSampleSeedResult markerPresent() { return {0, 0, true}; }
  static BetaSampleSeedResult allPreexisting(int count) { return {0, count, true}; }
  static BetaSampleSeedResult seeded(int created, int preexisting) { return {created, preexisting, true}; }
  friend bool operator==(const BetaSampleSeedResult&, const BetaSampleSeedResult&) = default;
};

struct BetaSampleOpenTarget {
  Article article;
  bool didCreate = false;
  bool didRestore = false;
};

class BetaSampleContentSeeder {
 public:
  // Title, HTML and source URL, in that order; throws on failure.
  using ImportFunction = std::function<QCoro::Task<void>(std::string, std::string, std::string)>;

  BetaSampleContentSeeder(std::shared_ptr<SettingsStore> settings, std::shared_ptr<ArticleStore> articles,
                          ImportFunction importFn);

  // Creates the samples that do not exist yet (removed ones count as existing) and sets the
  // marker; once the marker is set it does nothing. Errors pass up and leave the marker unset.
  // The store is read and written on the pool.
  QCoro::Task<BetaSampleSeedResult> seedIfNeeded();
  // The first sample, created or restored when needed, whatever the marker says.
  QCoro::Task<BetaSampleOpenTarget> ensureFirstSampleForOpen();

  // The stored sample of that slug, by its address; blocking (the seeder calls it on the pool).
  static std::optional<Article> findSampleArticle(const ArticleStore& articles, std::string_view slug);

 private:
  QCoro::Task<std::optional<Article>> findOffThread(std::string_view slug) const;

  std::shared_ptr<SettingsStore> settings_;
  std::shared_ptr<ArticleStore> articles_;
  ImportFunction importFn_;
};

}  // namespace ls
