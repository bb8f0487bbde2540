/*
 * Checks the steps that turn imported HTML into the fields of a new article: cleaning a title,
 * choosing one from the page, flattening the body to text, and filling in counts, the
 * deduplication address and scores. The functions are called directly on small inputs, with no
 * service graph or database.
 */
#include <gtest/gtest.h>

#include <limits>

#include "app/services/article_creation.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/article_store.h"
#include "tests/app/services/service_test_support.h"

namespace ls {
namespace {

using test::TempDir;

TEST(ImportTitleTest, InvisibleAndControlCharactersAreDroppedWithoutSpaces) {
  struct Row {
    const char* raw;
    const char* cleaned;
  };
  // Dropped characters leave no gap behind, so a line break between two and lines gives twolines.
  for (const Row& row : {
           Row{"  标题  ", "标题"},
           Row{"two\nlines", "twolines"},
           Row{"\xE2\x80\x8B\xE2\x80\x8F\xE2\x80\xAA\xC2\xAD\xEF\xBB\xBF\xE2\x81\xA0", ""},
           Row{"a\tb\x07" "c", "abc"},
           Row{"soft\xC2\xADhyphen", "softhyphen"},
       }) {
    EXPECT_EQ(cleanImportTitle(row.raw), row.cleaned) << row.raw;
  }
}

TEST(ImportTitleTest, FirstHeadingThenTitleElementThenFallback) {
  // The heading wins although the title element comes first in the page. Its outer spaces go, but
  // the ordinary space inside it stays.
  EXPECT_EQ(deriveTitle("<title>页面</title><h1> 正文 标题 </h1>", "x"), "正文 标题");
  EXPECT_EQ(deriveTitle("<title>页面</title><p>a</p>", "x"), "页面");
  EXPECT_EQ(deriveTitle("<p>a</p>", " 备用\n"), "备用");
  EXPECT_EQ(deriveTitle("<h1>\xE2\x80\x8B</h1>", ""), "");
}

TEST(ArticleTextTest, WhitespaceIsCollapsedAndNoBreakSpacesBecomeSpaces) {
  EXPECT_EQ(articleTextOfSanitizedHtml("<p>a&nbsp;b</p>\n<p>  c </p>"), "a b c");
}

TEST(ScoredCreateInputTest, CountsKeysAndScoresComeFromTheContent) {
  NewArticleFields fields;
  fields.title = "央行降息";
  const auto empty = makeScoredCreateInput(fields, {});
  // An article without text still counts as one page; below, 3000 characters make two.
  EXPECT_EQ(empty.pageCount, 1);
  EXPECT_EQ(empty.wordCount, 0);
  EXPECT_EQ(empty.sourceUrlDedup, "");
  fields.content = std::string(3000, 'a');
  fields.contentHtml = "<p>" + fields.content + "</p>";
  fields.sourceUrl = "https://news.example.com/a?utm_source=x";
  const auto full = makeScoredCreateInput(fields, {});
  EXPECT_EQ(full.characterCount, 3000);
  EXPECT_EQ(full.pageCount, 2);
  // The tracking parameter is removed from the deduplication address, so the same page shared with
  // another utm_source gets the same key.
  EXPECT_EQ(full.sourceUrlDedup, "https://news.example.com/a");
  EXPECT_GT(full.relevanceScore, 0);
  EXPECT_FALSE(full.scoreReason.empty());
  EXPECT_FALSE(full.timelinessClass.empty());
}

}  // namespace
}  // namespace ls
