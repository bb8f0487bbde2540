/*
 * Checks the calendar functions, which turn a point in time and a zone name into local days,
 * weeks, fields and keys. Inputs and expected results are mostly UTC texts: utc() parses the
 * input, the function under test works in the zone, and lsIso writes its result for comparison.
 * New York supplies days of 23 and 25 hours, Shanghai a fixed offset of eight hours that moves the
 * date line away from UTC midnight, and São Paulo a midnight that doesn't exist.
 */
#include "core/time/calendar.h"

#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <memory>

namespace ls::calendar {
namespace {

using namespace std::chrono;

Timestamp utc(const char* text) {
  auto parsed = parseTimestamp(text);
  // ASSERT_TRUE can't be used in a function that returns a value, so a bad text is reported here
  // and the test goes on with the epoch.
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(Timestamp{});
}

constexpr const char* kNewYork = "America/New_York";
constexpr const char* kShanghai = "Asia/Shanghai";

struct DayCase {
  const char* name;
  const char* zone;
  const char* time;
  const char* startOfDay;
  const char* startOfNextDay;
  // The real length of the day, 23 or 25 hours where the clocks change: the New York day of
  // 2024-03-10 runs from 05:00Z to 04:00Z on the next date.
  hours dayLength;
};

class DayBoundaryTest : public testing::TestWithParam<DayCase> {};

TEST_P(DayBoundaryTest, FindsLocalMidnights) {
  const DayCase& c = GetParam();
  Timestamp start = startOfDay(utc(c.time), c.zone);
  Timestamp next = startOfNextDay(utc(c.time), c.zone);
  EXPECT_EQ(lsIso(start), c.startOfDay);
  EXPECT_EQ(lsIso(next), c.startOfNextDay);
  EXPECT_EQ(next - start, c.dayLength);
  // The boundaries are fixed points and belong to their own day.
  EXPECT_EQ(startOfDay(start, c.zone), start);
  // The last millisecond before the next midnight still belongs to this day, so the next day
  // begins neither early nor late.
  EXPECT_EQ(startOfDay(next - milliseconds{1}, c.zone), start);
}

const DayCase kDayCases[] = {
    {"NewYorkWinter", kNewYork, "2024-01-15T12:00:00Z", "2024-01-15T05:00:00Z", "2024-01-16T05:00:00Z", hours{24}},
    {"NewYorkSpringForward", kNewYork, "2024-03-10T12:00:00Z", "2024-03-10T05:00:00Z", "2024-03-11T04:00:00Z", hours{23}},
    {"NewYorkFallBack", kNewYork, "2024-11-03T12:00:00Z", "2024-11-03T04:00:00Z", "2024-11-04T05:00:00Z", hours{25}},
    {"NewYorkLateEveningIsStillThatDay", kNewYork, "2024-03-11T03:30:00Z", "2024-03-10T05:00:00Z", "2024-03-11T04:00:00Z", hours{23}},
    {"ShanghaiAfterUtcMidnight", kShanghai, "2024-01-01T16:00:00Z", "2024-01-01T16:00:00Z", "2024-01-02T16:00:00Z", hours{24}},
    {"ShanghaiBeforeLocalMidnight", kShanghai, "2024-01-01T15:59:59Z", "2023-12-31T16:00:00Z", "2024-01-01T16:00:00Z", hours{24}},
    // Clocks jumped from 00:00 to 01:00: the day starts at the first moment that exists.
    {"SaoPauloSkippedMidnight", "America/Sao_Paulo", "2018-11-04T12:00:00Z", "2018-11-04T03:00:00Z", "2018-11-05T02:00:00Z", hours{23}},
    {"UtcBeforeEpoch", "UTC", "1969-12-31T23:59:59Z", "1969-12-31T00:00:00Z", "1970-01-01T00:00:00Z", hours{24}},
};

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, DayBoundaryTest, testing::ValuesIn(kDayCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CalendarTest, StartOfWeekHonoursTheFirstWeekday) {
  struct Case {
    const char* zone;
    const char* time;
    // Counts from 1 for Sunday to 7 for Saturday. From Wednesday, 4 gives the same day, while 5
    // goes back six days to the Thursday before; 9 acts as 2, Monday.
    int firstWeekday;
    const char* expected;
  } cases[] = {
      // 2024-01-03 is a Wednesday in Shanghai.
      {kShanghai, "2024-01-03T04:00:00Z", 1, "2023-12-30T16:00:00Z"},
      {kShanghai, "2024-01-03T04:00:00Z", 2, "2023-12-31T16:00:00Z"},
      {kShanghai, "2024-01-03T04:00:00Z", 4, "2024-01-02T16:00:00Z"},
      {kShanghai, "2024-01-03T04:00:00Z", 5, "2023-12-27T16:00:00Z"},
      {kShanghai, "2024-01-03T04:00:00Z", 7, "2023-12-29T16:00:00Z"},
      {kShanghai, "2024-01-03T04:00:00Z", 9, "2023-12-31T16:00:00Z"},  // out of range: taken modulo 7
      // The week of the spring change starts on the Sunday before it, still in standard time.
      {kNewYork, "2024-03-13T16:00:00Z", 1, "2024-03-10T05:00:00Z"},
      {kNewYork, "2024-03-13T16:00:00Z", 2, "2024-03-11T04:00:00Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.time + " first " + std::to_string(c.firstWeekday));
    EXPECT_EQ(lsIso(startOfWeek(utc(c.time), c.firstWeekday, c.zone)), c.expected);
  }
}

TEST(CalendarTest, ReadsLocalFields) {
  struct Case {
    const char* zone;
    const char* time;
    LocalDate date;
    // Uses the same numbering as firstWeekday, so Monday 2024-01-01 is 2.
    int weekday;
    int hour;
    // The keys follow the local date: 16:30Z on 31 December is 00:30 on 1 January in Shanghai,
    // which changes the day, the month and the year.
    const char* dayKey;
    const char* monthKey;
  } cases[] = {
      {kShanghai, "2023-12-31T16:30:00Z", {2024, 1, 1}, 2, 0, "2024-01-01", "2024-01"},
      {kNewYork, "2023-12-31T16:30:00Z", {2023, 12, 31}, 1, 11, "2023-12-31", "2023-12"},
      {kShanghai, "2024-01-31T16:00:00Z", {2024, 2, 1}, 5, 0, "2024-02-01", "2024-02"},
      // The repeated hour of the autumn change: both 01:30s are hour 1.
      {kNewYork, "2024-11-03T05:30:00Z", {2024, 11, 3}, 1, 1, "2024-11-03", "2024-11"},
      {kNewYork, "2024-11-03T06:30:00Z", {2024, 11, 3}, 1, 1, "2024-11-03", "2024-11"},
      {"UTC", "1969-12-31T23:59:59Z", {1969, 12, 31}, 4, 23, "1969-12-31", "1969-12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.time);
    Timestamp t = utc(c.time);
    EXPECT_EQ(localDate(t, c.zone), c.date);
    EXPECT_EQ(weekday(t, c.zone), c.weekday);
    EXPECT_EQ(hourOfDay(t, c.zone), c.hour);
    EXPECT_EQ(dayKey(t, c.zone), c.dayKey);
    EXPECT_EQ(monthKey(t, c.zone), c.monthKey);
  }
}

TEST(CalendarTest, CountsLocalDaysNotSpansOf24Hours) {
  struct Case {
    const char* zone;
    const char* a;
    const char* b;
    // Counted from a to b, so it is negative when b is earlier. Only the local dates matter: two
    // hours across midnight count as 1, and the 59.5 hours from 9 to 12 March in New York as 3,
    // where dividing by 24 would give 2.
    int days;
  } cases[] = {
      {kNewYork, "2024-03-10T04:00:00Z", "2024-03-10T06:00:00Z", 1},  // 23:00 and 01:00 local
      {kNewYork, "2024-03-10T06:00:00Z", "2024-03-10T04:00:00Z", -1},
      {kNewYork, "2024-03-10T05:00:00Z", "2024-03-11T03:59:59Z", 0},  // the 23-hour day
      {kNewYork, "2024-03-09T17:00:00Z", "2024-03-12T04:30:00Z", 3},
      {kShanghai, "2024-01-01T15:59:59Z", "2024-01-01T16:00:00Z", 1},
      {kShanghai, "2023-12-01T00:00:00Z", "2024-03-01T00:00:00Z", 91},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.a + " .. " + c.b);
    EXPECT_EQ(daysBetween(utc(c.a), utc(c.b), c.zone), c.days);
  }
}

// Adding a day isn't adding 24 hours: from noon on 9 March to noon on 10 March in New York only 23
// hours pass, so the UTC hour moves from 17 to 16.
TEST(CalendarTest, AddDaysKeepsTheLocalWallTime) {
  struct Case {
    const char* zone;
    const char* time;
    int days;
    const char* expected;
  } cases[] = {
      {kNewYork, "2024-03-09T17:00:00Z", 1, "2024-03-10T16:00:00Z"},   // noon EST to noon EDT
      {kNewYork, "2024-11-03T17:00:00Z", -1, "2024-11-02T16:00:00Z"},  // noon EST back to noon EDT
      {kNewYork, "2024-11-02T16:00:00Z", 2, "2024-11-04T17:00:00Z"},
      {kShanghai, "2024-02-28T04:00:00Z", 2, "2024-03-01T04:00:00Z"},
      {kShanghai, "2024-01-01T04:00:00Z", 0, "2024-01-01T04:00:00Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.time + " + " + std::to_string(c.days));
    EXPECT_EQ(lsIso(addDays(utc(c.time), c.days, c.zone)), c.expected);
  }
  // Adds 1.234567 seconds, which has a part finer than a millisecond. The exact difference of 24
  // hours shows that addDays loses none of it.
  Timestamp precise = utc("2024-01-01T04:00:00Z") + microseconds{1234567};
  EXPECT_EQ(addDays(precise, 1, kShanghai) - precise, hours{24});
}

TEST(CalendarTest, EmptyZoneMeansTheProcessDefault) {
  // The default zone is shared by the whole process, so it is saved here and put back at the end,
  // or later tests would run in New York time. Keep the checks between as EXPECT, since a failing
  // ASSERT would return before the restore.
  std::unique_ptr<icu::TimeZone> saved(icu::TimeZone::createDefault());
  icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Asia/Shanghai"));
  // 16:30Z is 00:30 on 2 January in Shanghai but 11:30 on 1 January in New York, so dayKey reveals
  // which default was used.
  Timestamp t = utc("2024-01-01T16:30:00Z");
  EXPECT_EQ(startOfDay(t), startOfDay(t, kShanghai));
  EXPECT_EQ(dayKey(t), "2024-01-02");

  // Changing the default a second time shows that it isn't remembered from the first call.
  icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("America/New_York"));
  EXPECT_EQ(dayKey(t), "2024-01-01");
  EXPECT_EQ(startOfDay(t), startOfDay(t, kNewYork));
  // adoptDefault takes ownership, so the pointer must be released, or the zone would be deleted
  // twice.
  icu::TimeZone::adoptDefault(saved.release());
}

}  // namespace
}  // namespace ls::calendar
