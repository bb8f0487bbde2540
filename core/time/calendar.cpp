/*
 * Answers local-date questions about a moment in a given time zone: where its day or week starts,
 * its weekday and hour, and its date as a text key. ICU converts between moments and local fields,
 * while day arithmetic runs on chrono day numbers. calendarFor hands out a cached calendar that
 * later calls on the same thread change, so each function loads its own time or date before
 * reading a result. ICU failures surface as std::runtime_error.
 */
#include "core/time/calendar.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <unordered_map>

namespace ls::calendar {
namespace {

using namespace std::chrono;

void check(UErrorCode status, const char* what) {
  if (U_FAILURE(status)) throw std::runtime_error(std::string("calendar: ") + what + ": " + u_errorName(status));
}

std::unique_ptr<icu::TimeZone> makeZone(std::string_view zoneId) {
  // An id ICU does not know gives its "Etc/Unknown" zone, which behaves as UTC.
  icu::TimeZone* zone =
      zoneId.empty() ? icu::TimeZone::createDefault()
                     : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
                           icu::StringPiece(zoneId.data(), static_cast<int32_t>(zoneId.size()))));
  if (!zone) throw std::runtime_error("calendar: cannot create time zone");
  return std::unique_ptr<icu::TimeZone>(zone);
}

// Building an ICU calendar loads zone data, so each thread keeps one calendar per zone id.
// The default zone is looked up on every call (by its id) so that a change of it is seen.
icu::Calendar& calendarFor(std::string_view zoneId) {
  // An ICU calendar changes as it is used, so threads must not share one; the returned reference
  // is for the calling thread only.
  thread_local std::unordered_map<std::string, std::unique_ptr<icu::Calendar>> cache;
  std::unique_ptr<icu::TimeZone> zone;
  std::string key(zoneId);
  if (zoneId.empty()) {
    zone = makeZone({});
    icu::UnicodeString id;
    zone->getID(id);
    key.clear();
    id.toUTF8String(key);
  }
  if (auto it = cache.find(key); it != cache.end()) return *it->second;

  if (!zone) zone = makeZone(zoneId);
  UErrorCode status = U_ZERO_ERROR;
  // The calendar takes ownership of the zone, hence release(). The status is checked before the
  // calendar enters the cache, so a failed one is not kept.
  auto calendar = std::make_unique<icu::GregorianCalendar>(zone.release(), status);
  check(status, "cannot create calendar");
  // A local midnight that a clock change skips starts the day at the first valid moment after
  // it; a repeated hour reads as its first occurrence.
  calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
  calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  // Clearing destroys the calendars handed out earlier on this thread, so a reference must not be
  // held across another calendarFor call.
  if (cache.size() >= 32) cache.clear();
  return *cache.emplace(std::move(key), std::move(calendar)).first->second;
}

UDate toUDate(Timestamp time) {
  // Rounds down, also before 1970: half a millisecond before the epoch becomes -1, not 0, so a
  // time just before midnight stays in its own day.
  return static_cast<UDate>(floor<milliseconds>(time).time_since_epoch().count());
}

Timestamp fromUDate(UDate date) {
  return Timestamp{milliseconds{static_cast<std::int64_t>(date)}};
}

void setTime(icu::Calendar& calendar, Timestamp time) {
  UErrorCode status = U_ZERO_ERROR;
  calendar.setTime(toUDate(time), status);
  check(status, "cannot set time");
}

int field(icu::Calendar& calendar, UCalendarDateFields name) {
  UErrorCode status = U_ZERO_ERROR;
  int value = calendar.get(name, status);
  check(status, "cannot read field");
  return value;
}

LocalDate localDateOf(icu::Calendar& calendar, Timestamp time) {
  setTime(calendar, time);
  // The extended year needs no era (1 BC is year 0), and ICU months start at 0, hence the + 1.
  return {field(calendar, UCAL_EXTENDED_YEAR), field(calendar, UCAL_MONTH) + 1, field(calendar, UCAL_DATE)};
}

sys_days toDays(const LocalDate& date) {
  return sys_days{year{date.year} / month{static_cast<unsigned>(date.month)} /
                  day{static_cast<unsigned>(date.day)}};
}

