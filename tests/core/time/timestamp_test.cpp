/*
 * Checks the conversions between Timestamp and its two outside forms, ISO text and seconds as a
 * double. A table drives parseTimestamp, where each row holds either the expected second or
 * nothing, which means the text must be refused. lsIso is tested on fixed values out to both ends
 * of the type, then paired with parseTimestamp in a round trip that loses only the fraction of a
 * second. The last test covers the double conversions, including input that no Timestamp can hold.
 */
#include "core/time/timestamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace ls {
namespace {

using namespace std::chrono;

Timestamp at(std::int64_t secondsSinceEpoch) { return Timestamp{seconds{secondsSinceEpoch}}; }

constexpr std::int64_t k20240102T030405 = 1704164645;

// The text is a std::string and not a C string because one row carries a NUL inside its length. An
// empty seconds value means that parseTimestamp must return nothing.
struct ReadCase {
  const char* name;
  std::string text;
  std::optional<std::int64_t> seconds;
};

class ParseTimestampTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ParseTimestampTest, ReadsOnlyTheStoredForm) {
  const ReadCase& c = GetParam();
  auto parsed = parseTimestamp(c.text);
  if (c.seconds) {
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(*parsed, at(*c.seconds)) << c.text;
  } else {
    // The streamed message is evaluated only when the expectation fails, which is when parsed
    // holds a value, so dereferencing it here is valid.
    EXPECT_FALSE(parsed.has_value()) << c.text << " read as " << lsIso(*parsed);
  }
}

// Offsets are subtracted to reach UTC: 11:04:05+08:00 and 22:04:05-05:00 of the day before both
// give 03:04:05Z. TrailingNul passes length 21, the 20 visible characters plus the NUL, since a
// plain literal would stop before it and repeat StoredForm. 2000 is a leap year and 1900 is not,
// so the two century rows pin the 400-year rule.
const ReadCase kReadCases[] = {
    {"StoredForm", "2024-01-02T03:04:05Z", k20240102T030405},
    {"Epoch", "1970-01-01T00:00:00Z", 0},
    {"BeforeEpoch", "1969-12-31T23:59:59Z", -1},
    {"LeapDay", "2024-02-29T12:00:00Z", 1709208000},
    {"LeapDayOfCentury", "2000-02-29T00:00:00Z", 951782400},
    {"EndOfYear", "2024-12-31T23:59:59Z", 1735689599},
    {"PositiveOffset", "2024-01-02T11:04:05+08:00", k20240102T030405},
    {"NegativeOffset", "2024-01-01T22:04:05-05:00", k20240102T030405},
    {"ZeroOffset", "2024-01-02T03:04:05+00:00", k20240102T030405},
    {"EarliestHeldYear", "1700-01-01T00:00:00Z", -8520336000},
    {"LatestHeldYear", "2262-01-01T00:00:00Z", 9214646400},

    {"Empty", "", std::nullopt},
    {"FractionalSeconds", "2024-01-02T03:04:05.123Z", std::nullopt},
    {"MissingZone", "2024-01-02T03:04:05", std::nullopt},
    {"SpaceForT", "2024-01-02 03:04:05", std::nullopt},
    {"SpaceForTWithZone", "2024-01-02 03:04:05Z", std::nullopt},
    {"LowerCaseT", "2024-01-02t03:04:05Z", std::nullopt},
    {"LowerCaseZ", "2024-01-02T03:04:05z", std::nullopt},
    {"DateOnly", "2024-01-02", std::nullopt},
    {"NoSeconds", "2024-01-02T03:04Z", std::nullopt},
    {"BasicFormat", "20240102T030405Z", std::nullopt},
    {"OneDigitMonth", "2024-1-02T03:04:05Z", std::nullopt},
    {"February30", "2024-02-30T00:00:00Z", std::nullopt},
    {"February29InCommonYear", "2023-02-29T00:00:00Z", std::nullopt},
    {"February29In1900", "1900-02-29T00:00:00Z", std::nullopt},
    {"April31", "2024-04-31T00:00:00Z", std::nullopt},
    {"Month0", "2024-00-10T00:00:00Z", std::nullopt},
    {"Month13", "2024-13-01T00:00:00Z", std::nullopt},
    {"Day0", "2024-01-00T00:00:00Z", std::nullopt},
    {"Hour24", "2024-01-02T24:00:00Z", std::nullopt},
    {"Minute60", "2024-01-02T23:60:00Z", std::nullopt},
    {"LeapSecond", "2024-06-30T23:59:60Z", std::nullopt},
    {"TrailingGarbage", "2024-01-02T03:04:05Zjunk", std::nullopt},
    {"TrailingBlank", "2024-01-02T03:04:05Z ", std::nullopt},
    {"LeadingBlank", " 2024-01-02T03:04:05Z", std::nullopt},
    {"TrailingNul", std::string("2024-01-02T03:04:05Z\0", 21), std::nullopt},
    {"SignedYear", "+024-01-02T03:04:05Z", std::nullopt},
    {"OffsetWithoutColon", "2024-01-02T03:04:05+0800", std::nullopt},
    {"OffsetHour24", "2024-01-02T03:04:05+24:00", std::nullopt},
    {"OffsetMinute60", "2024-01-02T03:04:05+01:60", std::nullopt},
    {"ZoneName", "2024-01-02T03:04:05UTC", std::nullopt},
    {"YearBeyondRange", "9999-12-31T23:59:59Z", std::nullopt},
    {"YearBeforeRange", "0001-01-01T00:00:00Z", std::nullopt},
    {"NotADate", "not a timestamp at all", std::nullopt},
};

