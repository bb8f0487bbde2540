/*
 * Checks that the record types survive a trip to JSON and back, and that decoding turns down
 * damaged input. The sample builders give fixed records, expectLeavesOut checks both the missing
 * keys and the round trip, and the tests then break single fields of an encoded record. A decode
 * hands back an optional, so comparing it with the original also fails when nothing could be
 * decoded.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json/json.h"
#include "core/records/export_record.h"
#include "core/records/highlight.h"
#include "core/records/highlight_library_item.h"
#include "core/records/json_decode.h"
#include "core/records/knowledge_base_entry.h"
#include "core/records/note.h"
#include "core/records/obsidian_export_package.h"
#include "core/records/reading_event.h"
#include "core/records/reading_session.h"
#include "tests/core/records/test_helpers.h"

namespace ls {
namespace {

using test::at;
using test::roundTrip;

// Sets the required fields and leaves the three optional ones unset. The empty note is a present
// value, not an absent one.
Highlight sparseHighlight() {
  Highlight h;
  h.id = 9;
  h.articleId = 42;
  h.excerpt = "摘抄";
  h.note = "";
  h.topic = "未分类";
  h.usage = "待补";
  h.createdAt = at(1704164645);
  return h;
}

// Adds the optional fields to the sparse sample, so the two differ in nothing else. suggestedUsage
// is present but empty, the case that a decoder treating empty text as absent would lose.
Highlight fullHighlight() {
  Highlight h = sparseHighlight();
  h.sessionId = 3;
  h.suggestedUsage = "";
  h.pageNumber = 12;
  return h;
}

// Leaves aiConversation unset and holds one sparse and one full highlight, so nested optionals are
// covered both ways. Index 1 is the full one, which the damage test relies on.
ObsidianExportPackage samplePackage() {
  ObsidianExportPackage p;
  p.packageId = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
  p.articleId = 42;
  p.title = "Title";
  p.sourceUrl = "https://example.com";
  p.topic = "技术";
  p.tags = {"a", "b"};
  p.articleSummary = "summary";
  p.articleUsage = "usage";
  p.articleBody = "body";
  p.noteBody = "note";
  p.highlights = {sparseHighlight(), fullHighlight()};
  p.relatedTopics = {"x"};
  p.createdAt = at(1704164645);
  return p;
}

// Optional fields that are absent must be left out of the JSON, not written as null.
template <class T>
void expectLeavesOut(const T& value, const std::vector<std::string>& absentKeys) {
  // Converting through Json uses the same path as roundTrip, so the keys checked here are the ones
  // that get decoded below.
  Json json = value;
  for (const std::string& key : absentKeys) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(json.contains(key));
  }
  // A missing key must come back as an unset optional, or this comparison fails.
  EXPECT_EQ(roundTrip(value), value);
}

TEST(RecordJson, ReadingSessionAndEvent) {
  ReadingSession open{1, 42, at(1704164645), std::nullopt, 1, 0, false};
  expectLeavesOut(open, {"endedAt"});
  ReadingSession ended{2, 42, at(1704164645), at(1704165000), 3, 2, true};
  EXPECT_EQ(roundTrip(ended), ended);
  // 1704164645 is 03:04:05 UTC on 2 January 2024; the end lies 355 seconds later, which gives
  // 03:10:00.
  EXPECT_EQ(Json(ended)["endedAt"], "2024-01-02T03:10:00Z");

  ReadingEvent event{5, 2, 42, ReadingEventType::escapeSwitch, at(1704164645), 45};
  EXPECT_EQ(Json(event)["type"], "escape_switch");
  EXPECT_EQ(roundTrip(event), event);
  // An enum text that is not known must fail the whole decode instead of falling back to some
  // default type.
  Json damaged = event;
  damaged["type"] = "scroll";
  EXPECT_FALSE(jsonDecode<ReadingEvent>(damaged.dump()).has_value());
}

TEST(RecordJson, HighlightNoteAndLibraryItem) {
  expectLeavesOut(sparseHighlight(), {"sessionId", "suggestedUsage", "pageNumber"});
  // A present empty suggestion stays present.
  EXPECT_EQ(Json(fullHighlight())["suggestedUsage"], "");
  EXPECT_EQ(roundTrip(fullHighlight()), fullHighlight());
  // Equality has to take in the optional fields, or the round trip checks would prove little.
  EXPECT_NE(sparseHighlight(), fullHighlight());

  Note note{42, "多行\n笔记", at(1704164645)};
  EXPECT_EQ(roundTrip(note), note);

  HighlightLibraryItem item{fullHighlight(), "Title", "https://example.com", "技术", std::nullopt, std::nullopt};
  EXPECT_EQ(item.id(), 9);
  expectLeavesOut(item, {"exportedAt", "exportedFilePath"});
  item.exportedAt = at(1704200000);
  item.exportedFilePath = "/vault/技术/Title.md";
  EXPECT_EQ(roundTrip(item), item);
  // A required key missing inside the nested highlight makes the enclosing item fail as well.
  Json damaged = item;
  damaged["highlight"].erase("excerpt");
  EXPECT_FALSE(jsonDecode<HighlightLibraryItem>(damaged.dump()).has_value());
}

TEST(RecordJson, ExportRecordAndKnowledgeBaseEntry) {
  ExportRecord highlightExport{7, 9, std::nullopt, std::nullopt, "/vault/a.md", at(1704164645)};
  expectLeavesOut(highlightExport, {"articleId", "packageId"});
  ExportRecord packageExport{8, std::nullopt, 42, "6F9619FF-8B86-D011-B42D-00C04FC964FF", "/vault/b.md", at(1704164645)};
  expectLeavesOut(packageExport, {"highlightId"});

  KnowledgeBaseEntry entry;
  entry.articleId = 42;
  entry.suggestedTags = {"a"};
  entry.updatedAt = at(1704164645);
  EXPECT_EQ(entry.id(), 42);
  expectLeavesOut(entry, {"lastExportedAt", "lastExportPackageId"});
  EXPECT_EQ(Json(entry)["exportStatus"], "not_exported");
  entry.exportStatus = KnowledgeBaseExportStatus::exported;
  entry.lastExportedAt = at(1704200000);
  entry.lastExportPackageId = "pkg";
  EXPECT_EQ(roundTrip(entry), entry);

  Json damaged = entry;
  // Enum texts are matched with their case, so a capital letter is enough to reject the entry.
  damaged["exportStatus"] = "Exported";
  EXPECT_FALSE(jsonDecode<KnowledgeBaseEntry>(damaged.dump()).has_value());
  damaged = entry;
  // relatedTopics is a required key even though it is empty in this entry; an empty list must be
  // written out.
  damaged.erase("relatedTopics");
  EXPECT_FALSE(jsonDecode<KnowledgeBaseEntry>(damaged.dump()).has_value());
}

TEST(RecordJson, ObsidianExportPackage) {
  ObsidianExportPackage package = samplePackage();
  expectLeavesOut(package, {"aiConversation"});

  ObsidianExportPackage later = package;
  // One second is the smallest step the JSON form keeps, and equality must notice it.
  later.createdAt += std::chrono::seconds(1);
  EXPECT_NE(package, later);

  AiConversationMessage m;
  m.content = "Q";
  m.occurredAt = at(1704164645);
  package.aiConversation = AiConversation{42, {m}, at(1704164700)};
  EXPECT_EQ(roundTrip(package), package);

  Json damaged = package;
  // Text is not converted to a number, and one bad field in the second highlight rejects the whole
  // package.
  damaged["highlights"][1]["pageNumber"] = "12";
  EXPECT_FALSE(jsonDecode<ObsidianExportPackage>(damaged.dump()).has_value());
}

}  // namespace
}  // namespace ls
