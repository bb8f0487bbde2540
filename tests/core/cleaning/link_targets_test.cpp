// Link targets, the safe-URL and capture-metadata tests, and blank-line paragraphs.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/cleaning/image_sources.h"
#include "core/cleaning/link_targets.h"
#include "core/cleaning/url_safety.h"
#include "tests/core/cleaning/sanitizer_test_util.h"

namespace ls {
namespace {

// Pins down what may stay in a cleaned page: how a link target becomes an absolute address or an
// empty string, which texts pass as a link and which as an image source, which capture attributes
// keep their values, and when preformatted text is split into paragraphs. The first three tests
// loop over tables and compare return values. The paragraph test parses markup, changes the tree
// in place and compares the HTML of the fragment; it is parameterised, so each row runs as a test
// under its own name.
struct TargetCase {
  const char* target;
  std::optional<const char*> base;
  const char* expected;
};

TEST(LinkTargets, NormalizeHrefTarget) {
  const TargetCase cases[] = {
      {"#notes", "https://h.example/a/b", "https://h.example/a/b#notes"},
      {"#notes", std::nullopt, ""},
      {"//cdn.example/x", "https://h.example/", "https://cdn.example/x"},
      {"//cdn.example/x", "http://h.example/", "http://cdn.example/x"},
      {"//cdn.example/x", std::nullopt, ""},
      {"JavaScript:void(0)", "https://h.example/", ""},
      {"javascript:void(0)", "https://h.example/", ""},
      {"data:text/html,x", "https://h.example/", ""},
      {"tel:123", "https://h.example/", ""},
      {" \thttps://h.example/p\u3000", std::nullopt, "https://h.example/p"},
      {"mailto:a@h.example", std::nullopt, "mailto:a@h.example"},
      {"?page=2", "https://h.example/list?page=1", "https://h.example/list?page=2"},
      {"../up", "https://h.example/a/b/c", "https://h.example/a/up"},
      {"a b.html", "https://h.example/dir/", "https://h.example/dir/a%20b.html"},
      {"page", "not a url", ""},
      {"", "https://h.example/", ""},
      // As a browser reads what pages write.
      {"\n/page", "https://h.example/x/y", "https://h.example/page"},
      {"\r\n  https://h.example/p  \n", std::nullopt, "https://h.example/p"},
      {"/a\tb/\nc", "https://h.example/", "https://h.example/ab/c"},
      {"java\tscript:alert(1)", "https://h.example/", ""},
      {"\\docs\\guide.html", "https://h.example/a/b", "https://h.example/docs/guide.html"},
      {"http:page2", "http://h.example/a/b", "http://h.example/a/page2"},
      {"HTTPS://H.Example:443/P", std::nullopt, "https://h.example/P"},
      {"https://h.example", std::nullopt, "https://h.example/"},
      {"https://zh.example/wiki/中文 页", std::nullopt, "https://zh.example/wiki/%E4%B8%AD%E6%96%87%20%E9%A1%B5"},
      {"./a/../b/./c", "https://h.example/x/", "https://h.example/x/b/c"},
      {"https://exa mple.com/", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(normalizeHrefTarget(c.target, c.base ? std::optional<std::string_view>(*c.base) : std::nullopt), c.expected);
  }
}

TEST(LinkTargets, SafeUrlsAndImageSources) {
  // The prefix has 22 characters, so data160 is exactly 160 long and data161 one more. The rows
  // below put the limit between them: 160 characters are refused as an image source, 161 pass.
  const std::string data160 = "data:image/png;base64," + std::string(160 - 22, 'A');
  const std::string data161 = data160 + "A";
  // The cached-image rows need a file name of this length: with 64 characters the address passes,
  // and with hash.substr(1), which has 63, it does not.
  const std::string hash(64, 'a');
  struct Case {
    std::string text;
    bool safeUrl;
    bool safeImage;
  };
  const Case cases[] = {
      {"https://h.example/a.png", true, true},
      {"  http://h.example/", true, true},
      {"HTTPS://h.example/a.png", false, false},
      {"/a.png", true, true},
      {"//cdn.example/a.png", true, true},
      {"#top", true, true},
      {"mailto:x@h.example", true, true},
      {"javascript:alert(1)", false, false},
      {"\njavascript:alert(1)", false, false},
      {"", false, false},
      {data160, false, false},
      {data161, false, true},
      {"data:text/html;base64," + std::string(200, 'A'), false, false},
      {"file:///home/u/.cache/article-images/" + hash, false, true},
      {"file:///home/u/.cache/article-images/" + hash + "?x=1", false, false},
      {"file:///home/u/.cache/article-images/" + hash.substr(1), false, false},
      {"file:///home/u/.cache/other/" + hash, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isSafeUrl(c.text), c.safeUrl);
    EXPECT_EQ(isSafeImageSource(c.text), c.safeImage);
  }
}

TEST(LinkTargets, ChatGptCaptureMetadata) {
  struct Case {
    const char* name;
    std::string value;
    bool safe;
  };
  // The value is judged by the rule for its name: a fixed set of words, a short number, or a list
  // of items. Case does not matter, so COMPLETE and FNV1A32:0A1B2C3D pass. A list may not end in a
  // comma, a count of eight digits is too long, and a fingerprint with seven hex digits instead of
  // eight is refused.
  const Case cases[] = {
      {"data-ls-capture-completeness", "COMPLETE", true},
      {"data-ls-capture-completeness", "partial", false},
      {"data-ls-capture-stability", "unstable", true},
      {"data-ls-capture-reason", "capture_over_limit", true},
      {"data-ls-capture-reason", "other", false},
      {"data-ls-turn-count", "12", true},
      {"data-ls-turn-count", "12345678", false},
      {"data-ls-turn-manifest", "0:user,1:assistant", true},
      {"data-ls-turn-manifest", "0:user,", false},
      {"data-ls-role-sequence", "user,assistant,user", true},
      {"data-ls-role-sequence", "user,system", false},
      {"data-ls-active-branch-fingerprint", "fnv1a32:0a1b2c3d", true},
      {"data-ls-active-branch-fingerprint", "FNV1A32:0A1B2C3D", true},
      {"data-ls-active-branch-fingerprint", "fnv1a32:0a1b2c3", false},
      {"data-ls-turn", "user", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    EXPECT_EQ(isSafeChatGPTCaptureMetadataAttribute(c.name, c.value), c.safe);
  }
  // 6 + 12 * 8332 = 99,990 characters fit; one more item goes past 100,000.
  std::string manifest = "0:user";
  // Every added item has the same index 1, so the manifest passes on the form of its items and not
  // on consecutive numbering.
  for (int i = 0; i < 8332; ++i) manifest += ",1:assistant";
  EXPECT_TRUE(isSafeChatGPTCaptureMetadataAttribute("data-ls-turn-manifest", manifest));
  // Now 100,002 characters long. The items have the same form as before, so only the length can
  // cause the refusal.
  manifest += ",1:assistant";
  EXPECT_FALSE(isSafeChatGPTCaptureMetadataAttribute("data-ls-turn-manifest", manifest));
}

struct ParagraphCase {
  // Becomes part of the test's name, so it must be unique within the suite and hold only letters,
  // digits and underscores.
  const char* name;
  const char* markup;
  const char* expected;
};

class BlankLineParagraphs : public testing::TestWithParam<ParagraphCase> {};

TEST_P(BlankLineParagraphs, SplitOnlyAtBlankLinesOfPlainText) {
  auto fragment = test::parseFragment(GetParam().markup);
  // Works on the tree in place, which is why the HTML is read from the fragment afterwards.
  restoreBlankLineParagraphs(*fragment.root);
  EXPECT_EQ(fragment.html(), GetParam().expected);
}

// A split needs text on both sides of a blank line: "\n\none\n\n" has one line of text and stays
// as it is. A line of no-break spaces counts as blank. Outside pre, line breaks in the source are
// mere white space and split nothing, and neither do br elements. The new paragraphs carry no
// attributes, so class=c is gone after the split. A paragraph with a link inside is left whole;
// only its quotes change, through serialisation.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlankLineParagraphs,
    testing::Values(
        ParagraphCase{"InsidePre", "<pre><p class=c>one\n\ntwo</p></pre>", "<pre><p>one</p><p>two</p></pre>"},
        ParagraphCase{"BlankLineOfNoBreakSpaces", "<pre><p>one\n\u00a0\u00a0\ntwo\n\nthree</p></pre>",
                      "<pre><p>one</p><p>two</p><p>three</p></pre>"},
        ParagraphCase{"NoBlankLineStaysWhole", "<pre><p>one\ntwo</p></pre>", "<pre><p>one\ntwo</p></pre>"},
        ParagraphCase{"OneLineBetweenBlankLinesStays", "<pre><p>\n\none\n\n</p></pre>", "<pre><p>\n\none\n\n</p></pre>"},
        ParagraphCase{"SourceLineBreaksAreNotLines", "<div><p>one\n\ntwo</p></div>", "<div><p>one\n\ntwo</p></div>"},
        ParagraphCase{"BreakElementsAreNotLines", "<p>one<br><br>two</p>", "<p>one<br><br>two</p>"},
        ParagraphCase{"RichContentStaysWhole", "<pre><p>one\n\n<a href='#x'>two</a></p></pre>",
                      "<pre><p>one\n\n<a href=\"#x\">two</a></p></pre>"}),
    [](const testing::TestParamInfo<ParagraphCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ls
