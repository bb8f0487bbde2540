// When a store asks the knowledge base to catch up.
#include "core/storage/knowledge_ingesting.h"

#include <gtest/gtest.h>

namespace ls {
namespace {

// A new highlight triggers ingestion even with a blank note; otherwise the note decides, so " x "
// triggers it.
TEST(KnowledgeIngestingTest, ShouldTriggerIngestForANewHighlightOrANoteThatIsNotBlank) {
  const struct {
    bool highlightCreated;
    // Blank includes U+3000, the ideographic space, which is three bytes in UTF-8.
    const char* noteBody;
    bool expected;
  } cases[] = {
      {true, "", true},        {true, "  ", true},           {false, "", false},
      {false, " \n\t", false}, {false, "\u3000\r\n", false}, {false, " x ", true},
  };
  for (const auto& c : cases) {
    // The quotes make white-space bodies visible when a row fails.
    SCOPED_TRACE(testing::Message() << c.highlightCreated << " '" << c.noteBody << "'");
    EXPECT_EQ(KnowledgeIngesting::shouldTriggerIngest(c.highlightCreated, c.noteBody), c.expected);
  }
}

}  // namespace
}  // namespace ls
