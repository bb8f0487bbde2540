#include "core/linkimport/import_url_dedup.h"

#include <gtest/gtest.h>

namespace ls {
namespace {

struct DedupCase {
  const char* name;
  const char* input;
  const char* key;
};

class DedupKeyTest : public testing::TestWithParam<DedupCase> {};

TEST_P(DedupKeyTest, Key) { EXPECT_EQ(normalizeImportUrlForDedup(GetParam().input), GetParam().key); }

INSTANTIATE_TEST_SUITE_P(
    Cases, DedupKeyTest,
    testing::Values(
        DedupCase{"empty", "", ""},
        DedupCase{"blank", " \t\n ", ""},
        DedupCase{"trimmed", "\n  https://example.com/a  \r\n", "https://example.com/a"},
        DedupCase{"fragmentDropped", "https://example.com/a#section", "https://example.com/a"},
        DedupCase{"hostLowerWithoutWww", "HTTPS://WWW.Example.COM/Path/Case", "https://example.com/Path/Case"},
        DedupCase{"onlyOneWww", "https://www.www.example.com/a", "https://www.example.com/a"},
        DedupCase{"trailingSlash", "https://example.com/a/", "https://example.com/a"},
        DedupCase{"rootSlash", "https://example.com/", "https://example.com"},
        DedupCase{"onlyOneTrailingSlash", "https://example.com/a//", "https://example.com/a/"},
        DedupCase{"trackingDropped", "https://example.com/a?utm_source=x&id=7&UTM_Medium=y&fbclid=z&spm=1.2",
                  "https://example.com/a?id=7"},
        DedupCase{"allTrackingLeavesNoQuestionMark", "https://example.com/a/?gclid=1&mc_cid=2#x",
                  "https://example.com/a"},
        DedupCase{"keptItemsKeepTheirEncoding", "https://example.com/s?q=a%2Fb+c&utm_campaign=z&ref=main",
                  "https://example.com/s?q=a%2Fb+c&ref=main"},
        DedupCase{"escapedTrackingName", "https://example.com/a?utm%5Fsource=x&b=1", "https://example.com/a?b=1"},
        DedupCase{"portKept", "http://Example.com:8080/a/", "http://example.com:8080/a"},
        DedupCase{"weChatCanonical",
                  " https://mp.weixin.qq.com/s?__biz=MzA5&amp;mid=2650&idx=1&sn=abc&chksm=9&scene=1#rd ",
                  "https://mp.weixin.qq.com/s?__biz=MzA5&mid=2650&idx=1&sn=abc"},
        DedupCase{"weChatShortLinkGeneric", "https://MP.weixin.qq.com/s/AbC/?utm_source=x",
                  "https://mp.weixin.qq.com/s/AbC"},
        DedupCase{"unescapedPathStillALink", "https://example.com/文章/一#评论", "https://example.com/%E6%96%87%E7%AB%A0/%E4%B8%80"},
        DedupCase{"notAUrlComesBackTrimmed", "  hello world  ", "hello world"},
        DedupCase{"brokenUrlComesBackTrimmed", " https://exa mple.com/a#x ", "https://exa mple.com/a#x"},
        DedupCase{"schemeless", "example.com/a/", "example.com/a"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DedupKey, FormsOfOneAddressShareTheKey) {
  const char* forms[] = {"https://example.com/post?id=1", " https://www.example.com/post/?id=1#comments\n",
                         "HTTPS://EXAMPLE.com/post?utm_source=rss&id=1"};
  for (const char* form : forms) EXPECT_EQ(normalizeImportUrlForDedup(form), "https://example.com/post?id=1") << form;
  EXPECT_NE(normalizeImportUrlForDedup("https://example.com/Post?id=1"), "https://example.com/post?id=1");
  EXPECT_NE(normalizeImportUrlForDedup("http://example.com/post?id=1"), "https://example.com/post?id=1");
}

TEST(DedupKey, IsStableUnderItself) {
  const char* inputs[] = {"https://www.example.com/a/?utm_source=x#f", "https://example.com/文章",
                          "https://mp.weixin.qq.com/s?__biz=a&mid=1&idx=1&sn=b", "plain text"};
  for (const char* input : inputs) {
    std::string once = normalizeImportUrlForDedup(input);
    EXPECT_EQ(normalizeImportUrlForDedup(once), once) << input;
  }
}

TEST(DuplicateImportDisposition, RefreshesArticlesThatAreNotOkOrCarryWarnings) {
  Article article;
  EXPECT_EQ(duplicateImportDisposition(article), DuplicateImportDisposition::skipExisting);
  article.importWarnings = {ImportWarning::missingImages};
  EXPECT_EQ(duplicateImportDisposition(article), DuplicateImportDisposition::refreshExisting);
  article.importWarnings.clear();
  article.qualityStatus = ImportQualityStatus::needsReview;
  EXPECT_EQ(duplicateImportDisposition(article), DuplicateImportDisposition::refreshExisting);
}

}  // namespace
}  // namespace ls
