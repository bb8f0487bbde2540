/*
 * Pins the built-in export template and checks the record's equality and strict JSON decoding.
 * splitLines cuts each template part into lines, which are then checked by count, by position and,
 * for the body, by expectBalancedSections for properly paired section tags.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/records/export_template.h"
#include "core/records/json_decode.h"
#include "tests/core/records/test_helpers.h"

namespace ls {
namespace {

// Returns the lines without their breaks. Text after the last break is not returned but reported
// as a failure: "a\nb" yields only "a", with start at 2 and size at 3.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_EQ(start, text.size()) << "text does not end with a line break";
  return lines;
}

// Every "{{#name}}" is closed by a later "{{/name}}" and sections do not nest.
void expectBalancedSections(const std::vector<std::string>& lines) {
  // Name of the section being read, empty between sections.
  std::string open;
  for (const std::string& line : lines) {
    if (line.rfind("{{#", 0) == 0) {
      EXPECT_TRUE(open.empty()) << "nested section " << line;
      // Takes off the three characters of "{{#" and the two of "}}": "{{#noteBody}}" has 13,
      // leaving 8 for noteBody. This assumes the tag stands alone on its line.
      open = line.substr(3, line.size() - 5);
    } else if (line.rfind("{{/", 0) == 0) {
      // Also catches a closing tag with no opening one, because open is then empty.
      EXPECT_EQ(line.substr(3, line.size() - 5), open);
      open.clear();
    }
  }
  EXPECT_TRUE(open.empty()) << "unclosed section " << open;
}

TEST(ExportTemplateDefault, HasTheBuiltInTexts) {
  const ExportTemplate t = ExportTemplate::default_();
  EXPECT_EQ(t.id, "default");
  EXPECT_EQ(t.name, "默认");
  EXPECT_TRUE(t.isDefault);
  EXPECT_EQ(ExportTemplate::default_(), t);

  auto front = splitLines(t.frontmatter);
  ASSERT_EQ(front.size(), 7u);
  EXPECT_EQ(front.front(), "---");
  EXPECT_EQ(front.back(), "---");
  EXPECT_EQ(front[1], R"(title: "{{title}}")");
  EXPECT_EQ(front[4], "tags: [{{tags}}]");

  auto body = splitLines(t.bodyTemplate);
  // Stops the test on a wrong count, since body[5] is read below. Adding or removing a template
  // line means updating the count and perhaps that index.
  ASSERT_EQ(body.size(), 35u);
  EXPECT_EQ(body.front(), "# {{title}}");
  EXPECT_EQ(body.back(), "{{/relatedTopics}}");
  // U+1F3AF, then 应用 and a full-width colon U+FF1A, spelled as bytes.
  EXPECT_EQ(body[5], "\xF0\x9F\x8E\xAF \xE5\xBA\x94\xE7\x94\xA8\xEF\xBC\x9A{{articleUsage}}");
  expectBalancedSections(body);
  // A body without sections would also pass as balanced, so the presence of each is checked
  // separately.
  for (const char* section : {"articleUsage", "highlights", "noteBody", "aiConversation", "relatedTopics"}) {
    SCOPED_TRACE(section);
    EXPECT_NE(std::find(body.begin(), body.end(), "{{#" + std::string(section) + "}}"), body.end());
  }

  auto highlight = splitLines(t.highlightTemplate);
  ASSERT_EQ(highlight.size(), 8u);
  EXPECT_EQ(highlight.front(), "### {{topic}}");
  // The user's thought on the excerpt goes into the vault with it.
  EXPECT_EQ(highlight[4], "{{note}}");
  // U+1F4CC, then 来源 and a full-width colon.
  EXPECT_EQ(highlight.back(), "- \xF0\x9F\x93\x8C \xE6\x9D\xA5\xE6\xBA\x90\xEF\xBC\x9A{{sourceUrl}}");
}

TEST(ExportTemplateRecord, EqualityAndJson) {
  ExportTemplate t = ExportTemplate::default_();
  ExportTemplate other = t;
  other.isDefault = false;
  EXPECT_NE(t, other);
  // Uses the copy with isDefault false, which a decoder that always set true would get wrong.
  EXPECT_EQ(test::roundTrip(other), other);

  Json json = t;
  json.erase("isDefault");
  EXPECT_FALSE(jsonDecode<ExportTemplate>(json.dump()).has_value());
  json = t;
  // The number 1 is not accepted as a boolean.
  json["isDefault"] = 1;
  EXPECT_FALSE(jsonDecode<ExportTemplate>(json.dump()).has_value());
}

}  // namespace
}  // namespace ls
