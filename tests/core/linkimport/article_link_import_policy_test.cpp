/*
 * Pins which links the import policy refuses, and with which reason, and which links it must let
 * through. One test ties the reasons to their raw text and their functional-surface flag, one
 * feeds article links that must give no reason, and a parameterised suite sends each named
 * PolicyCase through ArticleLinkImportPolicy::skipReason. They are plain calls on strings, with no
 * shared state and no order between them. The accepted and refused lists work as a pair: many
 * entries differ from one on the other side by a single path segment or query item, so changing a
 * rule for one side can break the other.
 */
#include "core/linkimport/article_link_import_policy.h"

#include <gtest/gtest.h>

namespace ls {
namespace {

using Reason = ArticleLinkImportSkipReason;

// Walks the enum and the table in step, so the order that allCases gives is checked too, not just
// the set of reasons. A new reason fails the size check until it gets a row with its raw text and
// flag.
TEST(ArticleLinkImportSkipReason, RawValuesAndFunctionalSurfaceFlag) {
  struct Row {
    Reason reason;
    std::string_view raw;
    // Expected result of isFunctionalSurface. It is false for invalid_url, unsupported_url,
    // same_page_anchor and duplicate_in_queue, and true for the other seven, expired among them.
    bool functional;
  };
  const Row rows[] = {
      {Reason::invalidUrl, "invalid_url", false},
      {Reason::unsupportedUrl, "unsupported_url", false},
      {Reason::samePageAnchor, "same_page_anchor", false},
      {Reason::sensitiveAccountPage, "sensitive_account_page", true},
      {Reason::nonArticleSurface, "non_article_surface", true},
      {Reason::selfOwnedDomain, "self_owned_domain", true},
      {Reason::shareUrl, "share_url", true},
      {Reason::advertisingUrl, "advertising_url", true},
      {Reason::resourceUrl, "resource_url", true},
      {Reason::duplicateInQueue, "duplicate_in_queue", false},
      {Reason::expired, "expired", true},
  };
  // ASSERT rather than EXPECT, because the loop indexes allCases by the length of the table: with
  // fewer enum cases than rows it would read past the end.
  ASSERT_EQ(allCases<Reason>().size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(allCases<Reason>()[i], rows[i].reason);
    EXPECT_EQ(toRaw(rows[i].reason), rows[i].raw);
    // Reading the raw text back must give the same reason. Two reasons with one spelling would
    // fail here, since the text can only map to one of them.
    EXPECT_EQ(fromRaw<Reason>(rows[i].raw), rows[i].reason);
    EXPECT_EQ(isFunctionalSurface(rows[i].reason), rows[i].functional) << rows[i].raw;
  }
  // Matching is exact. This differs from the known "expired" only in its capital, and unknown text
  // must give nullopt rather than fall back to some reason.
  EXPECT_EQ(fromRaw<Reason>("Expired"), std::nullopt);
}

// Links to real articles, on ordinary sites and the sites the import routes know: never skipped.
TEST(ArticleLinkImportPolicy, ArticleLinksAreNeverSkipped) {
  const char* articles[] = {
      "https://www.example.com/2024/05/how-we-cut-build-times.html",
      "https://blog.example.org/posts/rust-async-explained/",
      "http://news.example.net/world/2024-05-01/elections?id=42",
      "https://example.com/?p=123",
      "https://example.com/archives/12345",
      "https://example.com/articles/search-engines-explained",
      "https://example.com/blog/how-to-login-securely",
      "https://example.com/category-theory-for-programmers",
      "https://mp.weixin.qq.com/s?__biz=MzA5&mid=2650&idx=1&sn=abc123",
      "https://mp.weixin.qq.com/s/AbCdEf123",
      "https://x.com/someone/status/1790000000000000000",
      "https://x.com/i/article/1790000000000000000",
      "https://chatgpt.com/share/6650f00d-1234-5678-9abc-def012345678",
      "https://example.feishu.cn/docx/AbCdEfGh",
      "https://zhuanlan.zhihu.com/p/123456789",
      "https://www.linkedin.com/feed/update/urn:li:activity:7190000000000000000/",
      "https://example.com/文章/深度学习入门",
      "https://例子.测试/文章/1",
      "https://example.com/post.html#comments",
      "https://sub.example.co.uk/a/b/c?utm_source=newsletter",
      "https://8.8.8.8/report/2024",
      "https://github.com/someone/project/blob/main/README.md",
      "https://[2606:4700::1111]/report/2024",
      // Words that also name site surfaces, used as sections or slugs of articles.
      "https://developers.google.com/search/blog/2024/03/core-update-spam-policies",
      "https://developers.google.com/search/docs/appearance/title-link?hl=zh-cn",
      "https://example.com/guides/search",
      "https://blog.example.com/search/why-search-is-hard?s=20",
      "https://example.com/topics/why-rust-wins",
      "https://www.ibm.com/topics/artificial-intelligence",
      "https://example.com/explore/the-history-of-tea",
      "https://church.example/messages/hope-in-hard-times",
      "https://docs.example.com/admin/install-guide",
      "https://example.com/console/getting-started-with-the-console",
  };
  // Only the target is given here, without a raw link or a referrer. A fragment alone, as in
  // "post.html#comments", therefore must not be enough to call a link a same-page anchor.
  for (const char* url : articles) EXPECT_EQ(ArticleLinkImportPolicy::skipReason(url), std::nullopt) << url;
}

// One row of the table below. The three strings go to skipReason in the order they are declared,
// and the rows are brace-initialised by position, so reordering fields of the same type would
// compile and silently swap their meaning.
struct PolicyCase {
  // Becomes part of the generated test name, so it has to be unique within the suite and may hold
  // only letters, digits and underscores, or GoogleTest rejects the suite.
  const char* name;
  // Expected to be a full address already: with no referrer, "/2024/post" counts as invalid
  // instead of being resolved, and a string of nothing but white space is invalid as well.
  const char* target;
  // The link as it was spelled in the page. Only the rawFragment row sets it, to "#section-2",
  // where target holds the resolved address; elsewhere it is empty.
  const char* raw;
  // Address of the page that held the link. The same-page rows need it, and so does
  // otherPageOfReferrer, which shows that sharing a host with the referrer is not enough to be
  // refused.
  const char* referrer;
  // Holds nullopt where the link must be accepted. Those rows mark the edge of a rule:
  // notSelfOwned has a host that merely ends in the letters of an owned domain, so the match has
  // to respect the dots between labels.
  std::optional<Reason> reason;
};

// Needs no members of its own; TestWithParam supplies GetParam, and the class name links the
// TEST_P body to the rows instantiated below.
class PolicyTest : public testing::TestWithParam<PolicyCase> {};

TEST_P(PolicyTest, Reason) {
  const PolicyCase& c = GetParam();
  EXPECT_EQ(ArticleLinkImportPolicy::skipReason(c.target, c.raw, c.referrer), c.reason) << c.target;
}

constexpr const char* kPage = "https://example.com/2024/post";

INSTANTIATE_TEST_SUITE_P(
    Cases, PolicyTest,
    testing::Values(
        PolicyCase{"blank", "  \n ", "", "", Reason::invalidUrl},
        PolicyCase{"relative", "/2024/post", "", "", Reason::invalidUrl},
        PolicyCase{"notAUrl", "just some words", "", "", Reason::invalidUrl},
        PolicyCase{"httpWithoutHost", "https:///path", "", "", Reason::invalidUrl},
        PolicyCase{"badHost", "https://exa mple.com/x", "", "", Reason::invalidUrl},
        PolicyCase{"escapedHost", "https://ex%61mple.com/x", "", "", Reason::invalidUrl},
        PolicyCase{"mailto", "mailto:someone@example.com", "", "", Reason::unsupportedUrl},
        PolicyCase{"javascript", "javascript:void(0)", "", "", Reason::unsupportedUrl},
        PolicyCase{"ftp", "ftp://example.com/file", "", "", Reason::unsupportedUrl},
        PolicyCase{"localhost", "http://localhost:8080/admin", "", "", Reason::unsupportedUrl},
        PolicyCase{"loopback", "http://127.0.0.1/x", "", "", Reason::unsupportedUrl},
        PolicyCase{"privateV4", "http://192.168.1.1/setup", "", "", Reason::unsupportedUrl},
        PolicyCase{"linkLocalV4", "http://169.254.169.254/latest/meta-data", "", "", Reason::unsupportedUrl},
        PolicyCase{"privateTen", "http://10.0.0.5/doc", "", "", Reason::unsupportedUrl},
        PolicyCase{"numericSpelling", "http://0x7f.1/x", "", "", Reason::unsupportedUrl},
        PolicyCase{"loopbackV6", "http://[::1]/x", "", "", Reason::unsupportedUrl},
        PolicyCase{"loopbackV6Spelled", "http://[0:0:0:0:0:0:0:1]:8080/x", "", "", Reason::unsupportedUrl},
        PolicyCase{"loopbackV6Padded", "http://[0000::0001]/x", "", "", Reason::unsupportedUrl},
        PolicyCase{"mappedLoopbackHex", "http://[0:0:0:0:0:ffff:7f00:1]/x", "", "", Reason::unsupportedUrl},
        PolicyCase{"mappedPrivateDotted", "http://[::FFFF:192.168.0.1]/x", "", "", Reason::unsupportedUrl},
        PolicyCase{"compatibleLoopback", "http://[::127.0.0.1]/x", "", "", Reason::unsupportedUrl},
        PolicyCase{"unspecifiedV6", "http://[0::0]/x", "", "", Reason::unsupportedUrl},
        PolicyCase{"multicastV6", "http://[ff02::1]/x", "", "", Reason::unsupportedUrl},
        PolicyCase{"uniqueLocalUpper", "http://[FD12:3456::1]/x", "", "", Reason::unsupportedUrl},
        PolicyCase{"decimalLoopback", "http://2130706433/x", "", "", Reason::unsupportedUrl},
        PolicyCase{"shortLoopback", "http://127.1/x", "", "", Reason::unsupportedUrl},
        PolicyCase{"octalPrivate", "http://0300.0250.1.1/x", "", "", Reason::unsupportedUrl},
        PolicyCase{"hexWholePrivate", "http://0xC0A80101/x", "", "", Reason::unsupportedUrl},
        PolicyCase{"trailingDotLoopback", "http://127.0.0.1./x", "", "", Reason::unsupportedUrl},
        PolicyCase{"cgnat", "http://100.64.1.2/x", "", "", Reason::unsupportedUrl},
        PolicyCase{"subLocalhost", "http://app.localhost/x", "", "", Reason::unsupportedUrl},
        PolicyCase{"singleLabel", "http://intranet/wiki/page", "", "", Reason::unsupportedUrl},
        PolicyCase{"dotLocal", "http://printer.local/status", "", "", Reason::unsupportedUrl},
        PolicyCase{"rawFragment", "https://example.com/2024/post#section-2", "#section-2", kPage,
                   Reason::samePageAnchor},
        PolicyCase{"samePageByKey", "https://www.example.com/2024/post/?utm_source=x#top", "", kPage,
                   Reason::samePageAnchor},
        PolicyCase{"otherPageOfReferrer", "https://example.com/2024/other", "", kPage, std::nullopt},
        PolicyCase{"login", "https://github.com/login?return_to=%2Fx", "", "", Reason::sensitiveAccountPage},
        PolicyCase{"signupDeep", "https://example.com/user/sign-up", "", "", Reason::sensitiveAccountPage},
        PolicyCase{"accountFirst", "https://example.com/account/orders", "", "", Reason::sensitiveAccountPage},
        PolicyCase{"accountsHost", "https://accounts.google.com/ServiceLogin", "", "", Reason::sensitiveAccountPage},
        PolicyCase{"passportHost", "https://passport.baidu.com/v2/?reg", "", "", Reason::sensitiveAccountPage},
        PolicyCase{"oauthQuery", "https://example.com/connect?client_id=1&redirect_uri=https%3A%2F%2Fa", "", "",
                   Reason::sensitiveAccountPage},
        PolicyCase{"wpLogin", "https://blog.example.com/wp-login.php", "", "", Reason::sensitiveAccountPage},
        PolicyCase{"selfOwned", "https://tindrel.app/guide/import", "", "", Reason::selfOwnedDomain},
        PolicyCase{"selfOwnedLegacySub", "https://docs.larkspan.app/faq", "", "", Reason::selfOwnedDomain},
        PolicyCase{"selfOwnedHome", "https://www.tindrel.app/", "", "", Reason::selfOwnedDomain},
        PolicyCase{"notSelfOwned", "https://nottindrel.app/post/1", "", "", std::nullopt},
        PolicyCase{"homePage", "https://example.com/", "", "", Reason::nonArticleSurface},
        PolicyCase{"homeWithTracking", "https://example.com/?utm_source=x", "", "", Reason::nonArticleSurface},
        PolicyCase{"rootSiteSearch", "https://example.com/?s=rust", "", "", Reason::nonArticleSurface},
        PolicyCase{"search", "https://www.google.com/search?q=rust", "", "", Reason::nonArticleSurface},
        PolicyCase{"siteSearch", "https://github.com/search?q=rust&type=repositories", "", "",
                   Reason::nonArticleSurface},
        PolicyCase{"sectionSearch", "https://example.com/blog/search/?q=rust", "", "", Reason::nonArticleSurface},
        PolicyCase{"localisedSearch", "https://example.com/en/search?query=rust", "", "", Reason::nonArticleSurface},
        PolicyCase{"searchForm", "https://example.com/search", "", "", Reason::nonArticleSurface},
        PolicyCase{"bloggerLabel", "https://example.blogspot.com/search/label/Rust", "", "",
                   Reason::nonArticleSurface},
        PolicyCase{"explore", "https://github.com/explore", "", "", Reason::nonArticleSurface},
        PolicyCase{"messages", "https://x.com/messages", "", "", Reason::nonArticleSurface},
        PolicyCase{"admin", "https://example.com/admin/", "", "", Reason::nonArticleSurface},
        PolicyCase{"console", "https://example.com/console", "", "", Reason::nonArticleSurface},
        PolicyCase{"topicIndex", "https://example.com/topics", "", "", Reason::nonArticleSurface},
        PolicyCase{"topicIndexPage", "https://example.com/topics/page/2", "", "", Reason::nonArticleSurface},
        PolicyCase{"baiduSearch", "https://www.baidu.com/s?wd=rust", "", "", Reason::nonArticleSurface},
        PolicyCase{"tagListing", "https://example.com/tag/rust", "", "", Reason::nonArticleSurface},
        PolicyCase{"tagListingPage", "https://example.com/tag/rust/page/2", "", "", Reason::nonArticleSurface},
        PolicyCase{"settings", "https://example.com/settings/profile", "", "", Reason::nonArticleSurface},
        PolicyCase{"feed", "https://example.com/blog/feed/", "", "", Reason::nonArticleSurface},
        PolicyCase{"rssFile", "https://example.com/rss.xml", "", "", Reason::nonArticleSurface},
        PolicyCase{"weChatProfile", "https://mp.weixin.qq.com/mp/profile_ext?action=home&__biz=MzA5", "", "",
                   Reason::nonArticleSurface},
        PolicyCase{"tweetIntent", "https://twitter.com/intent/tweet?url=https%3A%2F%2Fa.com", "", "",
                   Reason::shareUrl},
        PolicyCase{"facebookSharer", "https://www.facebook.com/sharer/sharer.php?u=https://a.com/x", "", "",
                   Reason::shareUrl},
        PolicyCase{"weiboShare", "http://service.weibo.com/share/share.php?url=https://a.com", "", "",
                   Reason::shareUrl},
        PolicyCase{"genericShare", "https://social.example/share?text=hi&url=https://a.com/x", "", "",
                   Reason::shareUrl},
        PolicyCase{"sharedDocumentIsContent", "https://docs.example.com/share/AbC123", "", "", std::nullopt},
        PolicyCase{"doubleClick", "https://ad.doubleclick.net/ddm/clk/123", "", "", Reason::advertisingUrl},
        PolicyCase{"adClickPath", "https://www.googleadservices.com/pagead/aclk?sa=L", "", "",
                   Reason::advertisingUrl},
        PolicyCase{"image", "https://example.com/images/photo.JPG", "", "", Reason::resourceUrl},
        PolicyCase{"pdf", "https://example.com/papers/report.pdf?download=1", "", "", Reason::resourceUrl},
        PolicyCase{"archive", "https://example.com/releases/app-1.2.dmg", "", "", Reason::resourceUrl},
        PolicyCase{"weChatImage", "https://mmbiz.qpic.cn/mmbiz_png/abc/640?wx_fmt=png", "", "",
                   Reason::resourceUrl},
        PolicyCase{"xMedia", "https://pbs.twimg.com/media/abc?format=jpg", "", "", Reason::resourceUrl}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ls