// The row name becomes part of the test name, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Table, ParseTimestampTest, testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The fraction is floored, not cut towards zero: one nanosecond before the epoch is written as
// 23:59:59 of the day before, not as 00:00:00. Timestamp::min() follows the same rule at the far
// end of the range.
TEST(LsIsoTest, WritesWholeSecondsInUtc) {
  struct Case {
    Timestamp time;
    const char* text;
  } cases[] = {
      {at(k20240102T030405) + milliseconds{900}, "2024-01-02T03:04:05Z"},
      {at(0), "1970-01-01T00:00:00Z"},
      {at(0) - milliseconds{500}, "1969-12-31T23:59:59Z"},
      {at(0) - nanoseconds{1}, "1969-12-31T23:59:59Z"},
      {at(-1) + milliseconds{999}, "1969-12-31T23:59:59Z"},
      {at(951782400), "2000-02-29T00:00:00Z"},
      {Timestamp::max(), "2262-04-11T23:47:16Z"},
      {Timestamp::min(), "1677-09-21T00:12:43Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(lsIso(c.time), c.text);
  }
}

// The 123 ms must vanish in the text, so the value read back equals at(s), also for negative s.
// Each step is 34,304,407 seconds, which gives 511 rounds between the two limits. The text must
// stay 20 characters long in all of them.
TEST(LsIsoTest, RoundTripsAcrossTheRange) {
  // A step that is no whole number of days visits every time of day over the years.
  for (std::int64_t s = -8'500'000'000; s < 9'000'000'000; s += 86'400 * 397 + 3'607) {
    Timestamp time = at(s) + milliseconds{123};
    std::string text = lsIso(time);
    ASSERT_EQ(text.size(), 20u) << text;
    auto back = parseTimestamp(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(*back, at(s)) << text;
  }
}

// NaN becomes the epoch, while huge and infinite values end up beyond 9,000,000,000 seconds on
// their own side instead of overflowing. The bounds are loose, so the exact clamped value is not
// fixed here.
TEST(SecondsSince1970Test, ConvertsAndClamps) {
  EXPECT_DOUBLE_EQ(secondsSince1970(at(k20240102T030405) + milliseconds{500}), 1704164645.5);
  EXPECT_DOUBLE_EQ(secondsSince1970(at(-2)), -2.0);
  EXPECT_EQ(timestampFromSeconds(1704164645.5), at(k20240102T030405) + milliseconds{500});
  EXPECT_EQ(timestampFromSeconds(-0.25), at(0) - milliseconds{250});
  EXPECT_EQ(timestampFromSeconds(std::nan("")), Timestamp{});
  EXPECT_GT(timestampFromSeconds(1e300), at(9'000'000'000));
  EXPECT_LT(timestampFromSeconds(-std::numeric_limits<double>::infinity()), at(-9'000'000'000));
}

}  // namespace
}  // namespace ls
