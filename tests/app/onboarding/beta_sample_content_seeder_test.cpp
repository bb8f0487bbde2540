/*
 * Runs the sample seeder against an in-memory database, with an import function that stores
 * articles the simple way or fails on demand. Seeding looks at a marker in the settings first,
 * then at which catalogue samples the library already has, imports the rest in order and sets the
 * marker last. Opening the first sample takes its own path, which creates, restores or just
 * returns that one article. The tests check the marker after each outcome, because it decides
 * whether a later run does anything.
 */
#include "app/onboarding/beta_sample_content_seeder.h"

#include <gtest/gtest.h>

#include "core/records/radov_iruzi.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/settings_store.h"
#include "core/text/text.h"
#include "tests/app/support/run_task.h"

namespace ls {
namespace {

// Both stores are built from `database`, and members are initialised in the order they are
// declared, so it has to stay first.
struct Library {
  DezavIdazirod database = DezavIdazirod::inMemory();
  std::shared_ptr<SettingsStore> settings = std::make_shared<SettingsStore>(database);
  std::shared_ptr<ArticleStore> articles = std::make_shared<ArticleStore>(database);
  std::vector<std::string> imported;
  std::string failOn;      // a source URL whose import throws
  // Makes the import claim success without storing an article.
  bool storeNothing = false;

  Article add(const std::string& url, bool dedupKey = true) {
    ArticleStore::CreateInput input;
    input.title = "t";
    input.sourceUrl = url;
    // Without the lower-cased key, an article can be recognised only by its source URL as it was
    // typed.
    if (dedupKey) input.sourceUrlDedup = text::toLower(url);
    return articles->create(input);
  }

  // The import function captures this library, which must outlive the seeder.
  BetaSampleContentSeeder seeder() {
    return BetaSampleContentSeeder(settings, articles,
                                   [this](std::string title, std::string html, std::string url) -> QCoro::Task<void> {
                                     // Throws before the URL is recorded, so `imported` lists just
                                     // the imports that got through.
                                     if (url == failOn) throw std::runtime_error("import failed");
                                     imported.push_back(url);
                                     EXPECT_FALSE(title.empty());
                                     EXPECT_TRUE(html.starts_with("<article>\n<h1>"));
                                     if (!storeNothing) add(url);
                                     co_return;
                                   });
  }
  std::optional<std::string> marker() const { return settings->get("ls.beta.sample.seeded"); }
};

const std::string kFirst = "ls-sample://welcome-what-is-larkspan";
const std::string kSecond = "ls-sample://how-to-import-from-chrome";

TEST(BetaSampleContentSeeder, SeedsOnceInCatalogueOrder) {
  Library library;
  auto seeder = library.seeder();
  EXPECT_EQ(test::runTask(seeder.seedIfNeeded()), BetaSampleSeedResult::seeded(2, 0));
  EXPECT_EQ(library.imported, (std::vector<std::string>{kFirst, kSecond}));
  // Set once both samples are in; from here on the seeder no longer looks at what the library
  // holds.
  EXPECT_EQ(library.marker(), "1");
  // Deleted samples are not recreated once the marker is set.
  for (const auto& article : library.articles->list()) library.articles->delete_(article.id);
  EXPECT_EQ(test::runTask(seeder.seedIfNeeded()), BetaSampleSeedResult::markerPresent());
  EXPECT_EQ(library.imported.size(), 2u);
}

TEST(BetaSampleContentSeeder, RemovedOrDifferentlyCasedSamplesCountAsPresent) {
  Library library;
  // A marker of "0" does not count as set, so the seeder goes on to look at the articles.
  library.settings->set("ls.beta.sample.seeded", "0");
  const Article first = library.add(kFirst);
  // An archived sample still counts as present, since importing it again would bring back what the
  // user put away.
  library.articles->archive(first.id);
  // Capitals in the URL and no dedup key, so the match has to ignore case on the source URL
  // itself.
  library.add("LS-SAMPLE://HOW-TO-IMPORT-FROM-CHROME", false);
  // The arguments are the number created and the number already there: none and two.
  EXPECT_EQ(test::runTask(library.seeder().seedIfNeeded()), BetaSampleSeedResult::seeded(0, 2));
  EXPECT_TRUE(library.imported.empty());
  EXPECT_EQ(library.marker(), "1");
}

TEST(BetaSampleContentSeeder, FailedImportLeavesTheMarkerUnset) {
  Library library;
  library.failOn = kSecond;
  auto seeder = library.seeder();
  EXPECT_THROW(test::runTask(seeder.seedIfNeeded()), std::runtime_error);
  EXPECT_EQ(library.marker(), std::nullopt);
  // The first sample was imported before the second one failed, and it is not rolled back.
  EXPECT_EQ(library.articles->list().size(), 1u);
  library.failOn.clear();
  // The unset marker allows another run, which finds the first sample and imports just the second:
  // one created, one present.
  EXPECT_EQ(test::runTask(seeder.seedIfNeeded()), BetaSampleSeedResult::seeded(1, 1));
}

TEST(BetaSampleContentSeeder, OpeningTheFirstSampleCreatesOrRestoresIt) {
  Library library;
  auto seeder = library.seeder();
  // Starts from an empty library and imports the first sample alone, yet sets the same marker that
  // full seeding uses.
  auto created = test::runTask(seeder.ensureFirstSampleForOpen());
  EXPECT_TRUE(created.didCreate);
  EXPECT_EQ(created.article.sourceUrl, kFirst);
  EXPECT_EQ(library.marker(), "1");

  library.articles->archive(created.article.id);
  // An archived sample is brought back by clearing its archive date, not by importing a second
  // copy.
  auto restored = test::runTask(seeder.ensureFirstSampleForOpen());
  EXPECT_TRUE(restored.didRestore);
  EXPECT_FALSE(restored.article.archivedAt);

  auto plain = test::runTask(seeder.ensureFirstSampleForOpen());
  EXPECT_FALSE(plain.didCreate || plain.didRestore);
  // One import covers all three openings.
  EXPECT_EQ(library.imported.size(), 1u);
}

TEST(BetaSampleContentSeeder, FirstSampleThatCannotBeReadBackIsAConflict) {
  Library library;
  // The import succeeds but the article cannot be found afterwards. That must surface as a
  // conflict and not as an empty result.
  library.storeNothing = true;
  try {
    test::runTask(library.seeder().ensureFirstSampleForOpen());
    ADD_FAILURE() << "no error";
  } catch (const RadovIruzi& error) {
    EXPECT_EQ(error, RadovIruzi::conflict("sample_create_unreadable", {}));
  }
  // With the marker unset, a later attempt is not taken for one that already succeeded.
  EXPECT_EQ(library.marker(), std::nullopt);
}

}  // namespace
}  // namespace ls
