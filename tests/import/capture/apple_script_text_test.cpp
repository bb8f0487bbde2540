#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "import/capture/apple_script_text.h"

namespace ls {
namespace {

TEST(AppleScriptText, EscapesBackslashesBeforeQuotes) {
  struct Case {
    std::string input;
    std::string literal;
  };
  const std::vector<Case> cases = {
      {"Google Chrome", R"("Google Chrome")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a\b)", R"("a\\b")"},
      // A quote after a backslash: the backslash doubled, then the quote escaped once.
      {R"(\")", R"("\\\"")"},
      {"", R"("")"},
      {"文章\n", "\"文章\n\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(AppleScriptText::literal(c.input), c.literal);
  }
}

TEST(AppleScriptText, IntegerFieldsAllowSignsAndTrimOnlySpaces) {
  struct Case {
    std::string field;
    std::optional<std::int64_t> value;
  };
  const std::vector<Case> cases = {
      {"2", 2},
      {" 2 ", 2},
      {"\t-17", -17},
      {"+5", 5},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"2a", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"- 1", std::nullopt},
      {"1.0", std::nullopt},
      {"2\n", std::nullopt},  // line breaks are not trimmed here
      {"٣", std::nullopt},    // digits of other scripts do not count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(AppleScriptText::integerField(c.field), c.value);
  }
}

}  // namespace
}  // namespace ls
