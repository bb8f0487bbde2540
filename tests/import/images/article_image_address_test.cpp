/*
 * Checks that the local-address helpers, the sanitiser and the remote-image check agree on which
 * image addresses are local. There are two local forms: the larkspan-image address, which is built
 * and matched strictly, and a file URL into an article-images folder, from which the name is read
 * more leniently. The tests share only the constant name and address below, so they can run in any
 * order.
 */
#include "core/cleaning/article_image_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/cleaning/html_sanitizer.h"
#include "core/cleaning/image_sources.h"
#include "core/importing/readable_body_text.h"

namespace ls {
namespace {

// The SHA-256 of "abc" in lower-case hex, which has the 64 digits a cache name needs.
const std::string kName = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// Built from kName during start-up, so it must stay below it: globals of one file are initialised
// in order of definition.
const std::string kAddress = "larkspan-image://article-images/" + kName;

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST(ArticleImageAddress, FormOfTheLocalAddress) {
  EXPECT_EQ(localArticleImageAddress(kName), kAddress);
  // A refused name gives an empty string, not an exception, so callers have to test the result.
  EXPECT_EQ(localArticleImageAddress(upper(kName)), "");
  EXPECT_EQ(localArticleImageAddress("../../etc/passwd"), "");

  struct Case {
    std::string text;
    bool local;
  };
  const Case cases[] = {
      {kAddress, true},
      {"  " + kAddress + "\n", true},
      {"larkspan-image://article-images/" + upper(kName), false},
      {"LARKSPAN-IMAGE://article-images/" + kName, false},
      {"larkspan-image://other/" + kName, false},
      {"larkspan-image://article-images/" + kName.substr(1), false},
      {kAddress + "0", false},
      {kAddress + "?x=1", false},
      {kAddress + "#top", false},
      {"larkspan-image://article-images/../" + kName, false},
      {"file:///home/u/.cache/article-images/" + kName, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isLocalArticleImageAddress(c.text), c.local);
    // The file URL is where the two answers part: it is accepted as an image source without being
    // a local address.
    EXPECT_EQ(isSafeImageSource(c.text), c.local || c.text.starts_with("file:"));
  }
}

TEST(ArticleImageAddress, NameFromEitherLocalForm) {
  struct Case {
    std::string text;
    std::optional<std::string> name;
  };
  // The file form folds upper case to lower and decodes escapes: %62 is "b", the first letter of
  // kName, so that case yields the whole name.
  const Case cases[] = {
      {kAddress, kName},
      {"file:///home/u/.cache/article-images/" + kName, kName},
      {"file:///Users/u/Library/Caches/x/article-images/" + upper(kName), kName},
      {"file:///c/article-images/%62" + kName.substr(1), kName},
      {"file:///c/article-images/" + kName + "?v=1", std::nullopt},
      {"file:///c/other/" + kName, std::nullopt},
      {"https://cdn.example/article-images/" + kName, std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(localArticleImageName(c.text), c.name);
  }
}

// The stored-HTML re-cleaning runs over localised articles at every version change: both local
// forms must come through it unchanged, with and without the page's address.
TEST(ArticleImageAddress, SanitiserKeepsLocalImages) {
  const std::string fileUrl = "file:///home/u/.cache/tindrel/article-images/" + kName;
  const std::string html = "<p>一段文字，足够长的正文内容。</p><img src=\"" + kAddress + "\" alt=\"图\"><p>后文</p><img src=\"" +
                           fileUrl + "\">";
  for (const std::optional<std::string_view> base :
       {std::optional<std::string_view>(), std::optional<std::string_view>("https://example.com/post/1")}) {
    SCOPED_TRACE(base.value_or("(no base)"));
    const std::string cleaned = HtmlSanitizer::sanitizeWithDiagnostics(html, base).html;
    EXPECT_NE(cleaned.find("src=\"" + kAddress + "\""), std::string::npos) << cleaned;
    EXPECT_NE(cleaned.find("src=\"" + fileUrl + "\""), std::string::npos) << cleaned;
    // The second pass is compared with the first result, not with the input, because the first may
    // rewrite markup. After that, cleaning must change nothing more.
    EXPECT_EQ(HtmlSanitizer::sanitizeWithDiagnostics(cleaned, base).html, cleaned);
  }
}

TEST(ArticleImageAddress, LocalImagesAreNotRemote) {
  EXPECT_FALSE(hasNonLocalizedRemoteImages("<p>x</p><img src=\"" + kAddress + "\">"));
  // One remote image among local ones is enough, and its scheme is matched in either case.
  EXPECT_TRUE(hasNonLocalizedRemoteImages("<img src=\"" + kAddress + "\"><img src=\"HTTPS://a.example/x.png\">"));
}

}  // namespace
}  // namespace ls
