#pragma once

// Local-calendar helpers for day and week boundaries (ICU's Gregorian calendar in a given or the
// process's default time zone). Thread-safe. A zone id ICU does not know behaves as UTC. A day
// whose midnight a clock change skips starts at the first moment that exists; a day across a
// clock change is 23 or 25 hours long.

#include <string>
#include <string_view>

#include "core/time/timestamp.h"

namespace ls::calendar {

struct LocalDate {
  int year = 1970;
  int month = 1;  // 1...12
  int day = 1;    // 1...31
  bool operator==(const LocalDate&) const = default;
  auto operator<=>(const LocalDate&) const = default;
};

// An empty zone id means the process's default time zone.
Timestamp startOfDay(Timestamp time, std::string_view zoneId = {});
Timestamp startOfNextDay(Timestamp time, std::string_view zoneId = {});
// firstWeekday: 1 = Sunday ... 7 = Saturday, as calendars number weekdays.
Timestamp startOfWeek(Timestamp time, int firstWeekday, std::string_view zoneId = {});
LocalDate localDate(Timestamp time, std::string_view zoneId = {});
// Weekday of the local date, 1 = Sunday ... 7 = Saturday.
int weekday(Timestamp time, std::string_view zoneId = {});
int hourOfDay(Timestamp time, std::string_view zoneId = {});
// Whole local days from a's day to b's day (negative when b is earlier).
int daysBetween(Timestamp a, Timestamp b, std::string_view zoneId = {});
Timestamp addDays(Timestamp time, int days, std::string_view zoneId = {});
// "yyyy-MM-dd" and "yyyy-MM" of the local date.
std::string dayKey(Timestamp time, std::string_view zoneId = {});
std::string monthKey(Timestamp time, std::string_view zoneId = {});

}  // namespace ls::calendar
