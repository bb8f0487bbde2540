/*
 * Checks how the rendered text of an X post, stored in an attribute by the capture, is turned into
 * paragraphs and lists. Most cases go through laidOut(), which plants the text on a post element,
 * runs normalizeXTweetTextLayout and returns the new content. Further tests cover elements that
 * must stay unchanged and the line rules, which decide whether a line break starts a new paragraph
 * or is joined with a blank.
 */
#include "core/cleaning/x_post_text_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "core/cleaning/site_normalizers.h"
#include "sanitizer_test_util.h"

namespace ls {
namespace {

// A post text element carrying the rendered text, as the capture script writes it. The attribute
// is set directly: a parse would already turn carriage returns into line feeds.
std::string laidOut(std::string_view rendered) {
  // The placeholder span is there to be replaced; it must not show up in any expected result.
  auto fragment = test::parseFragment(R"(<div data-testid="tweetText"><span>layout</span></div>)");
  fragment.first("div")->setAttr("data-larkspan-rendered-text", rendered);
  normalizeXTweetTextLayout(*fragment.root);
  return fragment.first("div")->html();
}

TEST(XTweetTextLayout, RebuildsParagraphsAndLists) {
  // A break between text lines starts a paragraph only if the line before ends a sentence and the
  // next can begin one; otherwise the two are joined by one blank. So "Wow!" and "Next" are split,
  // while "Dr." and "Smith" are joined. In the last case CRLF and a lone CR both end a line, and
  // the no-break space before "Next" is trimmed.
  const struct {
    const char* name;
    const char* rendered;
    const char* expected;
  } cases[] = {
      {"paragraph, list, paragraph", "Hello\n\n• one\n• two\nend.", "<p>Hello</p><ul><li>one</li><li>two</li></ul><p>end.</p>"},
      {"a blank line keeps the list open", "• a\n\n➤ b", "<ul><li>a</li><li>b</li></ul>"},
      {"an ordinary line splits the list", "- a\nx\n-b", "<ul><li>a</li></ul><p>x</p><ul><li>b</li></ul>"},
      {"exclamation mark then a letter", "Wow!\nNext", "<p>Wow!</p><p>Next</p>"},
      {"Chinese full stop then a Chinese line", "好。\n下一句", "<p>好。</p><p>下一句</p>"},
      {"an ASCII full stop does not end a sentence", "Dr.\nSmith", "<p>Dr. Smith</p>"},
      {"no final punctuation joins", "No punctuation\nhere", "<p>No punctuation here</p>"},
      {"a mention line joins", "Thanks!\n@name", "<p>Thanks! @name</p>"},
      {"a bare scheme joins", "Read!\nhttps://", "<p>Read! https://</p>"},
      {"a previous line ending in a comma joins", "你好，\n世界！", "<p>你好， 世界！</p>"},
      {"a previous line ending in 的 joins", "我!的\n朋友", "<p>我!的 朋友</p>"},
      {"a next line beginning with 的 joins", "Hi!\n的确", "<p>Hi! 的确</p>"},
      {"a line opening with punctuation joins", "Done!\n(aside)", "<p>Done! (aside)</p>"},
      {"a lone dash is text", "-\nmore", "<p>- more</p>"},
      {"carriage returns and blanks", "a\r\n\r\nb\rc!\r\u00a0Next  one ", "<p>a</p><p>b c!</p><p>Next one</p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(laidOut(c.rendered), c.expected);
  }
}

TEST(XTweetTextLayout, LeavesPostTextWithoutRenderedLinesAlone) {
  // The second input has the attribute, but with nothing except blanks and line feeds; rebuilding
  // from it would wipe out the post's content.
  const char* untouched[] = {
      R"(<div data-testid="tweetText"><span>a</span></div>)",
      R"(<div data-testid="tweetText" data-larkspan-rendered-text=" &#10; &#10;"><span>a</span></div>)",
      R"(<div data-testid="other" data-larkspan-rendered-text="x"><span>a</span></div>)",
  };
  for (const char* input : untouched) {
    SCOPED_TRACE(input);
    auto fragment = test::parseFragment(input);
    const std::string before = fragment.html();
    normalizeXTweetTextLayout(*fragment.root);
    EXPECT_EQ(fragment.html(), before);
  }
}

TEST(XRenderedLineRules, SentenceEdges) {
  EXPECT_TRUE(xRenderedLineEndsSentence("end!"));
  // Trailing blanks do not hide the final mark.
  EXPECT_TRUE(xRenderedLineEndsSentence("等等…  "));
  EXPECT_TRUE(xRenderedLineEndsSentence("对；"));
  // An ASCII full stop is as likely to end an abbreviation, so it does not count.
  EXPECT_FALSE(xRenderedLineEndsSentence("end."));
  EXPECT_FALSE(xRenderedLineEndsSentence(""));

  EXPECT_TRUE(xRenderedLineStartsSentence("Abc"));
  EXPECT_TRUE(xRenderedLineStartsSentence("中文"));
  EXPECT_TRUE(xRenderedLineStartsSentence("3 things"));
  EXPECT_FALSE(xRenderedLineStartsSentence("@x"));
  EXPECT_FALSE(xRenderedLineStartsSentence("$X"));
  EXPECT_FALSE(xRenderedLineStartsSentence("“Quote”"));
  EXPECT_FALSE(xRenderedLineStartsSentence("+1"));
}

TEST(XRenderedLineRules, InlineTokensAndContinuations) {
  const struct {
    const char* text;
    bool expected;
  } tokens[] = {{"@name", true}, {" $TSLA ", true}, {"@名字_1.x", true}, {"https://", true}, {"http://", true},
                {"http://x", false}, {"@ name", false}, {"@", false}, {"", false}};
  for (const auto& c : tokens) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(xRenderedInlineToken(c.text), c.expected);
  }

  const struct {
    const char* previous;
    const char* accumulated;
    const char* next;
    // The paragraph gathered so far matters as well as the previous line: "a!" followed by "A"
    // continues if that paragraph ends in the token @who, but not if it ends in "@who!".
    bool expected;
  } continuations[] = {
      {"", "x", "的", false},         {"他会选", "", "A", true},  {"a (", "", "A", true},
      {"a", "", "成为", true},        {"@who", "", "A", true},   {"a!", "x @who", "A", true},
      {"a!", "x @who!", "A", false},  {"a!", "x", "B", false},
  };
  for (const auto& c : continuations) {
    SCOPED_TRACE(std::string(c.previous) + " | " + c.next);
    EXPECT_EQ(xRenderedLineLooksLikeContinuation(c.previous, c.accumulated, c.next), c.expected);
  }

  EXPECT_EQ(xJoinRenderedInlineFragment(" a ", " b "), "a b");
  EXPECT_EQ(xJoinRenderedInlineFragment("", " b"), "b");
  EXPECT_EQ(xJoinRenderedInlineFragment("a ", ""), "a");
  // Although "a!" ends a sentence, an empty next line or a mention does not open a paragraph.
  EXPECT_FALSE(xRenderedLineShouldStartNewParagraph("a!", "a!", ""));
  EXPECT_FALSE(xRenderedLineShouldStartNewParagraph("a!", "a!", "@b"));
  EXPECT_TRUE(xRenderedLineShouldStartNewParagraph("x a!", "a!", "B"));
}

}  // namespace
}  // namespace ls
