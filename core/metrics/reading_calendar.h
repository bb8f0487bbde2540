#pragma once

// The calendar the reading rules count days and weeks in: a time zone and the weekday that
// starts a week. current() is the user's: the process's time zone and the default locale's
// first weekday, resolved once per call so that the rules need not look them up per session.

#include <string>

#include "core/time/timestamp.h"

namespace ls {

struct ReadingCalendar {
  std::string zoneId = "UTC";  // an id ICU does not know behaves as UTC
  int firstWeekday = 1;        // 1 = Sunday ... 7 = Saturday

  static ReadingCalendar current();

  Timestamp startOfDay(Timestamp time) const;
  Timestamp startOfWeek(Timestamp time) const;
  // Calendar arithmetic: the same local wall time that many days away.
  Timestamp addDays(Timestamp time, int days) const;
  // Whole local days from a's day to b's day.
  int daysBetween(Timestamp a, Timestamp b) const;
  // "%04d-%02d-%02d" of the local date.
  std::string dayKey(Timestamp time) const;

  friend bool operator==(const ReadingCalendar&, const ReadingCalendar&) = default;
};

}  // namespace ls
