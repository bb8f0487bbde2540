/*
 * Runs parseInt64 over a table of texts and compares optionals, so that a rejected text, nullopt,
 * can't pass for a parsed 0.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/text/text.h"

namespace ls::text {
namespace {

TEST(ParseInt64, AcceptsOnlyASignAndDigitsWithin64Bits) {
  struct Case {
    std::string input;
    std::optional<std::int64_t> expected;
  };
  // Both limits are tested from the inside, and 9223372036854775808, one above the maximum, must
  // give nullopt instead of wrapping or clamping.
  const Case cases[] = {
      {"0", 0},
      {"+42", 42},
      {"-7", -7},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.0", std::nullopt},
      {"0x10", std::nullopt},
      {"--1", std::nullopt},
      {"\xD9\xA1", std::nullopt},  // an Arabic-Indic digit is not ASCII
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(parseInt64(c.input), c.expected);
  }
}

}  // namespace
}  // namespace ls::text
