/*
 * Checks the cleaning passes for captured X posts: recognising a capture, turning emoji images
 * into text, removing interface chrome, stripping presentation attributes and collapsing wrapper
 * divs. Most tests are tables of small inputs, run through a single pass that edits the tree under
 * the root or through a predicate that answers from text or markup. The last test runs several
 * passes one after another on the same very deep tree, so there the outcome of one pass is the
 * input of the next.
 */
#include "core/cleaning/x_post.h"

#include <gtest/gtest.h>

#include <string>

#include "core/cleaning/site_normalizers.h"
#include "sanitizer_test_util.h"

namespace ls {
namespace {

using test::expectGolden;
using test::GoldenCase;

TEST(XCaptureDetection, RecognisesPostMarkupWithoutAnAddress) {
  // A tweet test id is enough by itself. Otherwise two signs must meet: a link to x.com or
  // twitter.com, and a profile picture or an image with the class css-9pa8cd. A link with an
  // ordinary media image does not qualify, because any article may quote a post that way.
  const struct {
    const char* html;
    bool expected;
  } cases[] = {
      {R"(<article data-testid="tweet">post</article>)", true},
      {R"(<div data-testid="tweet"></div>)", true},
      {R"(<a href="https://x.com/someone">me</a><img src="https://pbs.twimg.com/profile_images/1/a.jpg">)", true},
      {R"(<a href="https://twitter.com/someone">me</a><img src="https://pbs.twimg.com/sticky/default_profile_images/d.png">)",
       true},
      {R"(<a href="https://x.com/s">s</a><img class="css-9pa8cd" src="https://pbs.twimg.com/media/m.jpg">)", true},
      {R"(<a href="https://x.com/s">s</a><img src="https://pbs.twimg.com/media/m.jpg">)", false},
      {R"(<a href="https://x.com/someone">only a link</a>)", false},
      {R"(<img src="https://pbs.twimg.com/profile_images/1/a.jpg">)", false},
      {R"(<a href="https://example.com/">x</a><img src="https://pbs.twimg.com/profile_images/1/a.jpg">)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    auto fragment = test::parseFragment(c.html);
    EXPECT_EQ(looksLikeXCapture(*fragment.root), c.expected);
  }
}

TEST(XInlineEmoji, EmojiTextIsShortAndHoldsAnEmoji) {
  // The limit is eight visible emoji, not code points: eight flags are 16 code points and pass,
  // nine flags fail. Surrounding blanks are ignored, and other letters are allowed as long as one
  // emoji is present.
  const struct {
    const char* text;
    bool expected;
  } cases[] = {
      {"😀", true},
      {" 👍🏽 ", true},
      {"🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳", true},
      {"🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳", false},
      {"ok ❤", true},
      {"abc", false},
      {"", false},
      {"   ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isEmojiText(c.text), c.expected);
  }
}

TEST(XInlineEmoji, EmojiImagesBecomeText) {
  // An image qualifies by its emoji path on the twimg host, by "twemoji" in any letter case in its
  // address, or by the class r-4qtqp9. Its alt text must also pass as emoji text, and is trimmed
  // before it replaces the image. Profile pictures and post media stay in spite of class and alt,
  // since replacing them would lose real pictures.
  const GoldenCase cases[] = {
      {"emoji asset host", R"(<p>Hi <img alt="😀" src="https://abs-0.twimg.com/emoji/v2/svg/1f600.svg"> there</p>)",
       "<p>Hi 😀 there</p>"},
      {"twemoji source", R"(<p><img alt=" 🎉 " src="https://cdn.example/TWEMOJI/1f389.png"></p>)", "<p>🎉</p>"},
      {"emoji class on another host", R"(<p><img class="r-4qtqp9 x" alt="🔥" src="https://cdn.example/f.png"></p>)",
       "<p>🔥</p>"},
      {"profile picture with an emoji alt stays",
       R"(<p><img class="r-4qtqp9" alt="🔥" src="https://pbs.twimg.com/profile_images/1/a.jpg"></p>)",
       R"(<p><img class="r-4qtqp9" alt="🔥" src="https://pbs.twimg.com/profile_images/1/a.jpg"></p>)"},
      {"post media with an emoji alt stays", R"(<img class="r-4qtqp9" alt="🔥" src="https://pbs.twimg.com/media/a.jpg">)",
       R"(<img class="r-4qtqp9" alt="🔥" src="https://pbs.twimg.com/media/a.jpg">)"},
      {"nine emoji stay an image",
       R"(<img alt="😀😀😀😀😀😀😀😀😀" src="https://abs-0.twimg.com/emoji/v2/svg/1f600.svg">)",
       R"(<img alt="😀😀😀😀😀😀😀😀😀" src="https://abs-0.twimg.com/emoji/v2/svg/1f600.svg">)"},
      {"alt that is no emoji stays", R"(<img alt="smile" src="https://abs-0.twimg.com/emoji/v2/svg/1f600.svg">)",
       R"(<img alt="smile" src="https://abs-0.twimg.com/emoji/v2/svg/1f600.svg">)"},
  };
  for (const auto& c : cases) expectGolden(c, replaceXInlineEmojiImages);
}

TEST(XStatusMetaHref, RecognisesQuoteAndAnalyticsPages) {
  // The last path segment decides, after the query and fragment are set aside:
  // /name/status/123/analytics?ref=1 matches, /name/quotes/more does not. Relative addresses count
  // as belonging to X. For absolute ones the host must be accepted, which mobile.twitter.com is
  // and mobile.x.com is not. An address that cannot be parsed gives false.
  const struct {
    const char* href;
    bool expected;
  } cases[] = {
      {"/name/status/123/analytics?ref=1", true},
      {"/name/status/123/quotes", true},
      {"https://x.com/name/status/123/quotes#top", true},
      {"https://mobile.twitter.com/i/web/quotes", true},
      {"https://www.x.com/settings/analytics", true},
      {"/name/analytics", true},
      {"https://mobile.x.com/name/analytics", false},
      {"https://example.com/quotes", false},
      {"/name/status/123", false},
      {"/name/quotes/more", false},
      {"http://[bad/quotes", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.href);
    EXPECT_EQ(isXStatusMetaHref(c.href), c.expected);
  }
}

TEST(XChromePruning, RemovesInterfaceChromeAndCounters) {
  // A counter is a number with a label, so "1.2K" alone stays. It is judged by the text of the
  // whole element: the spans "7" and "Reposts" make their div a counter, and the div goes in one
  // piece. A picture inside protects a counter. Counters are removed inside the post text too, but
  // labels such as 相关 go only outside it, where they cannot be the author's words.
  const GoldenCase cases[] = {
      {"author block, time and buttons",
       R"(<div data-testid="User-Name">Name @user</div><p>text</p><time>2h</time><div data-testid="like">5</div>)",
       "<p>text</p>"},
      {"a media button stays", R"(<div role="Button"><video src="v.mp4"></video></div>)",
       R"(<div role="Button"><video src="v.mp4"></video></div>)"},
      {"a button without role goes even with an image",
       R"(<button><img src="https://pbs.twimg.com/media/a.jpg"></button><p>x</p>)", "<p>x</p>"},
      {"avatar by partial test id", R"(<div data-testid="UserAvatar-Container-x"><img src="a.jpg"></div><p>x</p>)",
       "<p>x</p>"},
      {"analytics link with a query goes, the post link stays",
       R"(<a href="/name/status/123/analytics?ref=1">View</a><a href="/name/status/123">post</a>)",
       R"(<a href="/name/status/123">post</a>)"},
      {"a quotes link holding post media stays",
       R"(<a href="/name/status/1/quotes"><img src="https://pbs.twimg.com/media/q.jpg"></a>)",
       R"(<a href="/name/status/1/quotes"><img src="https://pbs.twimg.com/media/q.jpg"></a>)"},
      {"quotes link of another site stays", R"(<a href="https://example.com/quotes">q</a>)",
       R"(<a href="https://example.com/quotes">q</a>)"},
      {"counter spans go, also inside the post text",
       R"(<div data-testid="tweetText">Post<span>1.2K Likes</span></div><span>3 回复</span><span>12,345 views</span>)",
       R"(<div data-testid="tweetText">Post</div>)"},
      {"counter with a picture stays", R"(<div>3 likes<img src="a.jpg"></div>)", R"(<div>3 likes<img src="a.jpg"></div>)"},
      {"plain numbers and sentences stay", R"(<span>1.2K</span><span>I like views</span>)",
       R"(<span>1.2K</span><span>I like views</span>)"},
      {"residue labels go outside the post text only",
       R"(<span>相关</span><div>Show this   thread</div><span>View Quotes</span><div data-testid="tweetText"><span>相关</span></div>)",
       R"(<div data-testid="tweetText"><span>相关</span></div>)"},
      {"a wrapper whose text is a counter goes as a whole",
       R"(<div><span>7</span> <span>Reposts</span></div><p>kept</p>)", "<p>kept</p>"},
  };
  for (const auto& c : cases) expectGolden(c, pruneXChrome);
}

TEST(XPresentationAttributes, KeepOnlyOwnClassesAfterSemanticRenames) {
  // Meaning has to be read before the attributes go: the span becomes strong because of its
  // font-weight, which is then removed with the style. Of the classes, those beginning with
  // larkspan- survive, joined by single blanks, and data-role is kept on the new h2.
  const GoldenCase cases[] = {
      {"classes, ids and styles",
       R"(<div class="foo larkspan-keep bar" id="x" style="color:red"><b>t</b><span style="font-weight: 700">s</span><i id="i">e</i></div>)",
       R"(<div class="larkspan-keep"><strong>t</strong><strong>s</strong><em>e</em></div>)"},
      {"tokens split at tabs and line feeds", "<p class=\"larkspan-a\tr-1\nlarkspan-b\">x</p>",
       R"(<p class="larkspan-a larkspan-b">x</p>)"},
      {"a title section becomes a header", R"(<section data-role="title" style="x">T</section>)",
       R"(<h2 data-role="title">T</h2>)"},
  };
  for (const auto& c : cases) expectGolden(c, stripXPresentationAttributes);
}

TEST(XWrapperDivs, CollapseWrappersOfBlocks) {
  // A div is unwrapped when it holds nothing but blocks; a span or loose text beside them keeps
  // it. Inner divs must be settled before outer ones, or one run would not be enough: removing the
  // inner empty div is what makes its parent empty, and so removable. A larkspan- class protects
  // even a blank div.
  const GoldenCase cases[] = {
      {"two paragraphs are unwrapped", "<div><p>a</p><p>b</p></div>", "<p>a</p><p>b</p>"},
      {"a paragraph and a span stay wrapped", "<div><p>a</p><span>b</span></div>", "<div><p>a</p><span>b</span></div>"},
      {"blank and comment-only wrappers go", "<div> </div><div><!-- c --></div><p>x</p>", "<p>x</p>"},
      {"own wrappers are never touched", R"(<div class="larkspan-x-article"> </div>)",
       R"(<div class="larkspan-x-article"> </div>)"},
      {"nested wrappers in one run", "<div><div><div><p>a</p></div></div><hr></div>", "<p>a</p><hr>"},
      {"text beside blocks keeps the wrapper", "<div>text<p>a</p></div>", "<div>text<p>a</p></div>"},
      {"empty after an inner removal", "<div><div></div></div><p>x</p>", "<p>x</p>"},
  };
  for (const auto& c : cases) expectGolden(c, collapseRedundantXWrapperDivs);
}

// A chain of `depth` elements under the root, the last holding `innermost`.
html::Element* buildChain(test::Fragment& fragment, std::string_view tag, int depth) {
  // With a depth of 0 the loop does not run and the root itself is returned.
  html::Element* at = fragment.root;
  for (int i = 0; i < depth; ++i) {
    html::Element* child = fragment.document->createElement(tag);
    at->appendChild(child);
    at = child;
  }
  return at;
}

TEST(XPostPasses, DeepNestingIsWalkedWithoutRecursion) {
  constexpr int kDepth = 100000;
  auto fragment = test::parseFragment("");
  html::Element* bottom = buildChain(fragment, "span", kDepth);
  // Makes the text of the entire chain a counter, so that pruning has a reason to remove it.
  bottom->appendText("12 likes");
  // Half of a capture's signs: an X link without a matching image. The detection must therefore
  // search the whole tree and still answer false.
  html::Element* link = fragment.document->createElement("a");
  link->setAttr("href", "https://x.com/someone");
  fragment.root->appendChild(link);

  EXPECT_FALSE(looksLikeXCapture(*fragment.root));
  // This pass and the two after it find nothing to change here; they only have to get through the
  // depth. The article pass has no marker, and the post text pass no post text element.
  replaceXInlineEmojiImages(*fragment.root);
  normalizeXTweetTextLayout(*fragment.root);
  normalizeXArticleLongform(*fragment.root, std::nullopt);
  pruneXChrome(*fragment.root);
  // The spans go along with their text, and the profile link, which is no chrome by its address,
  // remains.
  EXPECT_EQ(fragment.html(), R"(<a href="https://x.com/someone"></a>)");

  auto divs = test::parseFragment("");
  // With one paragraph at the bottom, each div wraps nothing but a block, so the collapse has to
  // remove all 100000 and keep the paragraph, although it is empty.
  buildChain(divs, "div", kDepth)->appendChild(divs.document->createElement("p"));
  stripXPresentationAttributes(*divs.root);
  collapseRedundantXWrapperDivs(*divs.root);
  EXPECT_EQ(divs.html(), "<p></p>");
}

}  // namespace
}  // namespace ls