LocalDate fromDays(sys_days days) {
  year_month_day ymd{days};
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

Timestamp startOf(icu::Calendar& calendar, const LocalDate& date) {
  // Drops the hour, minute and smaller fields left by an earlier setTime; unset fields then read
  // as midnight. Zone and wall-time options stay.
  calendar.clear();
  calendar.set(UCAL_EXTENDED_YEAR, date.year);
  calendar.set(UCAL_MONTH, date.month - 1);
  calendar.set(UCAL_DATE, date.day);
  UErrorCode status = U_ZERO_ERROR;
  UDate result = calendar.getTime(status);
  check(status, "cannot compute start of day");
  return fromUDate(result);
}

}  // namespace

Timestamp startOfDay(Timestamp time, std::string_view zoneId) {
  auto& calendar = calendarFor(zoneId);
  return startOf(calendar, localDateOf(calendar, time));
}

Timestamp startOfNextDay(Timestamp time, std::string_view zoneId) {
  auto& calendar = calendarFor(zoneId);
  // Steps the date, not 24 hours, so days of 23 or 25 hours come out right and 31 January leads to
  // 1 February.
  return startOf(calendar, fromDays(toDays(localDateOf(calendar, time)) + days{1}));
}

Timestamp startOfWeek(Timestamp time, int firstWeekday, std::string_view zoneId) {
  auto& calendar = calendarFor(zoneId);
  sys_days today = toDays(localDateOf(calendar, time));
  int todayWeekday = static_cast<int>(std::chrono::weekday{today}.c_encoding()) + 1;  // 1 = Sunday
  // Wraps into 1 to 7: 0 gives 7 (Saturday) and 8 gives 1 (Sunday).
  int first = ((firstWeekday - 1) % 7 + 7) % 7 + 1;  // any integer names a weekday
  // Gives 0 to 6 days back. With Monday (2) as first day, a Sunday (1) goes back (1 - 2 + 7) % 7 =
  // 6 days.
  int back = (todayWeekday - first + 7) % 7;
  return startOf(calendar, fromDays(today - days{back}));
}

LocalDate localDate(Timestamp time, std::string_view zoneId) {
  return localDateOf(calendarFor(zoneId), time);
}

int weekday(Timestamp time, std::string_view zoneId) {
  auto& calendar = calendarFor(zoneId);
  setTime(calendar, time);
  return field(calendar, UCAL_DAY_OF_WEEK);
}

int hourOfDay(Timestamp time, std::string_view zoneId) {
  auto& calendar = calendarFor(zoneId);
  setTime(calendar, time);
  return field(calendar, UCAL_HOUR_OF_DAY);
}

int daysBetween(Timestamp a, Timestamp b, std::string_view zoneId) {
  auto& calendar = calendarFor(zoneId);
  sys_days from = toDays(localDateOf(calendar, a));
  sys_days to = toDays(localDateOf(calendar, b));
  // Counts date changes, not 24-hour spans: 23:59 to 00:01 the next day is 1. The result is
  // negative when `b` falls on an earlier date.
  return static_cast<int>((to - from).count());
}

Timestamp addDays(Timestamp time, int count, std::string_view zoneId) {
  // Same local wall time on the other day, so a day across a clock change is 23 or 25 hours.
  auto& calendar = calendarFor(zoneId);
  setTime(calendar, time);
  UErrorCode status = U_ZERO_ERROR;
  calendar.add(UCAL_DATE, count, status);
  check(status, "cannot add days");
  UDate result = calendar.getTime(status);
  check(status, "cannot add days");
  // ICU saw whole milliseconds only, so the finer part that toUDate cut off is added back.
  return fromUDate(result) + (time - floor<milliseconds>(time));
}

std::string dayKey(Timestamp time, std::string_view zoneId) {
  LocalDate date = localDate(time, zoneId);
  char buffer[32];
  // Zero padding makes keys of four-digit years sort as text in date order.
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.year, date.month, date.day);
  return buffer;
}

std::string monthKey(Timestamp time, std::string_view zoneId) {
  LocalDate date = localDate(time, zoneId);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d", date.year, date.month);
  return buffer;
}

}  // namespace ls::calendar
