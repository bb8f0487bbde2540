/*
 * Checks a reader that turns XML property list text into typed values, or into nothing when some
 * part cannot be read. Good input is compared value by value through the dictionary, and bad input
 * must give an empty result instead of a partial one. Dates too far off for the system clock are
 * clamped, not refused. The last test makes sure an external entity does not bring a file's
 * contents into a value.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/channel/property_list.h"

namespace ls {
namespace {

// Supplies the declaration, document type and root element, so a case built with it is wrong in
// its body alone.
std::string plist(const std::string& body) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">)" + body + "</plist>\n";
}

TEST(PropertyList, ReadsEveryValueKind) {
  auto value = PropertyList::parse(plist(R"(
<dict>
  <key>text</key><string>栖铃 &amp; &lt;co&gt;</string>
  <key>empty</key><string/>
  <key>number</key><integer> -42 </integer>
  <key>hex</key><integer>0x1F</integer>
  <key>real</key><real>2.5</real>
  <key>yes</key><true/>
  <key>no</key><false/>
  <key>when</key><date>2024-02-29T12:30:05Z</date>
  <key>bytes</key><data>
    aGVs
    bG8=
  </data>
  <key>list</key><array><string>a</string><integer>1</integer><array/></array>
  <key>nested</key><dict><key>k</key><string>v</string></dict>
  <!-- a comment -->
  <key>text</key><string>later wins</string>
</dict>)"));
  ASSERT_TRUE(value);
  const PlistDictionary* d = value->dictionary();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->at("text"), PlistValue{std::string("later wins")});
  EXPECT_EQ(d->at("empty"), PlistValue{std::string()});
  // Spaces around the number are dropped. The next check shows that hexadecimal is accepted too:
  // 0x1F is 31.
  EXPECT_EQ(d->at("number"), PlistValue{std::int64_t{-42}});
  EXPECT_EQ(d->at("hex"), PlistValue{std::int64_t{31}});
  EXPECT_EQ(d->at("real"), PlistValue{2.5});
  EXPECT_EQ(d->at("yes"), PlistValue{true});
  EXPECT_EQ(d->at("no"), PlistValue{false});
  EXPECT_EQ(d->at("when"), PlistValue{PlistDate{std::chrono::system_clock::time_point(std::chrono::seconds(1709209805))}});
  // The base64 text is split over indented lines, aGVs and bG8=, so white space has to be skipped
  // when decoding.
  EXPECT_EQ(d->at("bytes"), PlistValue{PlistData{"hello"}});
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(d->at("list"), (PlistValue{PlistArray{PlistValue{std::string("a")}, PlistValue{std::int64_t{1}}, PlistValue{PlistArray{}}}}));
  EXPECT_EQ(d->at("nested"), (PlistValue{PlistDictionary{{"k", PlistValue{std::string("v")}}}}));

  auto entities = PropertyList::parse(plist("<string>&#x6816;&#38;</string>"));
  ASSERT_TRUE(entities);
  EXPECT_EQ(entities->value, PlistValue{std::string("栖&")}.value);
}

TEST(PropertyList, AnythingElseIsUnreadable) {
  // Some rows sit just past a limit: 9223372036854775808 is one more than a signed 64-bit integer
  // holds, and 2023 has no 29 February. The binary list has an explicit length of 11 bytes, 8 for
  // its tag and 3 after it.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"not XML", "TindrelChannel=release"},
      {"binary list", std::string("bplist00\xD1\x01\x02", 11)},
      {"unclosed", "<plist><dict><key>a</key><string>b</string></plist>"},
      {"key without value", plist("<dict><key>a</key></dict>")},
      {"value without key", plist("<dict><string>a</string><string>b</string></dict>")},
      {"stray text in dict", plist("<dict>junk<key>a</key><string>b</string></dict>")},
      {"unknown element", plist("<set/>")},
      {"two top-level values", plist("<string>a</string><string>b</string>")},
      {"no value", plist("")},
      {"bad integer", plist("<integer>12a</integer>")},
      {"integer past 64 bits", plist("<integer>9223372036854775808</integer>")},
      {"bad real", plist("<real>fast</real>")},
      {"bad date", plist("<date>2023-02-29T00:00:00Z</date>")},
      {"bad data", plist("<data>!!!!</data>")},
      {"element inside string", plist("<string>a<b/>c</string>")},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(PropertyList::parse(bytes));
  }
}

TEST(PropertyList, DatesBeyondTheClockAreHeldAtItsEnds) {
  using Clock = std::chrono::system_clock;
  using std::chrono::seconds;
  // The whole seconds just inside what 64 bits of nanoseconds hold (1677-09-21, 2262-04-11).
  const Clock::time_point earliest(seconds(-9223372035));
  const Clock::time_point latest(seconds(9223372035));
  // The first four dates fall outside the clock and are held at its nearer end. The last two lie
  // just within it and must come through exactly.
  const std::vector<std::pair<const char*, Clock::time_point>> cases = {
      {"1012-01-01T00:00:00Z", earliest},
      {"0000-01-01T00:00:00Z", earliest},
      {"9999-12-31T23:59:59Z", latest},
      {"2263-01-01T00:00:00Z", latest},
      {"1700-01-01T00:00:00Z", Clock::time_point(seconds(-8520336000))},
      {"2262-01-01T00:00:00Z", Clock::time_point(seconds(9214646400))},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    auto value = PropertyList::parse(
        plist(std::string("<dict><key>when</key><date>") + text + "</date><key>k</key><string>v</string></dict>"));
    ASSERT_TRUE(value);
    ASSERT_TRUE(value->dictionary());
    const auto* date = std::get_if<PlistDate>(&value->dictionary()->at("when").value);
    ASSERT_TRUE(date);
    EXPECT_EQ(date->time.time_since_epoch().count(), expected.time_since_epoch().count());
    // The key after the date is still read, so a clamped date does not cost the rest of the
    // dictionary.
    EXPECT_EQ(value->dictionary()->at("k"), PlistValue{std::string("v")});
  }
}

TEST(PropertyList, NeverExpandsOutsideEntities) {
  auto value = PropertyList::parse(R"(<?xml version="1.0"?>
<!DOCTYPE plist [<!ENTITY secret SYSTEM "file:///etc/passwd">]>
<plist><string>&secret;</string></plist>)");
  // Refusing the document and leaving the entity unexpanded are both accepted. The word root is
  // looked for because the password file on Unix systems normally names that user.
  if (value) {
    ASSERT_TRUE(value->string());
    EXPECT_EQ(value->string()->find("root"), std::string::npos);
  }
}

}  // namespace
}  // namespace ls
