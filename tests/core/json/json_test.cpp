/*
 * Checks how enums, parsed text, string lists, timestamps and files turn into JSON values and
 * back. Parsing and list decoding each have two entry points that differ only in how bad input is
 * reported, so their tables run both over the same cases and the two must agree on what is bad.
 * Dumped text is compared byte for byte, and the file tests build on it: what lands on disk has to
 * be the pretty dump plus one newline.
 */
#include "core/json/json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/fs/files.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

enum class Colour { Red, DarkBlue };
// Being constexpr lets the table be queried at compile time, as the static_assert below does. The
// order of the pairs is the order allCases returns.
constexpr RawValues<Colour, 2> kColourRaw{{{{Colour::Red, "red"}, {Colour::DarkBlue, "dark_blue"}}}};

TEST(RawValuesTest, MapsExactlyBothWays) {
  EXPECT_EQ(kColourRaw.toRaw(Colour::DarkBlue), "dark_blue");
  EXPECT_EQ(kColourRaw.fromRaw("dark_blue"), Colour::DarkBlue);
  EXPECT_EQ(kColourRaw.fromRaw("Dark_Blue"), std::nullopt);
  EXPECT_EQ(kColourRaw.fromRaw(""), std::nullopt);
  // With a second argument, unknown text gives that value instead of nullopt.
  EXPECT_EQ(kColourRaw.fromRaw("green", Colour::Red), Colour::Red);
  EXPECT_EQ(kColourRaw.allCases(), (std::vector<Colour>{Colour::Red, Colour::DarkBlue}));
  static_assert(kColourRaw.fromRaw("red") == Colour::Red);
}

TEST(ParseJsonTest, AcceptsJsonAndRefusesEverythingElse) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {R"({"a":[1,2.5,"x",null,true]})", true},
      {"  [] ", true},
      {"\"text\"", true},
      {"42", true},
      {"", false},
      {"not json", false},
      {"[1,2", false},
      {"[1] trailing", false},
      {"{'a':1}", false},
      {"[1,]", false},
      {"// comment\n[]", false},
      {"[\"\xff\"]", false},  // invalid UTF-8 inside a string
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Each text goes through both parsers: where one returns nothing, the other must throw
    // JsonError.
    EXPECT_EQ(parseJson(c.text).has_value(), c.ok);
    if (c.ok) {
      EXPECT_NO_THROW(parseJsonOrThrow(c.text));
    } else {
      EXPECT_THROW(parseJsonOrThrow(c.text), JsonError);
    }
  }
}

TEST(ParseJsonTest, RefusesAbsurdNestingButNotBracketsInStrings) {
  // Closed with as many brackets, this is well-formed JSON, so only its depth can be the reason
  // for refusal.
  std::string deep(100000, '[');
  EXPECT_FALSE(parseJson(deep + std::string(100000, ']')).has_value());
  EXPECT_THROW(parseJsonOrThrow(deep), JsonError);

  // The 5000 brackets lie inside one string and must not count as nesting. The escaped quote must
  // not end the string either, or the bracket after it would count. The value is 5000 brackets, a
  // quote and a bracket: 5002 characters.
  std::string text = "[\"" + std::string(5000, '[') + "\\\"[\"]";
  auto value = parseJson(text);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ((*value)[0].get<std::string>().size(), 5002u);

  // Together with the case above, this places the depth limit somewhere from 200 up to below
  // 100000.
  std::string fine = std::string(200, '[') + std::string(200, ']');
  EXPECT_TRUE(parseJson(fine).has_value());
}

