/*
 * Runs CSS selectors against small parsed pages and compares the elements found, as one
 * comma-separated string, with what is expected. The table of cases shares one page and selects
 * from its body, while the later tests cover what a table cannot: error messages, the element a
 * selection starts from, changes to the tree after selecting, very deep trees and use from several
 * threads. A selector is compiled first and then applied to a root, which bounds how far up its
 * ancestors are looked for.
 */
#include "core/html/selector.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/core/html/html_test_util.h"

namespace ls::html {
namespace {

using testing::describe;
using testing::fragment;

// The delimiter html is needed because the style value holds a closing parenthesis followed by a
// quote, which would end a plain raw string early. Ids name the elements in the expected results.
// The blanks in "X " and " User " and the mixed case in "Outer box" are there on purpose: cases
// below rely on them, so tidying this markup breaks them.
constexpr std::string_view kPage = R"html(
<div id=d1 class="Outer box" data-larkspan-source="X " style="background-image: url(a.jpg)">
  <p id=p1 class=lead>One <img id=i1 alt="Article cover image 1" src="https://m.example/media/A.jpg"></p>
  <span id=s1 class="video_iframe poster-frame"><img id=i2 data-src="x.png"></span>
  <section id=sec1 data-testid='User-Name'><a id=a1 href="/status/1/QUOTES">q</a></section>
  <div id=js_mp_video_container_0 style="background: red"></div>
</div>
<p id=p2 data-message-author-role=" User "></p>
<mp-common-article id=m1 data-article-url="u"></mp-common-article>
)html";

// The expected string lists the matches in order, each by its id or, where it has none, by its tag
// name, as with body. An empty string means that nothing matches.
struct SelectCase {
  const char* selector;
  const char* expected;
};

class SelectorTable : public ::testing::TestWithParam<SelectCase> {};

// The root is the body, so html and head do not turn up even for a broad selector such as
// [class!=lead], while the body itself can match and can serve as the parent in "body > p".
TEST_P(SelectorTable, SelectsFromTheBodyInDocumentOrder) {
  const SelectCase& c = GetParam();
  auto document = fragment(kPage);
  const Selector selector(c.selector);
  EXPECT_EQ(describe(selector.select(*document->body())), c.expected);
}

// Tag names, attribute names, class names and attribute values match in any case, but ids do not:
// #P1 finds nothing. Values are compared without their outer blanks, so =x finds "X ". The ~=
// operator wants a whole word: box is in "Outer box", bo is not. [class!=lead] also takes elements
// with no class at all. A list gives document order and no duplicates: "a,img" yields i1,i2,a1,
// and i2 appears once though both parts of "img, [data-src]" match it. :first-child counts
// elements only, so the text before i1 does not matter.
INSTANTIATE_TEST_SUITE_P(Cases, SelectorTable, ::testing::Values(
    SelectCase{"p", "p1,p2"},
    SelectCase{"P", "p1,p2"},
    SelectCase{"mp-common-article", "m1"},
    SelectCase{"#p1", "p1"},
    SelectCase{"#P1", ""},
    SelectCase{".video_iframe", "s1"},
    SelectCase{"span.VIDEO_IFRAME", "s1"},
    SelectCase{"div.outer.box", "d1"},
    SelectCase{"[data-src]", "i2"},
    SelectCase{"[DATA-SRC]", "i2"},
    SelectCase{"[data-larkspan-source=x]", "d1"},
    SelectCase{"[data-larkspan-source='x']", "d1"},
    SelectCase{"[data-larkspan-source=\"X\"]", "d1"},
    SelectCase{"[data-larkspan-source=chatgpt]", ""},
    SelectCase{"[data-testid='User-Name']", "sec1"},
    SelectCase{"[data-testid=user-name]", "sec1"},
    SelectCase{"[data-testid*='UserAvatar']", ""},
    SelectCase{"[style*=background-image]", "d1"},
    SelectCase{"[style*=background:]", "js_mp_video_container_0"},
    SelectCase{"[id^=js_mp_video_container]", "js_mp_video_container_0"},
    SelectCase{"[href$=/quotes]", "a1"},
    SelectCase{"a[href*='/quotes'], a[href*='/analytics']", "a1"},
    SelectCase{"[class~=box]", "d1"},
    SelectCase{"[class~=bo]", ""},
    SelectCase{"[class!=lead]", "body,d1,i1,s1,i2,sec1,a1,js_mp_video_container_0,p2,m1"},
    SelectCase{"[^data-larkspan]", "d1"},
    SelectCase{"img[alt*='Article cover image'], img[alt='Article']", "i1"},
    SelectCase{"[data-message-author-role=user]", "p2"},
    SelectCase{"div p", "p1"},
    SelectCase{"div > p", "p1"},
    SelectCase{"body > p", "p2"},
    SelectCase{"body>p", "p2"},
    SelectCase{"div img", "i1,i2"},
    SelectCase{"div > img", ""},
    SelectCase{"[class*=poster] img", "i2"},
    SelectCase{"section a", "a1"},
    SelectCase{"div section > a", "a1"},
    SelectCase{"p + span", "s1"},
    SelectCase{"p ~ section", "sec1"},
    SelectCase{"p ~ p", ""},
    SelectCase{"a,img", "i1,i2,a1"},
    SelectCase{"img , a", "i1,i2,a1"},
    SelectCase{"img, [data-src]", "i1,i2"},
    SelectCase{"p:not(.lead)", "p2"},
    SelectCase{"div:has(a)", "d1"},
    SelectCase{"div:has(> a)", ""},
    SelectCase{"img:first-child", "i1,i2"},
    SelectCase{"div:empty", "js_mp_video_container_0"},
    SelectCase{"*:not(div):not(p):not(img):not(body)", "s1,sec1,a1,m1"},
    // Invalid selectors find nothing.
    SelectCase{"", ""},
    SelectCase{"p[", ""},
    SelectCase{"a,", ""},
    SelectCase{"p:unknown", ""},
    SelectCase{"[=x]", ""},
    SelectCase{"[a=]", ""},
    SelectCase{"p >", ""},
    SelectCase{"> p", ""},
    SelectCase{"p )", ""}));

// Compiling is all that is checked here, as an invalid selector finds nothing and would otherwise
// look just like a page without matches. A selector newly used elsewhere belongs in this list.
TEST(Selector, CompilesEverySelectorTheCleanersUse) {
  // String literals with no comma between them join into one selector, which is how the long lists
  // span several lines. Dropping a comma between two entries would merge them without a compiler
  // error.
  const char* const selectors[] = {
      "main", "img", "*", "[data-larkspan-source=x]", "[data-larkspan-source=chatgpt]", "[data-larkspan-source=wechat]",
      "source[srcset], source[data-srcset], source[data-original-srcset]", "img.wx_img_placeholder, img.js_img_placeholder",
      "[style*=background-image],[style*=background:],[data-style*=background-image],[data-original-style*=background-image],"
      "[data-bg],[data-background],[data-bg-img],[data-background-image],[data-bg-src],[data-bg-url],[data-lazy-bg],"
      "[data-croporisrc],[data-src]",
      ("audio,iframe,mp-common-article,mp-miniprogram,mp-common-file,mpvoice,mpvideo,mp-common-audio,video,"
       "mp-common-videosnap,[data-audio-src],[data-miniprogram-appid],[data-video-url]"),
      "a,img,strong,em,code,pre,table,ul,ol,blockquote", "p",
      "span.video_iframe, iframe.video_iframe, [id^=js_mp_video_container], [id^=js_mpvedio_wrapper_wxv_]",
      "[class*=video_poster] img, [class*=poster] img", "[id^=js_mpvedio_wrapper_wxv_], .video_tail_module",
      "[data-testid='User-Name'],[data-testid='Tweet-User-Avatar'],[data-testid*='UserAvatar'],button,[role='button'],time",
      "article[data-testid='tweet'], [data-testid='tweet']", "img[alt]",
      "[data-testid='tweetText'][data-larkspan-rendered-text]", "a[href*='/quotes'], a[href*='/analytics']", "div,span",
      "img[src*='m.example/media/'], video", "div.css-146c3p1, div.longform-unstyled",
      "a[href*='/article/'], a[href*='/i/article/']", "img[alt*='Article cover image'], img[alt='Article']",
      "h2.longform-header-two, h2", "img,video,figure", "[data-message-author-role]", "a[href]",
      "p, div, h1, h2, h3, h4, h5, h6, figure, table, ul, ol, blockquote, pre", "a[href], div, section, aside, li",
      "pre.cm-content, div.cm-content", "code", "img, video, iframe, table, figure, a[href]", "div, span", "[class]",
      "section[data-ls-turn]", "article[data-ls-capture-completeness]",
      "p,li,blockquote,td,th,pre,code,section,article,h1,h2,h3,h4,h5,h6,figcaption", "link[href]", "meta[content]"};
  for (const char* css : selectors) {
    // Declared inside the loop so that a failure prints the message of its own selector and not
    // one left by an earlier entry.
    std::string error;
    EXPECT_TRUE(Selector::compile(css, &error).has_value()) << css << ": " << error;
  }
}

TEST(Selector, ReportsWhyItIsInvalid) {
  std::string error;
  EXPECT_FALSE(Selector::compile("p:nope", &error).has_value());
  EXPECT_NE(error.find("nope"), std::string::npos);
  // The constructor takes invalid input too and leaves a selector whose isValid() is false,
  // whereas compile() gives an empty optional and fills in the error.
  EXPECT_FALSE(Selector("").isValid());
  EXPECT_TRUE(Selector("a[href]").isValid());
}

// Here d1 holds p1 and both are used as roots, so the same selector can be tried with the matching
// ancestor inside and outside the selection's reach.
TEST(Selector, SelectionFromAnElementIncludesItAndStopsAtIt) {
  auto document = fragment(kPage);
  Element* d1 = document->body()->selectFirst("#d1");
  Element* p1 = document->body()->selectFirst("#p1");
  ASSERT_NE(d1, nullptr);
  ASSERT_NE(p1, nullptr);

  EXPECT_EQ(describe(d1->select("div")), "d1,js_mp_video_container_0");
  // The first six characters are enough to show that the root comes first and its first child
  // element next.
  EXPECT_EQ(describe(d1->select("*")).substr(0, 6), "d1,p1,");
  // The root counts as an ancestor but never matches an earlier compound itself.
  EXPECT_EQ(describe(d1->select("div p")), "p1");
  // The div that would satisfy this is d1, the parent of p1 and so above the root.
  EXPECT_EQ(describe(p1->select("div p")), "");
  EXPECT_EQ(describe(p1->select("p")), "p1");
  // Ancestors above the root are out of reach.
  EXPECT_EQ(describe(d1->select("body div")), "");
  EXPECT_EQ(describe(d1->select("body > div")), "");
  // matches() without a root looks up to the top of the tree.
  EXPECT_TRUE(Selector("body div p").matches(*p1));
  // With d1 as the root the search for body ends at d1, so the match that succeeds without a root
  // fails here.
  EXPECT_FALSE(Selector("body div p").matches(*p1, *d1));
  EXPECT_TRUE(p1->is("div > p.lead"));
}

// Selecting from the document reaches html and head as well, unlike the table above, but the
// document node itself is not among the results of "*". The parser supplies html, head and body,
// which the input leaves out.
TEST(Selector, DocumentSelectionCoversEveryElement) {
  auto document = Document::parse("<main><p>a</p></main><main></main>");
  EXPECT_EQ(describe(document->select("main")), "main,main");
  EXPECT_EQ(describe(document->select("*")), "html,head,body,main,p,main");
  EXPECT_EQ(document->selectFirst("main > p")->text(), "a");
  EXPECT_EQ(describe(document->select(":root")), "html");
}

// Removing an element changes neither the size nor the content of a result already taken, and the
// removed element can still be read through it. Callers can therefore remove elements while
// looping over a selection.
TEST(Selector, SelectionIsASnapshot) {
  auto document = fragment("<p id=a></p><p id=b></p>");
  const auto found = document->select("p");
  ASSERT_EQ(found.size(), 2u);
  found[0]->remove();
  EXPECT_EQ(describe(found), "a,b");
  EXPECT_EQ(describe(document->select("p")), "b");
}

TEST(Selector, SelectorsOnDeepTreesStayLinear) {
  // Right-to-left matching would walk 20 000 ancestors for each of 20 000 images.
  std::string html;
  // No span is closed, so each one nests in the one before and image number n has n spans above
  // it. Climbing from each image would add up to some 200 million steps.
  for (int i = 0; i < 20000; ++i) html += "<span><img>";
  auto document = fragment(html);
  // No element has a class, so a climb from an image would run to the top of the tree each time
  // before failing.
  EXPECT_EQ(Selector("[class*=poster] img").select(*document).size(), 0u);
  EXPECT_EQ(Selector("span img").select(*document).size(), 20000u);
  // The first image has a single span above it and drops out, which leaves 20000 - 1.
  EXPECT_EQ(Selector("span > span > img").select(*document).size(), 19999u);
}

TEST(Selector, CompiledSelectorIsSharedAcrossThreads) {
  // One selector, compiled once, serves all the threads at the same time, so select() must not
  // keep working state in it. Being static, it is used in the lambda without a capture.
  static const Selector kLinks("a[href], img");
  std::vector<std::thread> threads;
  // Sized before the threads start, so the vector never reallocates under them, and each thread
  // adds to its own slot without a lock.
  std::vector<std::size_t> counts(4);
  for (std::size_t t = 0; t < counts.size(); ++t) {
    threads.emplace_back([t, &counts] {
      for (int round = 0; round < 50; ++round) {
        // Three elements match in each round: the two links with an href and the image. The link
        // without an href does not, so 50 rounds give 150.
        auto document = fragment("<a href=x>1</a><a>2</a><img><p><a href=y></a></p>");
        counts[t] += kLinks.select(*document).size();
      }
    });
  }
  // The counts may be read only after every thread has been joined.
  for (auto& thread : threads) thread.join();
  for (std::size_t count : counts) EXPECT_EQ(count, 150u);
}

}  // namespace
}  // namespace ls::html
