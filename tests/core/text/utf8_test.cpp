/*
 * Checks validation, repair, counting and UTF-16 conversion of UTF-8 text, using one table whose
 * rows must satisfy all these functions together. Malformed input is never an error: it turns into
 * U+FFFD, and the counts are those of the repaired text.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/text/text.h"

namespace ls::text {
namespace {

using namespace std::string_literals;

struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
  std::string repaired;
  // scalars and utf16 differ only above U+FFFF: "a😀" has 2 scalars but 3 UTF-16 units, as the
  // emoji takes a surrogate pair.
  std::size_t scalars;
  std::size_t utf16;
};

// Each longest valid beginning of a sequence gives one U+FFFD: "\xE2\x82" is one, but
// "\xED\xA0\x80" is three, since A0 may not follow ED.
const Utf8Case kUtf8Cases[] = {
    {"empty", "", true, "", 0, 0},
    {"ascii", "abc", true, "abc", 3, 3},
    {"nul bytes", "a\0b\0"s, true, "a\0b\0"s, 4, 4},
    {"two and three bytes", "é中", true, "é中", 2, 2},
    {"astral", "a😀", true, "a😀", 2, 3},
    {"lone continuation", "\x80", false, "\uFFFD", 1, 1},
    {"invalid lead", "a\xFF" "b", false, "a\uFFFD" "b", 3, 3},
    {"truncated three-byte is one subpart", "\xE2\x82" "A", false, "\uFFFD" "A", 2, 2},
    {"truncated four-byte", "\xF0\x9F\x98", false, "\uFFFD", 1, 1},
    {"overlong is two subparts", "\xC0\xAF", false, "\uFFFD\uFFFD", 2, 2},
    {"surrogate is three subparts", "\xED\xA0\x80", false, "\uFFFD\uFFFD\uFFFD", 3, 3},
    {"above U+10FFFF", "\xF4\x90\x80\x80", false, "\uFFFD\uFFFD\uFFFD\uFFFD", 4, 4},
    {"invalid after a long ASCII run", std::string(37, 'a') + "\xFE", false, std::string(37, 'a') + "\uFFFD", 38, 38},
    {"real U+FFFD stays", "\uFFFD", true, "\uFFFD", 1, 1},
};

TEST(Utf8, ValidityRepairAndCounts) {
  for (const auto& c : kUtf8Cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isValidUtf8(c.bytes), c.valid);
    EXPECT_EQ(toValidUtf8(c.bytes), c.repaired);
    EXPECT_TRUE(isValidUtf8(toValidUtf8(c.bytes)));
    EXPECT_EQ(scalarCount(c.bytes), c.scalars);
    EXPECT_EQ(utf16Count(c.bytes), c.utf16);
    EXPECT_EQ(toUtf16(c.bytes).size(), c.utf16);
    EXPECT_EQ(fromUtf16(toUtf16(c.bytes)), c.repaired);
  }
}

TEST(Utf8, FromUtf16RepairsUnpairedSurrogates) {
  EXPECT_EQ(fromUtf16(u"\xD83D\xDE00"), "😀");
  EXPECT_EQ(fromUtf16(std::u16string{0xD800, u'a'}), "\uFFFD" "a");
  // Both halves are present but in the wrong order, so neither pairs up.
  EXPECT_EQ(fromUtf16(std::u16string{0xDE00, 0xD83D}), "\uFFFD\uFFFD");
  EXPECT_EQ(fromUtf16(std::u16string{u'a', 0xD83D}), "a\uFFFD");
}

TEST(Utf8, FromCodePoint) {
  EXPECT_EQ(fromCodePoint(U'A'), "A");
  // The s suffix makes this a string of one NUL byte; a plain literal would compare as empty.
  EXPECT_EQ(fromCodePoint(0), "\0"s);
  EXPECT_EQ(fromCodePoint(0x1F600), "😀");
  EXPECT_EQ(fromCodePoint(0xD800), "\uFFFD");
  EXPECT_EQ(fromCodePoint(0x110000), "\uFFFD");
}

}  // namespace
}  // namespace ls::text
