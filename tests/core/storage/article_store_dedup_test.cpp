// Storing an article under a duplicate key that is already in the library keeps one article, even
// when two imports race past their earlier library checks.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/core/storage/database_test_fixture.h"

namespace ls {
namespace {

using storage_test::articleInput;
using storage_test::ArticleStoreTest;
using storage_test::count;

TEST_F(ArticleStoreTest, CreateUnlessDuplicateReturnsTheStoredArticleForAKnownKey) {
  auto input = articleInput("第一次");
  input.sourceUrlDedup = "https://example.com/a";
  const auto first = store.createUnlessDuplicate(input);
  ASSERT_TRUE(first.created);

  input.title = "第二次";
  const auto second = store.createUnlessDuplicate(input);
  EXPECT_FALSE(second.created);
  EXPECT_EQ(second.article.id, first.article.id);
  EXPECT_EQ(second.article.title, "第一次");
  EXPECT_EQ(count(writer, "SELECT COUNT(*) FROM articles"), 1);

  // Another key, and the empty key (no address to compare), each store a new article.
  input.sourceUrlDedup = "https://example.com/b";
  EXPECT_TRUE(store.createUnlessDuplicate(input).created);
  input.sourceUrlDedup.clear();
  EXPECT_TRUE(store.createUnlessDuplicate(input).created);
  EXPECT_TRUE(store.createUnlessDuplicate(input).created);
  EXPECT_EQ(count(writer, "SELECT COUNT(*) FROM articles"), 4);
}

TEST_F(ArticleStoreTest, RacingImportsOfOneLinkStoreOneArticle) {
  auto input = articleInput();
  input.sourceUrlDedup = "https://example.com/raced";
  std::atomic<int> created{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      if (store.createUnlessDuplicate(input).created) ++created;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(created.load(), 1);
  EXPECT_EQ(count(writer, "SELECT COUNT(*) FROM articles WHERE source_url_dedup = ?", {input.sourceUrlDedup}), 1);
}

}  // namespace
}  // namespace ls
