// The tests' strict reader of front matter: what it reads, and that it refuses what YAML refuses.
#include "tests/support/front_matter_yaml.h"

#include <gtest/gtest.h>

namespace ls::test {
namespace {

TEST(FrontMatterYamlTest, ReadsTheSubsetOurNotesUse) {
  const FrontMatter read = parseFrontMatter(
      "---\n"
      "title: \"a: b \\\"c\\\" #d\\n\\te\\x85\\u00e9\\U0001F600\\\\ \\/\\_\\L\"\n"
      "plain: 2024-01-02T03:04:05Z # a comment\n"
      "single: 'it''s: #1'\n"
      "tags: [\"x, y\", plain one, 'z']\n"
      "none: []\n"
      "related:\n"
      "  - \"[[A]]\"\n"
      "  - b\n"
      "flat:\n"
      "- c\n"
      "empty:\n"
      "\n"
      "---\n"
      "# body: not read\n");
  EXPECT_EQ(frontMatterString(read, "title"), "a: b \"c\" #d\n\te\u0085\u00e9\U0001F600\\ /\u00A0\u2028");
  EXPECT_EQ(frontMatterString(read, "plain"), "2024-01-02T03:04:05Z");
  EXPECT_EQ(frontMatterString(read, "single"), "it's: #1");
  EXPECT_EQ(read.at("tags"), FrontMatterValue(std::vector<std::string>{"x, y", "plain one", "z"}));
  EXPECT_EQ(read.at("none"), FrontMatterValue(std::vector<std::string>{}));
  EXPECT_EQ(read.at("related"), FrontMatterValue(std::vector<std::string>{"[[A]]", "b"}));
  EXPECT_EQ(read.at("flat"), FrontMatterValue(std::vector<std::string>{"c"}));
  EXPECT_EQ(read.at("empty"), FrontMatterValue(std::monostate{}));
}

TEST(FrontMatterYamlTest, RefusesWhatYamlRefuses) {
  const char* const refused[] = {
      "title: x\n---\n",                        // no opening line
      "---\ntitle: x\n",                        // no closing line
      "---\ntitle: \"x\n---\n",                 // unclosed quote
      "---\ntitle: \"x\"y\n---\n",              // text after the string
      "---\ntitle: \"\\q\"\n---\n",             // unknown escape
      "---\ntitle: \"\\x4\"\n---\n",            // short hex escape
      "---\ntitle: \"a\x01\"\n---\n",           // control character
      "---\ntitle: \"a\u0092\"\n---\n",         // C1 control
      "---\ntitle: \"\uFEFF\"\n---\n",          // byte order mark inside
      "---\ntitle: a: b\n---\n",                // ': ' in a plain scalar
      "---\ntitle: - a\n---\n",                 // indicator starts a plain scalar
      "---\nx: [a\n---\n",                     // unclosed flow sequence
      "---\ntitle: [a b] c\n---\n",             // text after the sequence
      "---\ntitle: x\ntitle: y\n---\n",         // repeated key
      "---\n\ttitle: x\n---\n",                 // tab indentation
      "---\n  title: x\n---\n",                 // indented key
      "---\n- x\n---\n",                        // item without a key
      "---\ntitle: x\n  more\n---\n",           // continuation line
      "---\ntitle x\n---\n",                    // no colon
      "---\ntitle:x\n---\n",                    // no blank after the colon
      "---\ntitle: '\x7F'\n---\n",              // DEL in single quotes
      "---\ntitle: \"\xC3\"\n---\n",            // broken UTF-8
  };
  for (const char* text : refused) EXPECT_THROW(parseFrontMatter(text), FrontMatterError) << text;
}

}  // namespace
}  // namespace ls::test
