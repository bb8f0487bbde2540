/*
 * Covers the scanner's static functions that turn text into article links, without touching a
 * disk. A full link, with path /s and the four values __biz, mid, idx and sn, gets a canonical
 * form and a key joined from those values. Other links on the host, such as those with a token in
 * the path, become candidates only through the clipboard functions and use a cleaned URL as their
 * key. That key then decides in deduplicate which candidates are the same article.
 */
#include "core/wechat/wechat_article_cache_scanner.h"

#include <gtest/gtest.h>

#include <chrono>

namespace ls {
namespace {

using Scanner = WeChatArticleCacheScanner;

// The two strings are equal because this link is already canonical, with its four items in the
// order that the canonical form uses.
constexpr const char* kLink = "https://mp.weixin.qq.com/s?__biz=MzA5&mid=2650&idx=1&sn=abc123";
constexpr const char* kCanonical = "https://mp.weixin.qq.com/s?__biz=MzA5&mid=2650&idx=1&sn=abc123";

// An empty canonical means that the input is not a full article link and must be refused.
struct CanonicalCase {
  const char* name;
  const char* input;
  std::optional<std::string> canonical;
};

class CanonicalLinkTest : public testing::TestWithParam<CanonicalCase> {};

// The two functions must accept exactly the same inputs. Only the presence of a key is compared
// here; its content is checked in the tests below.
TEST_P(CanonicalLinkTest, CanonicalFormAndIdentityKeyAgree) {
  const CanonicalCase& c = GetParam();
  EXPECT_EQ(Scanner::canonicalArticleURLString(c.input), c.canonical);
  EXPECT_EQ(Scanner::articleIdentityKey(c.input).has_value(), c.canonical.has_value());
}

// Scheme and host are lower-cased, but http and a leading www are kept, so such links have
// canonical strings of their own. User, port, fragment and extra items go. Values are
// percent-decoded and trimmed, so %20MzA5%20 equals MzA5 and an idx of %20 counts as missing. The
// first item of a name decides: mid=1 wins over mid=2, and a first mid without a value makes the
// link invalid even if a second has one. The path must be exactly /s, in lower case and without a
// closing slash.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanonicalLinkTest,
    testing::Values(
        CanonicalCase{"plain", kLink, kCanonical},
        CanonicalCase{"blanksAround", "  \n https://mp.weixin.qq.com/s?__biz=MzA5&mid=2650&idx=1&sn=abc123\t\n",
                      kCanonical},
        CanonicalCase{"escapedAmpersands", "https://mp.weixin.qq.com/s?__biz=MzA5&amp;mid=2650&amp;idx=1&amp;sn=abc123",
                      kCanonical},
        CanonicalCase{"extraItemsAndFragment",
                      "https://mp.weixin.qq.com/s?scene=1&__biz=MzA5&chksm=zz&mid=2650&key=k&idx=1&utm_source=t&"
                      "sn=abc123#rd",
                      kCanonical},
        CanonicalCase{"upperCaseHostKeepsWww", "HTTPS://WWW.MP.Weixin.QQ.com/s?__biz=MzA5&mid=2650&idx=1&sn=abc123",
                      "https://www.mp.weixin.qq.com/s?__biz=MzA5&mid=2650&idx=1&sn=abc123"},
        CanonicalCase{"httpIsKept", "http://mp.weixin.qq.com/s?__biz=MzA5&mid=2650&idx=1&sn=abc123",
                      "http://mp.weixin.qq.com/s?__biz=MzA5&mid=2650&idx=1&sn=abc123"},
        CanonicalCase{"protocolRelativeGetsHttps", "//mp.weixin.qq.com/s?__biz=MzA5&mid=2650&idx=1&sn=abc123",
                      kCanonical},
        CanonicalCase{"noSlashesNoHost", "mp.weixin.qq.com/s?__biz=MzA5&mid=2650&idx=1&sn=abc123", std::nullopt},
        CanonicalCase{"userPortDropped", "https://u:p@mp.weixin.qq.com:8443/s?__biz=MzA5&mid=2650&idx=1&sn=abc123",
                      kCanonical},
        CanonicalCase{"trimmedValues", "https://mp.weixin.qq.com/s?__biz=%20MzA5%20&mid=2650&idx=1&sn=abc123",
                      kCanonical},
        CanonicalCase{"missingSn", "https://mp.weixin.qq.com/s?__biz=MzA5&mid=2650&idx=1", std::nullopt},
        CanonicalCase{"valuelessMid", "https://mp.weixin.qq.com/s?__biz=MzA5&mid&idx=1&sn=abc123", std::nullopt},
        CanonicalCase{"blankIdx", "https://mp.weixin.qq.com/s?__biz=MzA5&mid=2650&idx=%20&sn=abc123", std::nullopt},
        CanonicalCase{"firstMidCountsEvenValueless",
                      "https://mp.weixin.qq.com/s?__biz=MzA5&mid&mid=2650&idx=1&sn=abc123", std::nullopt},
        CanonicalCase{"secondMidIgnored", "https://mp.weixin.qq.com/s?__biz=MzA5&mid=1&mid=2&idx=1&sn=abc123",
                      "https://mp.weixin.qq.com/s?__biz=MzA5&mid=1&idx=1&sn=abc123"},
        CanonicalCase{"requiredNamesAreCaseSensitive", "https://mp.weixin.qq.com/s?__biz=MzA5&mid=2650&idx=1&SN=abc",
                      std::nullopt},
        CanonicalCase{"pathWithSlashIsNotFull", "https://mp.weixin.qq.com/s/?__biz=MzA5&mid=2650&idx=1&sn=abc123",
                      std::nullopt},
        CanonicalCase{"pathCaseSensitive", "https://mp.weixin.qq.com/S?__biz=MzA5&mid=2650&idx=1&sn=abc123",
                      std::nullopt},
        CanonicalCase{"otherHost", "https://weixin.qq.com/s?__biz=MzA5&mid=2650&idx=1&sn=abc123", std::nullopt},
        CanonicalCase{"notAUrl", "不是链接", std::nullopt},
        CanonicalCase{"empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// %7C is decoded to the same bar that joins the parts, so the key here has five pieces from four
// values. It is fit for comparing, not for splitting back.
TEST(WeChatIdentityKey, JoinsTheFourValuesWithoutEscaping) {
  EXPECT_EQ(Scanner::articleIdentityKey("https://mp.weixin.qq.com/s?__biz=a%7Cb&mid=2&idx=3&sn=x%20y"), "a|b|2|3|x y");
}

// Masking ignores the case of names, so sn and SN are both hidden, while a full link needs sn in
// lower case. Order and harmless items such as scene stay; port and fragment are dropped. A link
// with a token in its path gives nothing, as this function takes full links only.
TEST(WeChatRedaction, MasksSensitiveItemsWhateverTheirCaseAndKeepsTheRest) {
  auto redacted = Scanner::redactedArticleURL(
      "HTTPS://MP.weixin.qq.com:8443/s?__biz=MzA5&mid=2650&idx=1&sn=abc&SN=def&Key=k&scene=1&pass_ticket=t#frag");
  ASSERT_TRUE(redacted);
  EXPECT_EQ(redacted->string(),
            "https://mp.weixin.qq.com:8443/s?__biz=MzA5&mid=2650&idx=1&sn=_redacted&SN=_redacted&Key=_redacted&"
            "scene=1&pass_ticket=_redacted");
  EXPECT_FALSE(Scanner::redactedArticleURL("https://mp.weixin.qq.com/s/token"));
}

// signedURL keeps the extra chksm item, while the id is built from the four values alone, so
// copies of a link that differ in such extras share one id. The last line shows that short links
// are not accepted from cache files.
TEST(WeChatCandidate, FromACacheFileCarriesTheSourceFields) {
  const Timestamp modified{std::chrono::seconds(1700000000)};
  auto candidate = Scanner::articleCandidate(std::string(kLink) + "&chksm=99", "/cache/f1", modified, 4096);
  ASSERT_TRUE(candidate);
  EXPECT_EQ(candidate->signedURL.string(), std::string(kLink) + "&chksm=99");
  EXPECT_EQ(candidate->redactedURL.string(),
            "https://mp.weixin.qq.com/s?__biz=MzA5&mid=2650&idx=1&sn=_redacted&chksm=_redacted");
  EXPECT_EQ(candidate->id(), "MzA5|2650|1|abc123");
  EXPECT_EQ(candidate->sourceFilePath, "/cache/f1");
  EXPECT_EQ(candidate->sourceModifiedAt, modified);
  EXPECT_EQ(candidate->sourceByteCount, 4096);
  EXPECT_FALSE(Scanner::articleCandidate("https://mp.weixin.qq.com/s/token", "/cache/f1", modified, 1));
}

// Blanks and escaped ampersands are removed before the candidate is built, so even signedURL is
// equal. With no file behind the text, the path is empty, the time unset and the size 0.
TEST(WeChatCandidate, FreeTextGivesTheSameCandidateAsTheCleanLink) {
  auto clean = Scanner::clipboardArticleCandidate(kLink);
  auto messy = Scanner::clipboardArticleCandidate(
      "\n  https://mp.weixin.qq.com/s?__biz=MzA5&amp;mid=2650&amp;idx=1&amp;sn=abc123  \n");
  ASSERT_TRUE(clean && messy);
  EXPECT_EQ(*clean, *messy);
  EXPECT_EQ(clean->sourceFilePath, "");
  EXPECT_EQ(clean->sourceModifiedAt, std::nullopt);
  EXPECT_EQ(clean->sourceByteCount, 0);
}

// For these links the key is itself a URL, without the items that are masked in the redacted form.
struct ShortLinkCase {
  const char* name;
  const char* input;
  const char* redacted;
  const char* identityKey;
};

class ShortLinkTest : public testing::TestWithParam<ShortLinkCase> {};

TEST_P(ShortLinkTest, RedactedFormAndKey) {
  const ShortLinkCase& c = GetParam();
  auto candidate = Scanner::clipboardArticleCandidate(c.input);
  ASSERT_TRUE(candidate);
  EXPECT_EQ(candidate->redactedURL.string(), c.redacted);
  EXPECT_EQ(candidate->identityKey, c.identityKey);
}

// Noise such as scene, from, Version, utm_source and fbclid is dropped from both forms, whatever
// its case. Session items, key and sn are masked in the redacted form and left out of the key. A
// closing slash goes too, so /s/AbC/ becomes /s/AbC. The path /s/ with all four values is treated
// as a short link, so its key differs from the joined key that the same values get under /s. Items
// without a value, like flag, are kept in both.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortLinkTest,
    testing::Values(
        ShortLinkCase{"tokenWithNoiseTrackingAndSession",
                      "https://mp.weixin.qq.com/s/AbC-12?scene=1&utm_source=x&sessionid=y",
                      "https://mp.weixin.qq.com/s/AbC-12?sessionid=_redacted", "https://mp.weixin.qq.com/s/AbC-12"},
        ShortLinkCase{"onlyNoiseLeavesNoQuestionMark", "https://mp.weixin.qq.com/s/AbC/?from=timeline&Version=3#x",
                      "https://mp.weixin.qq.com/s/AbC", "https://mp.weixin.qq.com/s/AbC"},
        ShortLinkCase{"fullValuesOnSlashPathAreAShortLink",
                      "https://mp.weixin.qq.com/s/?__biz=MzA5&mid=2650&idx=1&sn=abc123",
                      "https://mp.weixin.qq.com/s?__biz=MzA5&mid=2650&idx=1&sn=_redacted",
                      "https://mp.weixin.qq.com/s?__biz=MzA5&mid=2650&idx=1"},
        ShortLinkCase{"incompleteArticleLink", "https://mp.weixin.qq.com/s?__biz=MzA5&mid=2650&mc_cid=1&fbclid=2",
                      "https://mp.weixin.qq.com/s?__biz=MzA5&mid=2650", "https://mp.weixin.qq.com/s?__biz=MzA5&mid=2650"},
        ShortLinkCase{"valuelessItemsStayInTheKey", "https://mp.weixin.qq.com/s/T?flag&key=1",
                      "https://mp.weixin.qq.com/s/T?flag&key=_redacted", "https://mp.weixin.qq.com/s/T?flag"}),
    [](const auto& info) { return std::string(info.param.name); });

// The path /sx shows that starting with /s is not enough: a slash or the end of the path must
// follow.
TEST(WeChatCandidate, OtherHostsAndPathsGiveNothing) {
  for (const char* text : {"https://example.com/s/AbC", "https://mp.weixin.qq.com/mp/profile?x=1",
                           "https://mp.weixin.qq.com/sx", "", "   "})
    EXPECT_FALSE(Scanner::clipboardArticleCandidate(text)) << text;
}

// Sets the key directly instead of deriving it, so that deduplicate can be tested on its own. The
// key is also put into a URL whose parse result is not checked, so it must be valid in a path.
WeChatArticleCandidate candidate(const std::string& key, std::int64_t bytes, const std::string& path) {
  Url url = *Url::parse("https://mp.weixin.qq.com/s/" + key);
  return WeChatArticleCandidate(url, url, key, path, std::nullopt, bytes);
}

// The list is k with 10 bytes, j with 0, k with 50 and k with 50 again. C replaces A in the first
// place because 50 is more than 10; D only equals C and changes nothing. B keeps second place,
// since its key is compared with no other.
TEST(WeChatDeduplicate, KeysKeepTheirFirstPlaceAndTheLargestFileWins) {
  auto a = candidate("k", 10, "A");
  auto b = candidate("j", 0, "B");
  auto c = candidate("k", 50, "C");
  auto d = candidate("k", 50, "D");
  auto out = Scanner::deduplicate({a, b, c, d});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].sourceFilePath, "C");
  EXPECT_EQ(out[1].sourceFilePath, "B");
  EXPECT_TRUE(Scanner::deduplicate({}).empty());
}

// The link with scene and fragment has the same key as kLink, and as both have size 0 the earlier
// one stays. The order of the texts is kept.
TEST(WeChatCandidates, FromTextsDropsNonLinksAndDuplicates) {
  auto out = Scanner::clipboardArticleCandidates(
      {"hello", kLink, std::string(kLink) + "&scene=2#rd", "https://mp.weixin.qq.com/s/Tok"});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].identityKey, "MzA5|2650|1|abc123");
  EXPECT_EQ(out[0].signedURL.string(), kLink);  // the first of equal free-text finds stays
  EXPECT_EQ(out[1].identityKey, "https://mp.weixin.qq.com/s/Tok");
  EXPECT_TRUE(Scanner::clipboardArticleCandidates({"a", "b"}).empty());
}

}  // namespace
}  // namespace ls
