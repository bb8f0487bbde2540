/*
 * Checks the JSON reader and writer on strings, integers and nesting, down to single bytes.
 * Strings go through appendQuoted and back through two readers, one that decodes escapes and one
 * that returns them untouched, and the results are compared with fixed texts or with
 * nlohmann::json. Much of the input is placed around multiples of 64 bytes, where the scanners
 * pass from one chunk to the next.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <random>
#include <string>
#include <vector>

#include "bridge-protocol/bridge_json.h"

namespace ls::bridge_json {
namespace {

std::string jsonQuoted(std::string_view value) {
  std::string out;
  appendQuoted(out, value);
  return out;
}

// finish makes the check strict: after the string, nothing but whitespace may follow.
std::string readString(std::string_view json) {
  Reader reader(json);
  std::string value = reader.readString();
  reader.finish();
  return value;
}

// The escaped form, checked as strictly.
std::string readEscaped(std::string_view json) {
  Reader reader(json);
  // The result is the text between the quotes with its escapes kept, copied into a string of its
  // own.
  std::string value(reader.readEscapedString());
  reader.finish();
  return value;
}

TEST(BridgeJsonStrings, EscapesOnlyWhatJsonRequires) {
  struct Case {
    std::string raw;
    std::string json;
  };
  // The slash, the byte 7F and non-ASCII text stay as they are. Control characters without a short
  // escape become four hex digits. The case starting with a NUL needs its explicit length of 3.
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"plain / slash", R"("plain / slash")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"中文 😀 é", "\"中文 😀 é\""},
      {"\x7f", "\"\x7f\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(jsonQuoted(c.raw), c.json);
    EXPECT_EQ(readString(c.json), c.raw);
  }
}

TEST(BridgeJsonStrings, DecodesEveryEscapeForm) {
  struct Case {
    std::string json;
    std::string raw;
  };
  // A surrogate pair gives one character: D83D and DE00 contribute 3D times 400 plus 200 in hex,
  // which is F600, and adding 10000 gives U+1F600.
  const std::vector<Case> cases = {
      {R"("\/")", "/"},
      {R"("\u00e9\u00E9")", "éé"},
      {R"("\u4e2d")", "中"},
      {R"("\ud83d\ude00")", "😀"},
      {R"("a\u0000b")", std::string("a\0b", 3)},
      {R"("x\"y\\z\n")", "x\"y\\z\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(readString(c.json), c.raw);
  }
  // In order: a high surrogate alone, a low one alone, a high one followed by an ordinary
  // character, too few hex digits, an unknown escape letter, a missing closing quote, a text
  // ending in a backslash, and a raw tab. Both readers must refuse them, though one does not
  // decode.
  for (const char* bad : {R"("\ud83d")", R"("\ude00")", R"("\ud83d\u0041")", R"("\u12")", R"("\x41")", "\"abc",
                          "\"\\", "\"tab\there\""}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(readString(bad), ReadError);
    EXPECT_THROW(readEscaped(bad), ReadError);
  }
  // The escaped quote near the end is part of the value and does not close the string.
  EXPECT_EQ(readEscaped(R"("a\u00e9\/\ud83d\ude00\"")"), R"(a\u00e9\/\ud83d\ude00\")");
}

TEST(BridgeJsonStrings, ValidatesUtf8AsRfc3629Defines) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  };
  // The bounds are tested from both sides: F4 8F BF BF is U+10FFFF and valid, F4 90 80 80 would be
  // U+110000 and is not. ED A0 80 would be the surrogate U+D800, and the overlong forms spell a
  // small value with more bytes than it needs.
  const std::vector<Case> cases = {
      {"ascii", "hello", true},
      {"two bytes", "\xC3\xA9", true},
      {"three bytes", "\xE4\xB8\xAD", true},
      {"four bytes", "\xF0\x9F\x98\x80", true},
      {"largest scalar", "\xF4\x8F\xBF\xBF", true},
      {"overlong two-byte", "\xC0\x80", false},
      {"overlong three-byte", "\xE0\x80\x80", false},
      {"overlong four-byte", "\xF0\x80\x80\x80", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"stray continuation", "a\x80", false},
      {"truncated at the end", "abcdefgh\xE4\xB8", false},
      {"lead byte F5", "\xF5\x80\x80\x80", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isValidUtf8(c.bytes), c.valid);
    std::string out;
    if (c.valid) {
      EXPECT_EQ(readString(jsonQuoted(c.bytes)), c.bytes);
    } else {
      EXPECT_THROW(appendQuoted(out, c.bytes), WriteError);
      EXPECT_THROW(readString("\"" + c.bytes + "\""), ReadError);
    }
  }
}

// The scanners work on 64-byte chunks with masks: put every kind of special byte, and runs of
// backslashes of every length, at every offset of strings of many lengths and at many places in
// the text, and compare with an independent JSON library both ways.
TEST(BridgeJsonStrings, AgreesWithAGeneralPurposeLibraryAtEveryAlignment) {
  // The fixed seed makes every run use the same strings, so a failing round can be repeated.
  std::mt19937 random(20240601);
  const std::vector<std::string> pieces = {"\"", "\\", "\\\\", "\\\"", "\n", "\x01", "\x1f", " ",
                                           "é", "中", "😀", "/", "\x7f", "\t"};
  for (int round = 0; round < 3000; ++round) {
    std::string value;
    std::size_t length = random() % 300;
    while (value.size() < length) {
      // Mostly plain letters, so that whole plain chunks occur.
      value += random() % 4 ? std::string(1, static_cast<char>('a' + random() % 26)) : pieces[random() % pieces.size()];
    }
    // Up to 69 spaces in front move the opening quote across more than one whole chunk.
    std::string before(random() % 70, ' ');
    std::string after(random() % 70, ' ');
    SCOPED_TRACE(nlohmann::json(value).dump());
    std::string ours = jsonQuoted(value);
    EXPECT_EQ(nlohmann::json::parse(ours).get<std::string>(), value);
    EXPECT_EQ(readString(before + ours + after), value);
    // Reading without decoding must return exactly what the writer put between the quotes.
    EXPECT_EQ(readEscaped(before + ours + after), ours.substr(1, ours.size() - 2));
    EXPECT_EQ(readString(before + nlohmann::json(value).dump(-1, ' ', true) + after), value);
  }
}

// The scanners read 64 bytes at a time and the last few bytes one by one: an escape whose backslash
// is the last byte of a chunk and whose letter is the first byte after it is still an escape, also
// when it is the only one in the string.
TEST(BridgeJsonStrings, AnEscapeSplitAfterItsBackslashIsDecoded) {
  const std::vector<std::pair<std::string, std::string>> escapes = {
      {"\\n", "\n"}, {"\\\"", "\""}, {"\\\\", "\\"}, {"\\u00e9", "é"}, {"\\/", "/"}};
  // Counted from after the opening quote, 63 letters fill bytes 0 to 62 and put the backslash at
  // 63, the last byte of the first chunk; 127 does the same for the second.
  for (std::size_t before : {std::size_t{63}, std::size_t{127}}) {
    for (const auto& [json, raw] : escapes) {
      SCOPED_TRACE(std::to_string(before) + " " + json);
      const std::string plain(before, 'a');
      EXPECT_EQ(readString("\"" + plain + json + "b\""), plain + raw + "b");
      EXPECT_EQ(readEscaped("\"" + plain + json + "b\""), plain + json + "b");
    }
  }
}

TEST(BridgeJsonStrings, FaultsAreFoundInsideLongStringsToo) {
  const std::string plain(150, 'a');
  // The offsets are the start, both sides of the chunk boundaries and the place before the last
  // letter.
  for (std::size_t at : {0u, 1u, 63u, 64u, 65u, 127u, 149u}) {
    SCOPED_TRACE(at);
    for (const std::string& bad : {std::string("\x01"), std::string("\xC3"), std::string("\x80"), std::string("\\q"),
                                   std::string("\\ud800"), std::string("\xED\xA0\x80"), std::string("\xE0\x80\x80"),
                                   std::string("\xE4\xB8")}) {
      std::string body = plain;
      body.insert(at, bad);
      // The 80 spaces keep the text going past the closing quote, so the end of the string is not
      // also the end of the input.
      EXPECT_THROW(readString("\"" + body + "\"" + std::string(80, ' ')), ReadError);
      EXPECT_THROW(readEscaped("\"" + body + "\"" + std::string(80, ' ')), ReadError);
      std::string out;
      // A control character or a backslash is a fault in JSON text but legal in a value to be
      // written, where it is escaped. Only the UTF-8 faults must stop the writer.
      if (bad[0] != '\x01' && bad[0] != '\\') {
        EXPECT_THROW(appendQuoted(out, body), WriteError);
        // A refused value leaves no partial output behind, not even the opening quote.
        EXPECT_EQ(out, "");
      }
    }
  }
}

TEST(BridgeJsonNumbers, ReadsExactIntegersOnly) {
  struct Case {
    const char* json;
    bool ok;
    std::int64_t value;
  };
  // Plain integers may use the full 64 bits. A number with a fraction or exponent is accepted if
  // its value is whole, as -2.5E1 is -25, but only up to a size where it is exact:
  // 9007199254740992.0 (2 to the 53rd) passes and 9007199254740994.0 does not.
  const std::vector<Case> cases = {
      {"0", true, 0},
      {"-0", true, 0},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"7.0", true, 7},
      {"1e3", true, 1000},
      {"-2.5E1", true, -25},
      {"9007199254740992.0", true, 9007199254740992},
      {"9223372036854775808", false, 0},
      {"7.5", false, 0},
      {"1e400", false, 0},
      {"9007199254740994.0", false, 0},
      {"01", false, 0},
      {"1.", false, 0},
      {".5", false, 0},
      {"+1", false, 0},
      {"1e", false, 0},
      {"\"1\"", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto read = [&] {
      Reader reader(c.json);
      auto value = reader.readInt64();
      // Part of the read, so that text left over after a number counts as a failure too.
      reader.finish();
      return value;
    };
    if (c.ok) {
      EXPECT_EQ(read(), c.value);
    } else {
      EXPECT_THROW(read(), ReadError);
    }
  }
}

TEST(BridgeJsonWriter, SeparatesMembersAndElements) {
  std::string out;
  Writer w(out);
  w.beginObject();
  w.key("a");
  w.beginArray();
  w.int64(-1);
  w.beginObject();
  w.endObject();
  w.beginArray();
  w.endArray();
  w.boolean(true);
  w.endArray();
  w.key("b");
  w.string("x");
  w.endObject();
  // The writer places the commas and colons itself. The empty object and array show that closing a
  // nested container restores the state of the outer one, so the next element still gets its
  // comma.
  EXPECT_EQ(out, R"({"a":[-1,{},[],true],"b":"x"})");
}

}  // namespace
}  // namespace ls::bridge_json
