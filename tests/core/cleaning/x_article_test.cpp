/*
 * Checks how a captured X long-form article is rebuilt into a clean article element, and when a
 * capture has to be left alone. Small builders compose captures from a marker, text blocks and
 * body blocks; normalizeXArticleLongform then changes the fragment in place, and the result is
 * compared with the expected markup or with the state before the call. Further tests cover the
 * chrome text, figure and link helpers, a stored page that is normalised twice, and very deep
 * inline markup.
 */
#include "core/cleaning/x_article.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/cleaning/site_normalizers.h"
#include "sanitizer_test_util.h"
#include "tests/support/test_paths.h"

namespace ls {
namespace {

// Without an article marker nothing is rebuilt. This one is a link to an article path; an image
// with the alt text "Article cover image" serves as well. The link's own text is chrome and does
// not reach the output.
constexpr std::string_view kMarker = R"(<a href="/i/article/1">Article</a>)";

// Also used for counters and handles, since a capture has them in the same kind of block. The
// heading is the first such block that is neither chrome nor inside a profile or post link.
std::string title(std::string_view text) { return R"(<div class="css-146c3p1">)" + std::string(text) + "</div>"; }
// The markup sits directly in the body block. It becomes a paragraph, or a header when it holds a
// heading element.
std::string body(std::string_view markup) { return R"(<div class="longform-unstyled">)" + std::string(markup) + "</div>"; }
std::string article(std::string_view blocks) {
  return R"(<article class="larkspan-x-article">)" + std::string(blocks) + "</article>";
}

struct ArticleCase {
  const char* name;
  std::string input;
  // Empty when the capture must stay exactly as it was.
  std::string expected;
};

// Text is trimmed at the edges of inline elements, so "First", the bold word and "text with" end
// up without blanks between them in the expected markup. Styled spans turn into strong or em by
// their style: weight 700 gives strong, 500 leaves plain text.
TEST(XArticleLongform, RebuildsSubstantialArticles) {
  // The captured link has an href alone; target and rel are added during the rebuild.
  const std::string link = R"(<a href="https://example.com/x" target="_blank" rel="noreferrer">link</a>)";
  // A title plus one picture or one paragraph is enough to rebuild. Repeats are dropped: two equal
  // "Same" blocks give one paragraph, and two images with the same address give one figure, its
  // query kept. An alt text that is itself chrome, such as "Article" or "12,000", is left off
  // while its picture stays.
  const ArticleCase cases[] = {
      {"title, paragraph and picture",
       std::string(kMarker) + title("My Title") + body(R"(First <b>bold</b> text with <a href="https://example.com/x">link</a>.)") +
           R"(<img src="https://pbs.twimg.com/media/abc.jpg" alt="A chart">)" + title("1.2K") + title("@author"),
       article("<h1>My Title</h1><p>First<strong>bold</strong>text with" + link +
               R"(.</p><figure><img src="https://pbs.twimg.com/media/abc.jpg" alt="A chart"></figure>)")},
      {"title and one picture", std::string(kMarker) + title("T") + R"(<img src="https://pbs.twimg.com/media/abc.jpg">)",
       article(R"(<h1>T</h1><figure><img src="https://pbs.twimg.com/media/abc.jpg"></figure>)")},
      {"title and one paragraph", R"(<img alt="Article cover image" src="c.jpg">)" + title("T") + body("Body."),
       article("<h1>T</h1><p>Body.</p>")},
      {"header blocks count once a body exists",
       std::string(kMarker) + title("T") + body(R"(<h2 class="longform-header-two">Part</h2>)") + body("x"),
       article("<h1>T</h1><h2>Part</h2><p>x</p>")},
      {"repeated pictures and texts are emitted once",
       std::string(kMarker) + title("T") + body("Same") + body("Same") +
           R"(<img src="https://pbs.twimg.com/media/abc.jpg?name=small"><img src="https://pbs.twimg.com/media/abc.jpg?name=small">)",
       article(R"(<h1>T</h1><p>Same</p><figure><img src="https://pbs.twimg.com/media/abc.jpg?name=small"></figure>)")},
      {"chrome alt texts are dropped",
       std::string(kMarker) + title("T") + R"(<img src="https://pbs.twimg.com/media/a.jpg" alt="Article">)" +
           R"(<img src="https://pbs.twimg.com/media/b.jpg" alt=" 12,000 ">)",
       article(R"(<h1>T</h1><figure><img src="https://pbs.twimg.com/media/a.jpg"></figure>)"
               R"(<figure><img src="https://pbs.twimg.com/media/b.jpg"></figure>)")},
      {"unsafe links keep their text", std::string(kMarker) + title("T") + body(R"html(go <a href="javascript:alert(1)">here</a>)html"),
       article("<h1>T</h1><p>gohere</p>")},
      {"styled spans", std::string(kMarker) + title("T") +
           body(R"(<span style="font-weight: 700">b</span><span style="FONT-STYLE:italic">i</span><span style="font-weight: 500">n</span>)"),
       article("<h1>T</h1><p><strong>b</strong><em>i</em>n</p>")},
      {"empty inline elements are not copied",
       std::string(kMarker) + title("T") + body("Body <strong> </strong><em></em>text<br>end"),
       article("<h1>T</h1><p>Bodytext<br>end</p>")},
      {"profile and post links are chrome",
       std::string(kMarker) + R"(<a href="/someone"><div class="css-146c3p1">Some One</div></a>)" +
           R"(<a href="/someone/status/1"><div class="css-146c3p1">3h</div></a>)" + title("Real title") + body("Text"),
       article("<h1>Real title</h1><p>Text</p>")},
      {"code is copied, an empty em is not", std::string(kMarker) + title("T") + body("<code>x()</code> <i></i>"),
       article("<h1>T</h1><p><code>x()</code></p>")},
  };
  for (const auto& c : cases)
    test::expectGolden(c, [](html::Element& root) {
      normalizeXArticleLongform(root, "https://x.com/someone/article/1");
    });
}

TEST(XArticleLongform, LeavesThinCapturesUnchanged) {
  // Headers do not count as a body on their own, so a title with two of them stays as it was. The
  // last case has pbs.twimg.com/media/ in the query of a profile picture: the real path must
  // decide, not a search through the whole address.
  const ArticleCase cases[] = {
      {"no article marker", title("T") + body("Body"), ""},
      {"only chrome", std::string(kMarker) + title("Article") + title("1.2万") + title("@me") + title("12 Views"), ""},
      {"a title alone", std::string(kMarker) + title("T"), ""},
      {"a title and headers", std::string(kMarker) + title("T") + body("<h2>Part one</h2>") + body("<h2>Part two</h2>"), ""},
      {"a title and a profile picture",
       std::string(kMarker) + title("T") + R"(<img src="https://pbs.twimg.com/profile_images/1/a.jpg?from=pbs.twimg.com/media/">)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto fragment = test::parseFragment(c.input);
    // Taken after parsing, so that changes made by the parser itself are not mistaken for changes
    // made by the pass.
    const std::string before = fragment.html();
    // No base URL is given, so the markup alone decides whether this is an article.
    normalizeXArticleLongform(*fragment.root, std::nullopt);
    EXPECT_EQ(fragment.html(), before);
  }
}

TEST(XArticleLongform, ChromeTextValues) {
  // Numbers count as chrome with or without a unit, which includes a bare year like 2024. A handle
  // may not contain a blank. "Article" must be the entire text, whereas "views" also counts inside
  // a longer one; "A review" shows that it has to be a separate word.
  const struct {
    const char* text;
    bool expected;
  } cases[] = {
      {"", true},           {"  ", true},           {"相关", true},           {"Article", true},
      {"@handle", true},    {"@two words", false},  {"1,234", true},          {"3.5K", true},
      {"12万", true},       {"下午 3:00", true},    {"100 views", true},      {"A Title", false},
      {"Articles", false},  {"2024", true},         {"Views on life", true},  {"A review", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isXArticleChromeTextValue(c.text), c.expected);
  }
}

TEST(XArticleLongform, FiguresAndLinkTests) {
  auto fragment = test::parseFragment(
      R"(<img id="avatar" src="https://pbs.twimg.com/profile_images/1/a.jpg"><img id="other" src="https://example.com/media/a.jpg">)"
      R"(<img id="media" src=" //pbs.twimg.com/media/z.png ">)");
  // Shared by the calls below, as it carries the addresses already used from one figure to the
  // next.
  std::set<std::string, std::less<>> emitted;
  EXPECT_EQ(xArticleFigure(*fragment.first("#avatar"), emitted, std::nullopt), nullptr);
  EXPECT_EQ(xArticleFigure(*fragment.first("#other"), emitted, std::nullopt), nullptr);
  // The address is trimmed and its missing scheme becomes https, even without a base URL to
  // resolve it against.
  html::Element* figure = xArticleFigure(*fragment.first("#media"), emitted, std::nullopt);
  ASSERT_NE(figure, nullptr);
  EXPECT_EQ(figure->outerHtml(), R"(<figure><img src="https://pbs.twimg.com/media/z.png"></figure>)");
  // The same image again gives null, because the first call recorded its address in the set.
  EXPECT_EQ(xArticleFigure(*fragment.first("#media"), emitted, std::nullopt), nullptr);

  // A profile link has exactly one path segment, and a trailing slash is allowed. The host is not
  // compared, so other.example/name/ qualifies; /search is one segment too but is a page of the
  // site, not a profile.
  auto links = test::parseFragment(
      R"(<a href="/search"><span id="search">s</span></a><a href="https://other.example/name/"><span id="profile">p</span></a>)"
      R"(<a href="/a/b"><span id="path">p</span></a><a href="/name/status/42"><span id="status">s</span></a>)");
  EXPECT_FALSE(isInsideXProfileLink(*links.first("#search")));
  EXPECT_TRUE(isInsideXProfileLink(*links.first("#profile")));
  EXPECT_FALSE(isInsideXProfileLink(*links.first("#path")));
  EXPECT_TRUE(isInsideXStatusMetaLink(*links.first("#status")));
  EXPECT_FALSE(isInsideXStatusMetaLink(*links.first("#path")));
  EXPECT_EQ(ancestorAnchors(*links.first("#path")).size(), 1u);
}

// A captured long-form article as the browser extension records it, and the article it becomes.
TEST(XArticleLongform, CapturedPageFixture) {
  const auto read = [](const std::string& name) {
    return test::fileBytes(test::fixturesDir() / "cleaning" / "x_article" / name);
  };
  const std::string input = read("longform_capture.html");
  const std::string expected = read("longform_capture.expected.html");
  // Stops here on an empty capture, which would make the comparisons below meaningless.
  ASSERT_FALSE(input.empty());
  auto fragment = test::parseFragment(input);
  normalizeXArticleLongform(*fragment.root, "https://x.com/writer/article/1790000000000000000");
  const std::string once = fragment.html();
  // The expected file ends with a line feed that the serialised fragment lacks.
  EXPECT_EQ(once + "\n", expected);

  // Stored articles are cleaned again later; the rebuilt article must come through unchanged.
  normalizeXArticleLongform(*fragment.root, "https://x.com/writer/article/1790000000000000000");
  EXPECT_EQ(fragment.html(), once);
}

TEST(XArticleLongform, DeepInlineMarkupIsCopiedWithoutRecursion) {
  auto fragment = test::parseFragment(std::string(kMarker) + title("T") + R"(<div class="longform-unstyled"></div>)");
  html::Element* at = fragment.root->selectFirst("div.longform-unstyled");
  // Even steps add b and odd steps add span, giving 50000 of each. The b elements become strong,
  // while unstyled spans are dropped and their content is kept.
  for (int i = 0; i < 100000; ++i) {
    html::Element* child = fragment.document->createElement(i % 2 == 0 ? "b" : "span");
    at->appendChild(child);
    at = child;
  }
  // The text is needed at the bottom, since inline elements without content are not copied and the
  // whole chain would disappear.
  at->appendText("deep body");
  normalizeXArticleLongform(*fragment.root, std::nullopt);
  html::Element* paragraph = fragment.first("article p");
  ASSERT_NE(paragraph, nullptr);
  EXPECT_EQ(paragraph->text(), "deep body");
  EXPECT_EQ(fragment.root->select("article strong").size(), 50000u);
}

}  // namespace
}  // namespace ls
