#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "import/capture/apple_script_text.h"
#include "import/capture/captured_content.h"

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

TEST(CapturedContent, PercentDecodingOnlyOfWellFormedText) {
  struct Case {
    std::string input;
    std::string output;
  };
  const std::vector<Case> cases = {
      {"%3Carticle%3E%E6%96%87%3C%2Farticle%3E", "<article>文</article>"},
      {"plain <p>text</p>", "plain <p>text</p>"},
      {"100% sure", "100% sure"},            // "%" without two hex digits: unchanged
      {"ends with %4", "ends with %4"},
      {"%zz", "%zz"},
      {"%FF%FE", "%FF%FE"},                  // decodes to bytes that are not UTF-8: unchanged
      {"%e6%96%87", "文"},                   // lower-case hex
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(CapturedContent::percentDecodedOrUnchanged(c.input), c.output);
  }
}

TEST(CapturedContent, UnstableChatGPTCaptureNeedsAllFourMarksInTheOpeningTag) {
  const std::string marks =
      R"(data-larkspan-source="chatgpt" data-ls-capture-completeness="incomplete" )"
      R"(data-ls-capture-reason="unstable" data-ls-capture-stability="unstable")";
  struct Case {
    std::string text;
    bool unstable;
  };
  const std::vector<Case> cases = {
      {"<article " + marks + "><p>x</p></article>", true},
      {"<article class=\"a\" " + marks + ">", true},
      {"<article " + marks, false},                               // no ">"
      {"<article>" + marks + ">", false},                         // no blank after the tag name
      {" <article " + marks + ">", false},                        // must begin with it
      {"<article data-larkspan-source=\"chatgpt\">" + marks, false},  // marks after the tag
      {"<article data-larkspan-source=\"chatgpt\" data-ls-capture-completeness=\"incomplete\" "
       "data-ls-capture-reason=\"unstable\">",
       false},
      {"<article data-larkspan-source = \"chatgpt\" data-ls-capture-completeness=\"incomplete\" "
       "data-ls-capture-reason=\"unstable\" data-ls-capture-stability=\"unstable\">",
       false},  // blanks around "=" do not count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CapturedContent::isUnstableChatGPTCapture(c.text), c.unstable);
  }
}

}  // namespace
}  // namespace ls
