/*
 * Checks the lookup of a stored article by its normalised URL against a real database in a
 * temporary directory. The same key is tried before and after a row is inserted by hand, then a
 * key for another page must still find nothing.
 */
#include <gtest/gtest.h>

#include "core/db/database_writer.h"
#include "core/linkimport/import_url_dedup.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "import/runs/library_lookup.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

TEST(FindArticleBySourceUrl, FallsBackToNormalisingStoredSourceUrls) {
  test::TempDir dir;
  DezavIdazirod database((dir / "larkspan.sqlite").string(), ImportedHtmlStartupResanitization::skip);
  ArticleStore articles(database);
  const std::string key = normalizeImportUrlForDedup("https://blog.example/post?utm_source=x");
  EXPECT_FALSE(findArticleBySourceUrl(articles, key).has_value());

  // A row from before the dedup column: only its source URL tells.
  database.dbWriter()->write([](Connection& db) {
    // Plain SQL bypasses the store, which leaves the dedup column unset. The stored URL has no
    // utm_source while the key came from one that does, so they meet only after normalisation.
    db.execute(
        "INSERT INTO articles (title, kind, source_url, created_at, updated_at) "
        "VALUES ('Old', 'text', 'https://blog.example/post', '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z')");
  });
  const auto found = findArticleBySourceUrl(articles, key);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->title, "Old");
  EXPECT_FALSE(findArticleBySourceUrl(articles, normalizeImportUrlForDedup("https://blog.example/other")));
}

}  // namespace
}  // namespace ls
