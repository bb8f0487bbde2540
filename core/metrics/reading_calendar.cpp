/*
 * Reads the default time zone and first weekday from ICU, then passes them on to the calendar
 * functions; the week start alone depends on firstWeekday as well as on zoneId.
 */
#include "core/metrics/reading_calendar.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

#include "core/time/calendar.h"

namespace ls {

// Whatever ICU cannot supply keeps the struct's default, UTC or Sunday.
ReadingCalendar ReadingCalendar::current() {
  ReadingCalendar calendar;
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
  if (zone) {
    icu::UnicodeString id;
    zone->getID(id);
    // toUTF8String appends, so without the clear the id would read "UTCAsia/Tokyo", for example.
    calendar.zoneId.clear();
    id.toUTF8String(calendar.zoneId);
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> icuCalendar(icu::Calendar::createInstance(icu::Locale::getDefault(), status));
  if (U_SUCCESS(status) && icuCalendar) {
    const UCalendarDaysOfWeek first = icuCalendar->getFirstDayOfWeek(status);
    // ICU numbers Sunday 1 to Saturday 7, as firstWeekday does, so the cast is enough.
    if (U_SUCCESS(status)) calendar.firstWeekday = static_cast<int>(first);
  }
  return calendar;
}

Timestamp ReadingCalendar::startOfDay(Timestamp time) const { return calendar::startOfDay(time, zoneId); }

Timestamp ReadingCalendar::startOfWeek(Timestamp time) const {
  return calendar::startOfWeek(time, firstWeekday, zoneId);
}

Timestamp ReadingCalendar::addDays(Timestamp time, int days) const { return calendar::addDays(time, days, zoneId); }

int ReadingCalendar::daysBetween(Timestamp a, Timestamp b) const { return calendar::daysBetween(a, b, zoneId); }

std::string ReadingCalendar::dayKey(Timestamp time) const { return calendar::dayKey(time, zoneId); }

}  // namespace ls
