// Readable length: which HTML text counts, scalars rather than user-perceived characters, and the
// mixed word count.

#include "core/importing/article_readable_length.h"

#include <gtest/gtest.h>

namespace ls {
namespace {

// Characters exclude blanks, and words count an ideograph singly but a run of other text as one.
// In the "mixed" row, 你好 gives 2 characters, world 5, the comma 1, 2024 4 and 年 1, so 13. Its
// words are 你, 好, the unbroken run "world，2024" and 年, so 4.
TEST(ArticleReadableLengthTest, Measures) {
  struct Case {
    const char* name;
    const char* html;
    std::int64_t characters, words;
  } cases[] = {
      {"empty", "", 0, 0},
      {"inline elements only", "<span>hello</span> <b>world</b>", 0, 0},
      {"loose text in a div", "<div>loose text</div>", 0, 0},
      {"unclosed garbage", "<<<p", 0, 0},
      {"ideographs", "<p>你好世界</p>", 4, 4},
      {"Latin words", "<p>Hello world</p>", 10, 2},
      {"mixed", "<p>你好 world，2024年</p>", 13, 4},
      {"only leaf blocks of a section", "<section><p>A</p><p>B</p></section>", 2, 2},
      {"quotation beside its paragraph", "<blockquote>x<p>y</p></blockquote>", 1, 1},
      {"punctuation alone is a word", "<p>a —— b</p>", 4, 3},
      {"kana and hangul per piece", "<p>ひらがな 한국어</p>", 7, 2},
      {"extension B is no ideograph", "<p>\U00020000\U00020001</p>", 2, 1},
      {"combining accent and flag count scalars", "<p>e\u0301 \U0001F1E8\U0001F1F3</p>", 4, 2},
      {"tabs, breaks and ideographic spaces separate", "<pre>a\tb\nc\u3000d</pre>", 4, 4},
  };
  for (const Case& c : cases) {
    // Compares both counts at once through the type's equality; the row name is streamed because a
    // failure would otherwise not say which row broke.
    EXPECT_EQ(ArticleReadableLengthPolicy::measure(c.html), ArticleReadableLength(c.characters, c.words)) << c.name;
  }
}

TEST(ArticleReadableLengthTest, NegativeCountsBecomeZero) {
  const ArticleReadableLength length(-3, -1);
  EXPECT_EQ(length.characterCount, 0);
  EXPECT_EQ(length.wordCount, 0);
}

TEST(ArticleReadableLengthTest, MixedWordCountOfPlainText) {
  // These rows take plain text, so no block selection is involved. "  中文abc  def " gives 中, 文, abc
  // and def: an ideograph ends the run beside it even without a blank.
  const struct {
    const char* text;
    std::int64_t words;
  } cases[] = {
      {"", 0},
      {" \t\n\u3000", 0},
      {"  中文abc  def ", 4},
      {"hello world", 2},
      {"读书笔记", 4},
      {"读书 notes", 3},
      {"，。", 1},
      {"カタカ", 1},
      {"\U00020000", 1},
      {"\u4DBF\u9FFF", 2},  // the last scalars of Extension A and of the Unified Ideographs
      {"\u4DC0\uA000", 1},  // the first after each
      {"\u3400", 1},
      {"a\u00A0b", 2},  // a no-break space separates too
  };
  for (const auto& c : cases) EXPECT_EQ(ArticleReadableLengthPolicy::mixedWordCount(c.text), c.words) << c.text;
}

}  // namespace
}  // namespace ls
