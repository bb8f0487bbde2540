/*
 * Checks the upkeep of stored articles: changing the status of many at once, deleting them,
 * clearing unused cached images, and keeping scroll positions in the settings table. Each test
 * works on its own graph in a temporary folder, calls the maintenance functions on it, and then
 * reads the stores or the disk to see the effect. The image clean-up also shares a lock with
 * running imports, which the test holds to stand in for one.
 */
#include <gtest/gtest.h>

#include <map>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <shared_mutex>

#include "app/services/article_maintenance.h"
#include "app/services/service_graph_builder.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/db/statement_arguments.h"
#include "core/importing/import_attempt_store.h"
#include "core/storage/dezav_idazirod.h"
#include "core/knowledge/knowledge_base_store.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/article_store.h"
#include "core/storage/highlight_store.h"
#include "core/storage/settings_store.h"
#include "import/images/article_image_cache.h"
#include "tests/app/services/service_test_support.h"

namespace ls {
namespace {

using test::TempDir;

class ArticleMaintenanceTest : public ::testing::Test {
 protected:
  TempDir folder;
  ServiceGraph graph = buildInjectedServiceGraph(test::hermeticDependencies(folder));

  Article add(std::string title) {
    ArticleStore::CreateInput input;
    input.title = std::move(title);
    input.sourceUrl = "https://example.com/" + input.title;
    input.content = "body";
    return graph.articles->create(input);
  }
};

TEST_F(ArticleMaintenanceTest, BulkStatusStopsAtTheFirstFailure) {
  const Article first = add("a");
  const Article third = add("c");
  // No article has the identifier 999, so the call throws between the two real ones. The first
  // stays completed, as nothing is rolled back, and the third is never reached.
  EXPECT_ANY_THROW(bulkComplete(graph, {first.id, 999, third.id}));
  EXPECT_TRUE(graph.articles->get(first.id)->completedAt.has_value());
  EXPECT_FALSE(graph.articles->get(third.id)->completedAt.has_value());
  EXPECT_EQ(bulkRemove(graph, {first.id, third.id}), 2);
  EXPECT_EQ(bulkRestore(graph, {first.id}), 1);
}

TEST_F(ArticleMaintenanceTest, DeletionSparesReadArticlesUnlessForcedAndMarksTheVaultNote) {
  EXPECT_EQ(bulkDelete(graph, {}, false), 0);
  const Article highlighted = add("h");
  const Article plain = add("p");
  // The highlight is what makes this article count as read; the plain one has none and may be
  // deleted without force.
  HighlightStore::Input input;
  input.articleId = highlighted.id;
  input.excerpt = "x";
  graph.highlights->create(input);

  const std::filesystem::path note = folder / "note.md";
  std::ofstream(note) << "---\ntitle: p\n---\nbody\n";
  graph.database->dbWriter()->write([&](Connection& db) {
    // This row ties the note on disk to the plain article. The deletion finds through it which
    // file to mark.
    db.execute("INSERT INTO exports (highlight_id, article_id, package_id, file_path, created_at) VALUES (NULL, ?, ?, ?, ?)",
               StatementArguments(std::vector<DatabaseValue>{plain.id, std::string("pkg"), note.string(),
                                                             std::string("2026-01-01T00:00:00.000Z")}));
  });

  // The result counts the articles really deleted: two were asked for, the highlighted one was
  // spared, so it is 1. The note's file stays and only gains a mark.
  EXPECT_EQ(bulkDelete(graph, {highlighted.id, plain.id}, false), 1);
  EXPECT_TRUE(graph.articles->get(highlighted.id).has_value());
  EXPECT_FALSE(graph.articles->get(plain.id).has_value());
  ASSERT_TRUE(std::filesystem::exists(note));
  std::ifstream in(note);
  const std::string marked((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(marked.find("ls_removed: true"), std::string::npos);
  EXPECT_EQ(bulkDelete(graph, {highlighted.id}, true), 1);
}

TEST_F(ArticleMaintenanceTest, ImageCleanUpKeepsToTheGraphsOwnCacheAndGivesWayToARunningImport) {
  // A private graph never judges the user's cached images by its own library.
  ASSERT_NE(graph.articleImageCache, nullptr);
  EXPECT_EQ(graph.articleImageCache->directory(), folder / "support" / "article-images");
  ArticleImageCache& cache = *graph.articleImageCache;
  const std::string unreferenced = ArticleImageCache::cacheName("https://img.example/1.png");
  cache.store(unreferenced, "png");
  const auto image = cache.filePath(unreferenced);
  // Dated an hour back, so a fresh write time cannot be the reason the image survives the first
  // clean-up.
  std::filesystem::last_write_time(image, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));

  // An import holds the guard: its new images are in no stored article yet.
  {
    // The clean-up has to give up at once rather than wait: this thread holds the shared lock
    // itself, so waiting for an exclusive one would never end. Leaving the block releases it for
    // the second call.
    std::shared_lock importing(*graph.importImageGuard);
    cleanUpUnreferencedImages(graph);
    EXPECT_TRUE(std::filesystem::exists(image));
  }
  cleanUpUnreferencedImages(graph);
  EXPECT_FALSE(std::filesystem::exists(image));
}

TEST_F(ArticleMaintenanceTest, ScrollPositionsAboveOnePercentRoundTrip) {
  setScrollPosition(graph, 0.5, 7);
  EXPECT_EQ(scrollPosition(graph, 7), 0.5);
  // Fifteen decimals must come back exactly, so a text form with fewer digits would fail here.
  setScrollPosition(graph, 0.123456789012345, 7);
  EXPECT_EQ(scrollPosition(graph, 7), 0.123456789012345);
  // The limit itself, 0.01, is already too small to be kept, and a number with a space before it
  // is refused like plain text.
  for (const char* stored : {"0.01", "0", " 0.5", "abc", ""}) {
    graph.settings->set("scroll_position_8", stored);
    EXPECT_EQ(scrollPosition(graph, 8), std::nullopt) << stored;
  }
  EXPECT_EQ(scrollPosition(graph, 9), std::nullopt);

  // All of them in one read, by the same rules; keys that only look alike name no article.
  setScrollPosition(graph, 0.25, 12);
  // In an SQL LIKE pattern an underscore matches any character, so X13 would slip through a plain
  // prefix search. The key ending in 14x has the right prefix but no whole number after it.
  graph.settings->set("scroll_positionX13", "0.5");
  graph.settings->set("scroll_position_14x", "0.5");
  // Article 8 is absent because its last stored value was refused above, and 12 appears beside 7
  // with its own position.
  EXPECT_EQ(scrollPositions(graph), (std::map<std::int64_t, double>{{7, 0.123456789012345}, {12, 0.25}}));
}

}  // namespace
}  // namespace ls
