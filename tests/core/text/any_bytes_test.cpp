// Every function takes arbitrary bytes: random byte strings must give valid UTF-8 out and
// measures that agree with the repaired text.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls::text {
namespace {

std::string randomBytes(std::mt19937& random) {
  // Mostly bytes that start or continue sequences, with some ASCII, NUL and white space.
  static const std::string ascii = std::string("a \t\r\n\0", 6);
  std::uniform_int_distribution<int> length(0, 40);
  std::uniform_int_distribution<int> kind(0, 3);
  std::uniform_int_distribution<int> high(0x80, 0xFF);
  std::uniform_int_distribution<std::size_t> pick(0, ascii.size() - 1);
  std::string bytes;
  for (int i = length(random); i > 0; --i) {
    if (kind(random) == 0) {
      bytes += ascii[pick(random)];
    } else {
      bytes += static_cast<char>(high(random));
    }
  }
  return bytes;
}

TEST(AnyBytes, OutputsAreValidAndMeasuresAgreeWithTheRepairedText) {
  static const Regex anyScalar("[\\x{0}-\\x{10FFFF}]");  // not ".", which takes CR LF as one
  std::mt19937 random(7);
  for (int round = 0; round < 4000; ++round) {
    const std::string bytes = randomBytes(random);
    SCOPED_TRACE(testing::PrintToString(bytes));
    const std::string repaired = toValidUtf8(bytes);
    ASSERT_TRUE(isValidUtf8(repaired));
    EXPECT_EQ(graphemeCount(bytes), graphemeCount(repaired));
    EXPECT_EQ(scalarCount(bytes), scalarCount(repaired));
    EXPECT_EQ(utf16Count(bytes), utf16Count(repaired));
    EXPECT_EQ(fromUtf16(toUtf16(bytes)), repaired);
    EXPECT_EQ(graphemePrefix(bytes, 3) + graphemeSuffix(bytes, graphemeCount(bytes) - graphemeCount(graphemePrefix(bytes, 3))),
              repaired);
    for (const std::string& out : {trimSpaces(bytes), trimWhitespace(bytes), collapsed(bytes), toLower(bytes),
                                   toUpper(bytes)}) {
      EXPECT_TRUE(isValidUtf8(out));
    }
    EXPECT_EQ(trimWhitespace(bytes), trimWhitespace(repaired));
    EXPECT_EQ(collapsed(bytes), collapsed(repaired));
    EXPECT_EQ(collapsed(bytes).find("  "), std::string::npos);
    EXPECT_TRUE(equalsIgnoringCase(bytes, repaired));

    // Each scalar, repaired or not, is one match, and the matches tile the caller's bytes.
    const auto matches = anyScalar.findAll(bytes);
    ASSERT_EQ(matches.size(), scalarCount(bytes));
    std::size_t at = 0;
    for (const auto& match : matches) {
      ASSERT_EQ(match.begin(), at);
      ASSERT_GT(match.end(), match.begin());
      at = match.end();
    }
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(anyScalar.replaceAll(bytes, "$0"), repaired);
    static const Regex spaces("\\s+");
    const auto pieces = spaces.split(bytes);
    std::string joined = pieces.front();
    for (std::size_t i = 1; i < pieces.size(); ++i) joined += "|" + pieces[i];
    EXPECT_EQ(joined, spaces.replaceAll(bytes, "|"));
  }
}

}  // namespace
}  // namespace ls::text
