/*
 * Checks counting and cutting of text by grapheme cluster, what a reader sees as one character.
 * Hand-written cases fix the rules for line ends, marks, emoji, flags and invalid bytes. Random
 * mixes and one long text are then compared with ICU's own break iterator, so that a shortcut for
 * ASCII cannot drift from it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include "core/text/text.h"

namespace ls::text {
namespace {

using namespace std::string_literals;

struct GraphemeCase {
  const char* name;
  std::string text;
  std::size_t count;
};

// Invalid bytes count as the U+FFFD they are repaired to. A truncated but well-begun sequence, E2
// 82, gives one; the surrogate bytes ED A0 80 give three, one for each byte.
const GraphemeCase kGraphemeCases[] = {
    {"empty", "", 0},
    {"ascii", "Hello", 5},
    {"CR LF is one", "a\r\nb", 3},
    {"LF CR is two", "\n\r", 2},
    {"combining acute", "e\u0301", 1},
    {"stacked marks", "e\u0301\u0323\u0302x", 2},
    {"mark after a space", " \u0301", 1},
    {"mark at the start", "\u0301a", 2},
    {"family ZWJ sequence", "👨‍👩‍👧‍👦", 1},
    {"ZWJ sequences side by side", "a👩‍💻👨‍🚀b", 4},
    {"skin tone", "👍🏽", 1},
    {"two flags", "🇫🇷🇩🇪", 2},
    {"odd regional indicator", "🇫🇷🇩", 2},
    {"keycap", "1\uFE0F\u20E3#", 2},
    {"CJK", "中文字符。", 5},
    {"Hangul jamo", "\u1100\u1161\u11A8\uAC00", 2},
    {"prepend joins the ASCII after it", "\u06001", 1},
    {"ZWJ after ASCII", "a\u200Db", 2},
    {"NUL bytes", "a\0b"s, 3},
    {"NUL then a mark", "\0\u0301"s, 2},
    {"invalid byte", "a\xFF" "b", 3},
    {"invalid byte then a mark", "\xFF\u0301", 1},
    {"truncated sequence", "\xE2\x82", 1},
    {"surrogate bytes", "\xED\xA0\x80", 3},
};

TEST(Graphemes, Count) {
  for (const auto& c : kGraphemeCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(graphemeCount(c.text), c.count);
  }
}

TEST(Graphemes, PrefixAndSuffix) {
  // Five clusters: the accented e, the family, x, CR LF and the flag. A prefix of 4 therefore ends
  // after both bytes of the line end.
  const std::string text = "e\u0301👨‍👩‍👧x\r\n🇫🇷";
  EXPECT_EQ(graphemePrefix(text, 0), "");
  EXPECT_EQ(graphemePrefix(text, 1), "e\u0301");
  EXPECT_EQ(graphemePrefix(text, 2), "e\u0301👨‍👩‍👧");
  EXPECT_EQ(graphemePrefix(text, 4), "e\u0301👨‍👩‍👧x\r\n");
  EXPECT_EQ(graphemePrefix(text, 99), text);
  EXPECT_EQ(graphemeSuffix(text, 0), "");
  EXPECT_EQ(graphemeSuffix(text, 1), "🇫🇷");
  EXPECT_EQ(graphemeSuffix(text, 3), "x\r\n🇫🇷");
  EXPECT_EQ(graphemeSuffix(text, 99), text);
  EXPECT_EQ(graphemePrefix("", 3), "");
  EXPECT_EQ(graphemeSuffix("", 3), "");
}

TEST(Graphemes, PrefixAndSuffixRepairInvalidBytes) {
  EXPECT_EQ(graphemePrefix("\xFF" "ab", 2), "\uFFFD" "a");
  EXPECT_EQ(graphemeSuffix("ab\xE2\x82", 1), "\uFFFD");
}

// ICU's iterator run plainly over the whole (repaired) text: the reference for the ASCII fast path.
std::size_t referenceCount(const std::string& raw) {
  // The iterator must see the same repaired text that the counts are defined on.
  const std::string text = toValidUtf8(raw);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  UText ut = UTEXT_INITIALIZER;
  // The UText refers to the string's bytes without copying them, so text must outlive it.
  utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
  it->setText(&ut, status);
  EXPECT_TRUE(U_SUCCESS(status));
  std::size_t count = 0;
  // Moves to the boundary at 0. Each later boundary ends one cluster, so counting the next() calls
  // that succeed counts clusters.
  it->first();
  while (it->next() != icu::BreakIterator::DONE) ++count;
  utext_close(&ut);
  return count;
}

TEST(Graphemes, AgreesWithPlainIcuOnRandomMixes) {
  const std::vector<std::string> pieces = {
      "a", " ", "1", "#", "\r", "\n", "\0"s, "\u0301", "\u200D", "\uFE0F", "\u20E3", "\U0001F468", "\U0001F469",
      "\U0001F3FD", "\U0001F1EB", "\U0001F1F7", "\u0600", "\u0915", "\u094D", "\u093F", "\u0E33", "中", "\u1100",
      "\u1161", "\u11A8", "\uAC00", "\xFF", "\xE2\x82", "\xC0",
  };
  // A fixed seed repeats the same mixes on each run, so a failure can be reproduced.
  std::mt19937 random(20240521);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 24);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int i = length(random); i > 0; --i) text += pieces[pick(random)];
    SCOPED_TRACE(testing::PrintToString(text));
    const std::size_t count = graphemeCount(text);
    ASSERT_EQ(count, referenceCount(text));
    // Cuts at the middle cluster: a count of 5 gives a prefix of 2 and a suffix of 3, which must
    // join into the whole repaired text.
    const std::size_t k = count / 2;
    const std::string prefix = graphemePrefix(text, k);
    const std::string suffix = graphemeSuffix(text, count - k);
    EXPECT_EQ(prefix + suffix, toValidUtf8(text));
    EXPECT_EQ(graphemeCount(prefix), k);
  }
}

TEST(Graphemes, LongMostlyAsciiText) {
  std::string text;
  // Each repeat holds 16 clusters, among them the CR LF, the flag and the e with its mark as one
  // each, so the whole text has 320,000.
  for (int i = 0; i < 20000; ++i) text += "<p>caf\u00E9 e\u0301 \U0001F1EB\U0001F1F7\r\n</p>";
  EXPECT_EQ(graphemeCount(text), referenceCount(text));
}

}  // namespace
}  // namespace ls::text
