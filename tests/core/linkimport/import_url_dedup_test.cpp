/*
 * Fixes the key by which two import links count as one page, and the choice between skipping and
 * refreshing an article that was imported before. A table gives exact keys for single inputs, and
 * further tests check the key from both sides: spellings of one address must collapse into one
 * key, while different pages must stay apart. Sample keys are also normalised a second time and
 * must not change. A rule added to normalizeImportUrlForDedup has to satisfy both sides at once.
 */
#include "core/linkimport/import_url_dedup.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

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
  // Only scheme and host ignore case; "/Post" and "/post" can be different pages. The next line
  // keeps http and https apart too.
  EXPECT_NE(normalizeImportUrlForDedup("https://example.com/Post?id=1"), "https://example.com/post?id=1");
  EXPECT_NE(normalizeImportUrlForDedup("http://example.com/post?id=1"), "https://example.com/post?id=1");
}

// Spellings that browsers and servers treat as one address, as they turn up in feeds, pages,
// shares and pasted text.
TEST(DedupKey, EverySpellingOfOneAddressSharesItsKey) {
  // Each group lists spellings that must all give its key. Port 0443 is read as the number 443 and
  // dropped as the https default, and "x/%2e%2E" resolves like "x/..". "%7E" becomes "~" since
  // that character needs no escape, but "a%2Fb" stays escaped, with upper-case digits, because a
  // decoded slash would split the segment in two.
  const struct {
    const char* key;
    std::vector<const char*> spellings;
  } groups[] = {
      {"https://example.com/~user/page?id=1",
       {"https://example.com/~user/page?id=1", "HTTPS://EXAMPLE.COM/~user/page?id=1",
        "https://www.example.com/~user/page?id=1", "https://example.com:443/~user/page?id=1",
        "https://EXAMPLE.com:0443/~user/page?id=1", "https://example.com/~user/page/?id=1",
        "https://example.com/~user/./page?id=1", "https://example.com/~user/x/../page?id=1",
        "https://example.com/~user/x/%2e%2E/page?id=1", "https://example.com/%7Euser/page?id=1",
        "https://example.com/%7euser/page?id=1", "https://example.com/~user/%70age?id=1",
        "https://example.com/~user/page?id=%31", "https://example.com\\~user\\page?id=1",
        "https:\\\\example.com/~user/page?id=1", "https://example.com/~user/page?id=1#comments",
        "https://example.com/~user/page?utm_source=rss&id=1&fbclid=abc", " https://example.com/~user/page?id=1\n",
        "https://example.com/~user/pa\tge?id=1", "https://example.com/~user/page\n?id=1"}},
      {"http://example.com/caf%C3%A9/a%2Fb",
       {"http://example.com/café/a%2Fb", "http://example.com/caf%c3%a9/a%2fb", "http://example.com:80/caf%C3%A9/a%2Fb/",
        "http://WWW.example.com/./caf%C3%A9/a%2fb"}},
      {"http://127.0.0.1:8080/a", {"http://127.0.0.1:8080/a", "http://0x7f.1:8080/a", "http://2130706433:8080/a/"}},
  };
  for (const auto& group : groups) {
    for (const char* spelling : group.spellings) EXPECT_EQ(normalizeImportUrlForDedup(spelling), group.key) << spelling;
  }
}

// Guards against merging too much. "/page%2F" must not lose its end the way "/page/" does, "1+2"
// and "1%202" stay distinct, and "id%3D1" is a name without a value, not id=1.
TEST(DedupKey, DifferentPagesKeepDifferentKeys) {
  const char* pages[] = {
      "https://example.com/~user/page?id=1", "https://example.com/~User/page?id=1",
      "http://example.com/~user/page?id=1",  "https://example.com:8443/~user/page?id=1",
      "https://example.com/~user/page?id=2", "https://example.com/~user/page?id=1&lang=en",
      "https://example.com/~user/page%2F?id=1", "https://example.com/~user/page?id=1+2",
      "https://example.com/~user/page?id=1%202", "https://example.com/~user/page?id%3D1",
      "https://example.com/~user/page/sub?id=1", "https://blog.example.com/~user/page?id=1",
  };
  std::set<std::string> keys;
  for (const char* page : pages) keys.insert(normalizeImportUrlForDedup(page));
  // Any two pages with one key would shrink the set. A failure shows only the count, so print the
  // keys to find the pair.
  EXPECT_EQ(keys.size(), std::size(pages));
}

// Keys are stored and compared later, so a key that changed on a second pass would stop matching
// itself. The samples cover tracking items, escapes, dot segments, IPv6, WeChat links and plain
// text.
TEST(DedupKey, IsStableUnderItself) {
  const char* inputs[] = {"https://www.example.com/a/?utm_source=x#f", "https://example.com/文章",
                          "https://example.com/%7e/a%2f/%c3%a9?q=%41%2b", "http://[0:0::1]:80/a/./b/../",
                          "https://mp.weixin.qq.com/s?__biz=a&mid=1&idx=1&sn=b", "plain text"};
  for (const char* input : inputs) {
    std::string once = normalizeImportUrlForDedup(input);
    EXPECT_EQ(normalizeImportUrlForDedup(once), once) << input;
  }
}

// A default Article has an ok status and no warnings, hence skipExisting.
TEST(DuplicateImportDisposition, RefreshesArticlesThatAreNotOkOrCarryWarnings) {
  Article article;
  EXPECT_EQ(duplicateImportDisposition(article), DuplicateImportDisposition::skipExisting);
  article.importWarnings = {ImportWarning::missingImages};
  EXPECT_EQ(duplicateImportDisposition(article), DuplicateImportDisposition::refreshExisting);
  // Cleared so that the status alone has to cause the refresh in the next check.
  article.importWarnings.clear();
  article.qualityStatus = ImportQualityStatus::needsReview;
  EXPECT_EQ(duplicateImportDisposition(article), DuplicateImportDisposition::refreshExisting);
}

}  // namespace
}  // namespace ls