TEST(StringListTest, EncodesCompactly) {
  struct Case {
    std::vector<std::string> values;
    const char* text;
  } cases[] = {
      {{}, "[]"},
      {{"short_text", "missing_images"}, R"(["short_text","missing_images"])"},
      {{"https://x.example/a?b=1&c=2"}, R"(["https://x.example/a?b=1&c=2"])"},
      {{"引号\"与\\反斜杠", "line\nbreak\t\x01"}, R"(["引号\"与\\反斜杠","line\nbreak\t\u0001"])"},
      {{"bad \xff\xfe byte"}, "[\"bad \xef\xbf\xbd\xef\xbf\xbd byte\"]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Slashes and Chinese text stay as they are, control characters are escaped, and the bytes ff
    // and fe each become their own U+FFFD.
    EXPECT_EQ(encodeStringList(c.values), c.text);
  }
}

TEST(StringListTest, DecodesStrictlyOrLeniently) {
  struct Case {
    const char* text;
    std::optional<std::vector<std::string>> strict;
  } cases[] = {
      {"[]", std::vector<std::string>{}},
      {R"(["a","b"])", std::vector<std::string>{"a", "b"}},
      {R"( [ "a\u00e9" , "\/" ] )", std::vector<std::string>{"a\xc3\xa9", "/"}},
      {"", std::nullopt},
      {"not json", std::nullopt},
      {R"(["a",1])", std::nullopt},
      {R"(["a",null])", std::nullopt},
      {R"({"a":"b"})", std::nullopt},
      {R"("a")", std::nullopt},
      {R"([["a"]])", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decodeStringList(c.text), c.strict);
    // The lenient form drops the whole list on one bad element: ["a",1] gives an empty list, not
    // {"a"}.
    EXPECT_EQ(decodeStringListOrEmpty(c.text), c.strict.value_or(std::vector<std::string>{}));
  }
}

TEST(DumpTest, CompactAndPrettyWithSortedKeys) {
  // A braced list becomes an object when each item is a pair starting with a string, and an array
  // otherwise, so "list" holds an array. "中" sorts last because its UTF-8 bytes are above ASCII.
  Json value = {{"zeta", 1}, {"alpha", {{"b", true}, {"a", nullptr}}}, {"list", {1, "two"}}, {"中", "文"}};
  EXPECT_EQ(dumpCompact(value), R"({"alpha":{"a":null,"b":true},"list":[1,"two"],"zeta":1,"中":"文"})");
  EXPECT_EQ(dumpPretty(value),
            "{\n"
            "  \"alpha\": {\n"
            "    \"a\": null,\n"
            "    \"b\": true\n"
            "  },\n"
            "  \"list\": [\n"
            "    1,\n"
            "    \"two\"\n"
            "  ],\n"
            "  \"zeta\": 1,\n"
            "  \"中\": \"文\"\n"
            "}");
}

TEST(DumpTest, InvalidUtf8IsReplacedNotThrown) {
  // Both texts stop in the middle of a character. Each cut sequence becomes a single U+FFFD, even
  // the one with two bytes left.
  Json value = {{"key\xc3", "value \xe4\xb8"}};
  std::string compact;
  ASSERT_NO_THROW(compact = dumpCompact(value));
  EXPECT_EQ(compact, "{\"key\xef\xbf\xbd\":\"value \xef\xbf\xbd\"}");
  EXPECT_NO_THROW(dumpPretty(value));
  EXPECT_TRUE(parseJson(compact).has_value());
}

TEST(TimestampJsonTest, UsesTheStoredForm) {
  // The 900 ms are cut off, not rounded, so the second stays 05. Reading is just as strict: a
  // fraction, a number or null gives nullopt.
  Timestamp time{std::chrono::seconds{1704164645} + std::chrono::milliseconds{900}};
  Json value = timestampToJson(time);
  EXPECT_EQ(value, "2024-01-02T03:04:05Z");
  EXPECT_EQ(timestampFromJson(value), Timestamp{std::chrono::seconds{1704164645}});
  EXPECT_EQ(timestampFromJson(Json("2024-01-02T03:04:05.900Z")), std::nullopt);
  EXPECT_EQ(timestampFromJson(Json(1704164645)), std::nullopt);
  EXPECT_EQ(timestampFromJson(Json()), std::nullopt);
}

class JsonFileTest : public testing::Test {
 protected:
  test::TempDir dir_;
};

TEST_F(JsonFileTest, WritesPrettyAndReadsBack) {
  auto path = dir_ / "nested" / "state.json";
  Json value = {{"b", 2}, {"a", {"x", "y"}}};
  // The "nested" folder doesn't exist yet, so the writer has to create it.
  writeJsonFileAtomically(path, value);
  EXPECT_EQ(readJsonFile(path), value);
  EXPECT_EQ(fs::readFile(path), std::optional<std::string>(dumpPretty(value) + "\n"));
  // Only the file itself is left behind, no temporary.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()),
                          std::filesystem::directory_iterator()),
            1);

  writeJsonFileAtomically(path, Json::array());
  EXPECT_EQ(readJsonFile(path), Json::array());
}

TEST_F(JsonFileTest, MissingFileIsNothingAndDamagedFileThrows) {
  // An absent file is an ordinary answer, while damage must be loud, so that a caller can't
  // mistake a broken file for a first start.
  EXPECT_EQ(readJsonFile(dir_ / "absent.json"), std::nullopt);

  auto damaged = dir_ / "damaged.json";
  fs::writeFileAtomically(damaged, "{\"a\": 1");
  try {
    readJsonFile(damaged);
    FAIL() << "expected JsonError";
  } catch (const JsonError& e) {
    // The message has to name the file, which is why the error is caught here and not just
    // expected.
    EXPECT_NE(std::string(e.what()).find("damaged.json"), std::string::npos) << e.what();
  }

  EXPECT_THROW(readJsonFile(dir_.path()), std::filesystem::filesystem_error);  // a folder
}

}  // namespace
}  // namespace ls
