#include "core/text/utf8_check.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/text/text.h"

namespace ls::text {
namespace {

TEST(Utf8Check, KnownCases) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii, longer than one word", true},
      {"分析：市场的 rate 与风险 ok", true},
      {"é ü", true},
      {"\xF0\x9F\x98\x80 emoji", true},
      {"\xF4\x8F\xBF\xBF", true},    // U+10FFFF
      {"\xED\x9F\xBF", true},        // U+D7FF
      {"\xEE\x80\x80", true},        // U+E000
      {"\xC0\xAF", false},           // overlong "/"
      {"\xE0\x9F\xBF", false},       // overlong
      {"\xF0\x8F\xBF\xBF", false},   // overlong
      {"\xED\xA0\x80", false},       // surrogate
      {"\xF4\x90\x80\x80", false},   // past U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\x80", false},               // lone continuation
      {"abcdefgh\xE5\x88", false},   // cut off at the end
      {"\xE5\x88" "abc", false},     // cut off before ASCII
      {"\xFF", false},
      {std::string("a\0b", 3), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(checkUtf8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(checkUtf8ByAutomaton(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes;
  }
}

// Every one- and two-byte text, every three-byte text that begins with a lead byte, and four-byte
// texts around their limits, after 0 to 31 ASCII bytes so that sequences also lie past the
// eight-byte skip, across the ends of sixteen-byte blocks and at every place in the last one.
TEST(Utf8Check, AgreesWithIcuOnShortTexts) {
  for (int a = 0; a < 256; ++a) {
    for (int b = -1; b < 256; ++b) {
      std::string bytes(1, static_cast<char>(a));
      if (b >= 0) bytes += static_cast<char>(b);
      ASSERT_EQ(checkUtf8(bytes), isValidUtf8(bytes)) << a << ' ' << b;
      ASSERT_EQ(checkUtf8ByAutomaton(bytes), isValidUtf8(bytes)) << a << ' ' << b;
    }
  }
  for (int a = 0xC0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      for (int c = 0; c < 256; ++c) {
        const std::string bytes = std::string(static_cast<std::size_t>((a + b + c) % 32), 'x') +
                                  static_cast<char>(a) + static_cast<char>(b) + static_cast<char>(c);
        const bool valid = isValidUtf8(bytes);
        ASSERT_EQ(checkUtf8(bytes), valid) << a << ' ' << b << ' ' << c;
        ASSERT_EQ(checkUtf8ByAutomaton(bytes), valid) << a << ' ' << b << ' ' << c;
      }
    }
  }
  // Four-byte leads with every second byte and the edges of the continuation range after it.
  const int edges[] = {0x41, 0x7F, 0x80, 0xBF, 0xC0, 0xF0};
  for (int a = 0xF0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      for (int c : edges) {
        for (int d : edges) {
          const std::string bytes = std::string(static_cast<std::size_t>((a + b + c + d) % 32), 'x') +
                                    static_cast<char>(a) + static_cast<char>(b) + static_cast<char>(c) +
                                    static_cast<char>(d);
          const bool valid = isValidUtf8(bytes);
          ASSERT_EQ(checkUtf8(bytes), valid) << a << ' ' << b << ' ' << c << ' ' << d;
          ASSERT_EQ(checkUtf8ByAutomaton(bytes), valid) << a << ' ' << b << ' ' << c << ' ' << d;
        }
      }
    }
  }
}

TEST(Utf8Check, AgreesWithIcuOnDamagedChineseText) {
  const std::string pieces[] = {"分析", "：", " rate ", "😀", "é", "风险 ok", "\x80", "\xE5\x88", "\xF0\x9F", "\xC3"};
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    const int count = static_cast<int>(random() % 24);
    for (int k = 0; k < count; ++k) bytes += pieces[random() % std::size(pieces)];
    const bool valid = isValidUtf8(bytes);
    ASSERT_EQ(checkUtf8(bytes), valid) << bytes;
    ASSERT_EQ(checkUtf8ByAutomaton(bytes), valid) << bytes;
  }
}

}  // namespace
}  // namespace ls::text
