/*
 * Checks the white space, case and affix helpers of the text library. One table feeds the same
 * input to trimSpaces, trimWhitespace, collapsed and isBlank, so each row shows where they differ.
 * collapsed is also compared with a regex definition over all scalars. The remaining tests cover
 * case mapping, caseless comparison, byte-wise affixes and literal replacement.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls::text {
namespace {

struct TrimCase {
  const char* name;
  std::string input;
  std::string spaces;      // trimSpaces
  std::string whitespace;  // trimWhitespace
  std::string collapsed;   // collapsed
};

// trimSpaces stops at line breaks, including U+0085, U+2028 and U+2029, while trimWhitespace
// removes them. Neither touches the inside of the text; only collapsed does, turning each inner
// run into one space.
const TrimCase kTrimCases[] = {
    {"empty", "", "", "", ""},
    {"only spaces", "  \t ", "", "", ""},
    {"plain", "  a  b\t", "a  b", "a  b", "a b"},
    {"ideographic space", "\u3000a\u3000b\u3000", "a\u3000b", "a\u3000b", "a b"},
    {"no-break space", "\u00A0a\u00A0\u00A0b\u00A0", "a\u00A0\u00A0b", "a\u00A0\u00A0b", "a b"},
    {"line feeds are not spaces", "\na b\n", "\na b\n", "a b", "a b"},
    {"line separator", "\u2028a\u2029b\u2028", "\u2028a\u2029b\u2028", "a\u2029b", "a b"},
    {"next line", "\u0085a\u0085b\u0085", "\u0085a\u0085b\u0085", "a\u0085b", "a b"},
    {"vertical tab and form feed", "\x0B" "a\x0C" "b\r", "\x0B" "a\x0C" "b\r", "a\x0C" "b", "a b"},
    {"trims scalars, not clusters", " \u0301a\u3000", "\u0301a", "\u0301a", "\u0301a"},
    {"zero-width space is text", "\u200Ba\u200B", "\u200Ba\u200B", "\u200Ba\u200B", "\u200Ba\u200B"},
    {"mixed run", " \t\r\n\u00A0\u3000x \u2028 \u0085 y\u2003", "\r\n\u00A0\u3000x \u2028 \u0085 y",
     "x \u2028 \u0085 y", "x y"},
    {"invalid bytes", " \xFF a\xE2\x82 ", "\uFFFD a\uFFFD", "\uFFFD a\uFFFD", "\uFFFD a\uFFFD"},
    {"NUL is not space", std::string(" \0 ", 3), std::string("\0", 1), std::string("\0", 1), std::string("\0", 1)},
};

TEST(Trims, Table) {
  for (const auto& c : kTrimCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trimSpaces(c.input), c.spaces);
    EXPECT_EQ(trimWhitespace(c.input), c.whitespace);
    EXPECT_EQ(collapsed(c.input), c.collapsed);
    // Blank means that trimWhitespace leaves nothing, so a text holding just a NUL isn't blank.
    EXPECT_EQ(isBlank(c.input), c.whitespace.empty());
  }
}

// collapsed is written by hand for speed; it must agree with its definition over ICU's "\s".
TEST(Trims, CollapsedAgreesWithRegexDefinitionForEveryScalar) {
  std::string text;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates aren't scalars and have no UTF-8 form.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    // The x separates the pairs, so each scalar forms a run of its own: a doubled space must
    // shrink to one, and anything else must stay doubled.
    text += 'x';
    text += fromCodePoint(c);
    text += fromCodePoint(c);
  }
  // Ends the text in white space so that trimming at the end is compared too.
  text += " \u00A0";
  static const Regex noBreakSpace("\\u00A0");
  static const Regex spaces("\\s+");
  const std::string reference = trimWhitespace(spaces.replaceAll(noBreakSpace.replaceAll(text, " "), " "));
  // EXPECT_EQ would print both strings on failure, and they are megabytes long.
  EXPECT_TRUE(collapsed(text) == reference);
}

TEST(CaseMapping, FullMappingAndFolding) {
  EXPECT_EQ(toLower("ÀÉÎ Straße"), "àéî straße");
  // Upper-casing may lengthen a text: one ß becomes SS.
  EXPECT_EQ(toUpper("straße"), "STRASSE");
  // The last Σ becomes ς, not σ, because it ends a word, so the mapping depends on the
  // neighbouring letters.
  EXPECT_EQ(toLower("ΟΔΟΣ"), "οδος");
  EXPECT_EQ(toLower("İ"), "i\u0307");  // root locale, not Turkish
  EXPECT_EQ(toLower("\xFF" "A"), "\uFFFD" "a");
  EXPECT_EQ(asciiLower("HeLLo ÀB"), "hello Àb");

  EXPECT_TRUE(equalsIgnoringCase("Hello", "hELLO"));
  // Both lower-case forms, σ and ς, fold to the same letter as Σ.
  EXPECT_TRUE(equalsIgnoringCase("ΣΑΣ", "σας"));
  EXPECT_TRUE(equalsIgnoringCase("\u212A", "k"));  // Kelvin sign
  EXPECT_FALSE(equalsIgnoringCase("Straße", "STRASSE"));  // simple folding keeps ß
  EXPECT_FALSE(equalsIgnoringCase("abc", "abcd"));
  EXPECT_TRUE(equalsIgnoringCase("", ""));

  EXPECT_TRUE(containsIgnoringCase("Hello WORLD", "o w"));
  EXPECT_TRUE(containsIgnoringCase("ÉCOLE", "éco"));
  EXPECT_TRUE(containsIgnoringCase("abc", ""));
  EXPECT_FALSE(containsIgnoringCase("abc", "abcd"));
}

TEST(Affixes, ByteWise) {
  EXPECT_TRUE(startsWith("https://x", "https:"));
  EXPECT_FALSE(startsWith("http", "https"));
  EXPECT_TRUE(endsWith("a.png", ".png"));
  // An affix longer than the text is no match, even where all of the text agrees with its end.
  EXPECT_FALSE(endsWith("png", ".png"));
  EXPECT_TRUE(contains("abc", ""));
  EXPECT_TRUE(contains("中文字", "文"));
}

TEST(Affixes, ReplacingOccurrences) {
  struct Case {
    std::string_view text, from, to, expected;
  };
  const Case cases[] = {
      {"a&amp;b&amp;", "&amp;", "&", "a&b&"},
      {"aaaa", "aa", "b", "bb"},            // left to right, never overlapping
      {"aaa", "a", "aa", "aaaaaa"},         // what is put in is not looked at again
      {"\r\n", "\r", "", "\n"},
      {"abc", "", "x", "abc"},              // an empty pattern changes nothing (and ends)
      {"", "a", "b", ""},
      {"\xff&lt;\xfe", "&lt;", "<", "\xff<\xfe"},  // other bytes stay as they are
  };
  for (const Case& c : cases)
    EXPECT_EQ(replacingOccurrences(c.text, c.from, c.to), c.expected) << c.text << " / " << c.from;
}

}  // namespace
}  // namespace ls::text
