/*
 * Checks the JSON coding and equality of the article record, the stored column of import warnings,
 * and the decoding of string lists. The article tests start from fullArticle, change the record or
 * its JSON, and decode it again with jsonDecode or the round-trip helper. Record and string list
 * decoding is strict: one missing required key or one wrong type yields no value.
 * decodeImportWarnings is lenient instead, dropping unknown words and returning an empty list when
 * the column as a whole cannot be used.
 */
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json/json.h"
#include "core/records/article.h"
#include "core/records/json_decode.h"
#include "tests/core/records/test_helpers.h"

namespace ls {
namespace {

using test::at;
using test::roundTrip;

// Sets the optional times too, because an absent one leaves no key and the key comparison below
// would fail. The counts are plain test values and are not derived from the text: characterCount
// is 1200 although content has six characters.
Article fullArticle() {
  Article a;
  a.id = 42;
  a.title = "标题 — Title";
  a.kind = ArticleKind::pdf;
  a.sourceUrl = "https://example.com/a?b=1";
  a.content = "正文\n第二行";
  a.contentHtml = "<p>正文</p>";
  a.filePath = "/tmp/a.pdf";
  a.characterCount = 1200;
  a.wordCount = 300;
  a.pageCount = 2;
  a.createdAt = at(1704164645);
  a.updatedAt = at(1704164700);
  a.qualityStatus = ImportQualityStatus::needsReview;
  // The repeated shortText makes the tests notice a coding that sorts the warnings or removes
  // duplicates.
  a.importWarnings = {ImportWarning::shortText, ImportWarning::missingImages, ImportWarning::shortText};
  a.contentLength = 7;
  a.htmlLength = 12;
  a.lastImportedAt = at(1704164645);
  a.completedAt = at(1704200000);
  a.archivedAt = at(1704300000);
  a.tags = {"ai", "阅读"};
  a.topic = "技术";
  // This score, like 3.5 and -0.25 below, is exact in binary, so comparing after a round trip does
  // not depend on rounding.
  a.relevanceScore = 0.75;
  a.relevanceReason = "matches interests";
  a.publishedAt = at(1700000000);
  a.author = "Someone";
  a.translatedTitle = "Title";
  a.translatedContent = "Body";
  a.sourceLanguage = "zh-Hans";
  a.valueScore = 3.5;
  a.timelinessBonus = -0.25;
  a.timelinessClass = "evergreen";
  a.scoreReason = "dense";
  a.highlightCount = 3;
  a.readingStatus = ReadingStatus::closedLoop;
  return a;
}

// Collects only the top-level key names. Comparing them as a set reports missing and unexpected
// keys alike, whatever their order.
std::set<std::string> keysOf(const Json& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

TEST(ArticleJson, EncodesEveryFieldUnderItsNameAndRoundTrips) {
  Article article = fullArticle();
  Json json = article;
  // A field added to the record has to be added here and, if it is optional, set in fullArticle.
  const std::set<std::string> expected = {
      "id", "title", "kind", "sourceUrl", "content", "contentHtml", "filePath", "characterCount", "wordCount",
      "pageCount", "createdAt", "updatedAt", "qualityStatus", "importWarnings", "contentLength", "htmlLength",
      "lastImportedAt", "completedAt", "archivedAt", "tags", "topic", "relevanceScore", "relevanceReason",
      "publishedAt", "author", "translatedTitle", "translatedContent", "sourceLanguage", "valueScore",
      "timelinessBonus", "timelinessClass", "scoreReason", "highlightCount", "readingStatus"};
  EXPECT_EQ(keysOf(json), expected);
  EXPECT_EQ(json["kind"], "pdf");
  EXPECT_EQ(json["qualityStatus"], "needs_review");
  EXPECT_EQ(json["readingStatus"], "closed_loop");
  EXPECT_EQ(json["importWarnings"], Json::parse(R"(["short_text","missing_images","short_text"])"));
  EXPECT_EQ(json["createdAt"], "2024-01-02T03:04:05Z");
  EXPECT_EQ(roundTrip(article), article);
}

TEST(ArticleJson, AbsentOptionalTimesAreLeftOutAndReadBackAbsent) {
  Article article = fullArticle();
  article.lastImportedAt.reset();
  article.completedAt.reset();
  article.archivedAt.reset();
  article.publishedAt.reset();
  Json json = article;
  for (const char* key : {"lastImportedAt", "completedAt", "archivedAt", "publishedAt"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(json.contains(key));
  }
  EXPECT_EQ(roundTrip(article), article);

  // A null optional reads as absent, as the platform decoder does.
  json["completedAt"] = nullptr;
  // A null and a missing key lead to the same result for an optional time, unlike the required
  // title, where a null is refused below.
  auto decoded = jsonDecode<Article>(json.dump());
  ASSERT_TRUE(decoded.has_value());
  EXPECT_FALSE(decoded->completedAt.has_value());
}

TEST(ArticleJson, DamagedObjectsDoNotDecode) {
  struct Case {
    const char* key;
    std::optional<Json> value;  // nothing: the key is removed
  };
  // Json(nullptr) is a value, so the title row writes a null, while std::nullopt removes the key.
  // Nothing is converted to fit: "42" is no id, true is no word count and 2.5 is no page count.
  // Times need whole seconds and a zone, so both the .250 row and the row without Z fail.
  const std::vector<Case> cases = {
      {"tags", std::nullopt},
      {"highlightCount", std::nullopt},
      {"createdAt", std::nullopt},
      {"title", Json(nullptr)},
      {"kind", Json("PDF")},
      {"importWarnings", Json::parse(R"(["short_text","bogus"])")},
      {"readingStatus", Json("done")},
      {"id", Json("42")},
      {"wordCount", Json(true)},
      {"pageCount", Json(2.5)},
      {"relevanceScore", Json("0.5")},
      {"tags", Json::parse(R"(["a",1])")},
      {"createdAt", Json("2024-01-02T03:04:05.250Z")},
      {"updatedAt", Json("2024-01-02T03:04:05")},
      {"completedAt", Json("yesterday")},
  };
  const Json good = fullArticle();
  // Proves that the undamaged object decodes, so each failure below is due to its single change.
  ASSERT_TRUE(jsonDecode<Article>(good.dump()).has_value());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.value ? " = " + c.value->dump() : " removed"));
    // A fresh copy for each row keeps the damage from adding up.
    Json damaged = good;
    if (c.value)
      damaged[c.key] = *c.value;
    else
      damaged.erase(c.key);
    EXPECT_FALSE(jsonDecode<Article>(damaged.dump()).has_value());
  }
  for (const char* text : {"", "[]", "null", "{\"id\":1}", "not json"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(jsonDecode<Article>(text).has_value());
  }
}

TEST(ArticleEquality, ComparesEveryFieldIncludingDerivedOnes) {
  Article a = fullArticle();
  Article b = a;
  EXPECT_EQ(a, b);
  b.highlightCount += 1;
  EXPECT_NE(a, b);
  // Reset before each change, so that every inequality rests on one field alone.
  b = a;
  b.readingStatus = ReadingStatus::started;
  EXPECT_NE(a, b);
  b = a;
  // The same three warnings in another order: equality compares the sequence, not the set.
  b.importWarnings = {ImportWarning::missingImages, ImportWarning::shortText, ImportWarning::shortText};
  EXPECT_NE(a, b);
}

TEST(ImportWarningColumn, WritesCompactRawValuesInTheGivenOrder) {
  // No warnings are written as an empty array, never as empty text.
  EXPECT_EQ(encodeImportWarnings({}), "[]");
  EXPECT_EQ(encodeImportWarnings({ImportWarning::shortText, ImportWarning::missingImages}),
            R"(["short_text","missing_images"])");
  EXPECT_EQ(encodeImportWarnings({ImportWarning::emptyReaderSurface, ImportWarning::fallbackUrlFetch}),
            R"(["empty_reader_surface","fallback_url_fetch"])");
}

TEST(ImportWarningColumn, ReadsLeniently) {
  struct Case {
    const char* stored;
    std::vector<ImportWarning> expected;
  };
  // Damage is handled at two levels. An unknown word is skipped, so the second row keeps two of
  // its four entries, both missing_images. An element that is not a string discards everything, so
  // ["short_text",1] gives an empty list although its first word is known.
  const std::vector<Case> cases = {
      {R"(["short_text","missing_images"])", {ImportWarning::shortText, ImportWarning::missingImages}},
      {R"(["missing_images","bogus","Short_Text","missing_images"])",
       {ImportWarning::missingImages, ImportWarning::missingImages}},
      {R"( [ "app_shell" ] )", {ImportWarning::appShell}},
      {"[]", {}},
      {"", {}},
      {"not json", {}},
      {R"({"short_text":true})", {}},
      {R"(["short_text",1])", {}},
      {R"("short_text")", {}},
      {"[\"short_text\",\"\xff\"]", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(decodeImportWarnings(c.stored), c.expected);
  }
}

TEST(JsonDecode, StringListsDecodeWholeOrNotAtAll) {
  using List = std::vector<std::string>;
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(jsonDecode<List>(R"(["a","b"])"), (List{"a", "b"}));
  EXPECT_EQ(jsonDecode<List>("[]"), List{});
  // The bytes C3 28 are invalid UTF-8, since C3 must be followed by a continuation byte. Unlike
  // the warning column, a failure here gives no value, which callers can tell apart from an empty
  // list.
  for (const char* text : {"", "[1]", R"(["a",null])", R"({"a":"b"})", R"("a")", "[\"\xc3\x28\"]", "[\"a\""}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(jsonDecode<List>(text).has_value());
  }
}

}  // namespace
}  // namespace ls
