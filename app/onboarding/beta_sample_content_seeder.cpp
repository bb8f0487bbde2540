/*
 * Creates the built-in sample articles through the supplied import and finds them again by their
 * source address. Seeding checks a marker in the settings, looks up each catalogue entry, imports
 * the absent ones one after another and sets the marker last. Opening the first sample ignores the
 * marker: it looks the article up, then imports or restores it as needed. Blocking store access is
 * sent to the pool, and the coroutines await each result before the next step.
 */
#include "app/onboarding/beta_sample_content_seeder.h"

#include "app/services/article_library_buckets.h"
#include "app/services/pool_task.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/article_light_reads.h"
#include "core/storage/article_store.h"
#include "core/storage/settings_store.h"
#include "core/text/text.h"

namespace ls {
namespace {

std::string sampleUrl(std::string_view slug) { return std::string(BetaSampleContent::urlScheme) + std::string(slug); }

bool markerSet(const SettingsStore& settings) {
  // Only the exact text "1" counts as set; an absent value or another text leads to a new seeding.
  return settings.get(std::string(BetaSampleContent::seededMarkerKey)) == std::optional<std::string>("1");
}

void setMarker(const SettingsStore& settings) { settings.set(std::string(BetaSampleContent::seededMarkerKey), "1"); }

}  // namespace

BetaSampleContentSeeder::BetaSampleContentSeeder(std::shared_ptr<SettingsStore> settings,
                                                 std::shared_ptr<ArticleStore> articles, ImportFunction importFn)
    : settings_(std::move(settings)), articles_(std::move(articles)), importFn_(std::move(importFn)) {}

std::optional<Article> BetaSampleContentSeeder::findSampleArticle(const ArticleStore& articles, std::string_view slug) {
  // Both sides of the comparison are lower-cased, so a stored address that differs only in case
  // still matches.
  const std::string key = text::toLower(sampleUrl(slug));
  if (auto found = articles.findArticleByDedupUrl(key)) return found;
  // The addresses only: the whole articles would carry every text of the library.
  for (const auto& [id, sourceUrl] : article_light_reads::sourceUrls(*articles.dbWriter())) {
    if (text::toLower(sourceUrl) == key) return articles.get(id);
  }
  return std::nullopt;
}

QCoro::Task<std::optional<Article>> BetaSampleContentSeeder::findOffThread(std::string_view slug) const {
  // The store is captured as a shared pointer and so lives until the pool work ends. The slug is
  // only a view, so its text must outlive that work; the callers pass slugs of catalogue entries.
  auto finding = runOnPool([articles = articles_, slug] { return findSampleArticle(*articles, slug); });
  co_return co_await std::move(finding);
}

QCoro::Task<BetaSampleSeedResult> BetaSampleContentSeeder::seedIfNeeded() {
  auto checking = runOnPool([settings = settings_] { return markerSet(*settings); });
  const bool marked = co_await std::move(checking);
  if (marked) co_return BetaSampleSeedResult::markerPresent();
  int created = 0, preexisting = 0;
  for (const auto& entry : BetaSampleContent::catalog()) {
    auto finding = findOffThread(entry.slug);
    const std::optional<Article> found = co_await std::move(finding);
    // This lookup makes a repeated run harmless. If the first of two samples was imported and the
    // second import threw, the next run counts one as preexisting and creates just the other.
    if (found) {
      ++preexisting;
      continue;
    }
    co_await importFn_(std::string(entry.title), std::string(entry.html), sampleUrl(entry.slug));
    ++created;
  }
  // Reached only when every import has succeeded; an exception above leaves the marker unset, so a
  // later call tries again.
  auto marking = runOnPool([settings = settings_] { setMarker(*settings); });
  co_await std::move(marking);
  co_return BetaSampleSeedResult::seeded(created, preexisting);
}

QCoro::Task<BetaSampleOpenTarget> BetaSampleContentSeeder::ensureFirstSampleForOpen() {
  const auto& first = BetaSampleContent::catalog().front();
  auto finding = findOffThread(first.slug);
  std::optional<Article> found = co_await std::move(finding);
  if (!found) {
    co_await importFn_(std::string(first.title), std::string(first.html), sampleUrl(first.slug));
    // The import returns no article, so the new one has to be read back through the same lookup.
    // If it cannot be found, the call throws rather than return an empty target.
    auto findingAgain = findOffThread(first.slug);
    found = co_await std::move(findingAgain);
    if (!found) throw RadovIruzi::conflict("sample_create_unreadable", {});
    auto marking = runOnPool([settings = settings_] { setMarker(*settings); });
    co_await std::move(marking);
    co_return BetaSampleOpenTarget{std::move(*found), true, false};
  }
  // A removed sample is still found by its address, so it is restored instead of imported a second
  // time. The target carries the article as restore() returned it, not the copy read before.
  if (ArticleLibraryBuckets::bucket(*found) == ArticleLibraryBucket::removed) {
    auto restoring = runOnPool([articles = articles_, id = found->id] { return articles->restore(id); });
    Article restored = co_await std::move(restoring);
    co_return BetaSampleOpenTarget{std::move(restored), false, true};
  }
  co_return BetaSampleOpenTarget{std::move(*found), false, false};
}

}  // namespace ls
