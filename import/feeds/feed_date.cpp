#include "import/feeds/feed_date.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "core/text/text.h"

namespace ls {

namespace {

using std::chrono::days;
using std::chrono::nanoseconds;
using std::chrono::seconds;

struct Fields {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::int64_t nanos = 0;
};

// A cursor over ASCII text; every read either advances past what it took or fails.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool atEnd() const { return at_ == text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[at_]; }

  bool take(char c) {
    if (peek() != c) return false;
    ++at_;
    return true;
  }
  bool takeEither(char a, char b) { return take(a) || take(b); }

  // Exactly `count` digits.
  bool digits(int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
      if (!isDigit(peek())) return false;
      value = value * 10 + (text_[at_++] - '0');
    }
    return true;
  }
  // One to `most` digits.
  bool digitsUpTo(int most, int& value) {
    value = 0;
    int count = 0;
    while (count < most && isDigit(peek())) {
      value = value * 10 + (text_[at_++] - '0');
      ++count;
    }
    return count > 0 && !isDigit(peek());
  }
  // One or more digits read as a fraction of a second; digits past nanoseconds are dropped.
  bool fraction(std::int64_t& nanos) {
    nanos = 0;
    int count = 0;
    while (isDigit(peek())) {
      if (count < 9) nanos = nanos * 10 + (text_[at_] - '0');
      ++at_;
      ++count;
    }
    for (int i = count; i < 9; ++i) nanos *= 10;
    return count > 0;
  }
  std::size_t spaces() {
    std::size_t count = 0;
    while (peek() == ' ' || peek() == '\t') {
      ++at_;
      ++count;
    }
    return count;
  }
  // The run of ASCII letters at the cursor.
  std::string_view letters() {
    const std::size_t start = at_;
    while (isLetter(peek())) ++at_;
    return text_.substr(start, at_ - start);
  }
  std::size_t position() const { return at_; }
  void reset(std::size_t position) { at_ = position; }

 private:
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }
  static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

  std::string_view text_;
  std::size_t at_ = 0;
};

bool fieldsAreValid(const Fields& f) {
  const std::chrono::year_month_day date{std::chrono::year{f.year}, std::chrono::month{static_cast<unsigned>(f.month)},
                                         std::chrono::day{static_cast<unsigned>(f.day)}};
  return date.ok() && f.hour >= 0 && f.hour <= 23 && f.minute >= 0 && f.minute <= 59 && f.second >= 0 &&
         f.second <= 59;
}

// Whole seconds since 1970 of the fields read as UTC.
std::int64_t utcSeconds(const Fields& f) {
  const std::chrono::year_month_day date{std::chrono::year{f.year}, std::chrono::month{static_cast<unsigned>(f.month)},
                                         std::chrono::day{static_cast<unsigned>(f.day)}};
  const std::int64_t dayCount = std::chrono::sys_days{date}.time_since_epoch().count();
  return dayCount * 86400 + f.hour * 3600 + f.minute * 60 + f.second;
}

// The instant, when a Timestamp (nanoseconds in 64 bits, about 1678 to 2262) holds it.
std::optional<Timestamp> instant(std::int64_t secondsSince1970, std::int64_t nanos) {
  constexpr std::int64_t limit = 9'200'000'000;  // a little inside INT64_MAX nanoseconds
  if (secondsSince1970 <= -limit || secondsSince1970 >= limit) return std::nullopt;
  const auto sinceEpoch = std::chrono::duration_cast<Timestamp::duration>(seconds(secondsSince1970) + nanoseconds(nanos));
  return Timestamp(sinceEpoch);
}

// "+hh:mm" or "-hh:mm", in seconds east of UTC.
bool rfc3339Offset(Scanner& s, int& offset) {
  if (s.takeEither('Z', 'z')) {
    offset = 0;
    return true;
  }
  const char sign = s.peek();
  if (!s.takeEither('+', '-')) return false;
  int hours = 0;
  int minutes = 0;
  if (!s.digits(2, hours) || !s.take(':') || !s.digits(2, minutes)) return false;
  if (hours > 23 || minutes > 59) return false;
  offset = (sign == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
  return true;
}

std::optional<Timestamp> parseRfc3339(std::string_view text) {
  Scanner s(text);
  Fields f;
  if (!s.digits(4, f.year) || !s.take('-') || !s.digits(2, f.month) || !s.take('-') || !s.digits(2, f.day)) {
    return std::nullopt;
  }
  if (!s.takeEither('T', 't')) return std::nullopt;
  if (!s.digits(2, f.hour) || !s.take(':') || !s.digits(2, f.minute) || !s.take(':') || !s.digits(2, f.second)) {
    return std::nullopt;
  }
  if (s.take('.') && !s.fraction(f.nanos)) return std::nullopt;
  int offset = 0;
  if (!rfc3339Offset(s, offset) || !s.atEnd() || !fieldsAreValid(f)) return std::nullopt;
  return instant(utcSeconds(f) - offset, f.nanos);
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                      "July",    "August",   "September", "October", "November", "December"};

// Index of the name whose full form or three-letter abbreviation the word is; -1 when none.
template <std::size_t N>
int nameIndex(std::string_view word, const std::array<std::string_view, N>& names) {
  for (std::size_t i = 0; i < N; ++i) {
    if (equalsIgnoringAsciiCase(word, names[i]) || equalsIgnoringAsciiCase(word, names[i].substr(0, 3))) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// "+0800", "+08:00", "+08" or "+8", in seconds east of UTC.
bool numericOffset(Scanner& s, int& offset) {
  const char sign = s.peek();
  if (!s.takeEither('+', '-')) return false;
  const std::size_t start = s.position();
  int hours = 0;
  int minutes = 0;
  int value = 0;
  if (!s.digitsUpTo(4, value)) return false;
  const std::size_t count = s.position() - start;
  if (count <= 2) {
    hours = value;
    if (s.take(':') && !s.digits(2, minutes)) return false;
  } else if (count == 4) {
    hours = value / 100;
    minutes = value % 100;
  } else {
    return false;
  }
  if (hours > 23 || minutes > 59) return false;
  offset = (sign == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
  return true;
}

bool zoneOffset(Scanner& s, int& offset) {
  if (s.peek() == '+' || s.peek() == '-') return numericOffset(s, offset);
  const std::string_view word = s.letters();
  struct Named {
    std::string_view name;
    int hours;
  };
  static constexpr std::array<Named, 8> kAmerican = {{{"EST", -5},
                                                      {"EDT", -4},
                                                      {"CST", -6},
                                                      {"CDT", -5},
                                                      {"MST", -7},
                                                      {"MDT", -6},
                                                      {"PST", -8},
                                                      {"PDT", -7}}};
  for (const Named& zone : kAmerican) {
    if (equalsIgnoringAsciiCase(word, zone.name)) {
      offset = zone.hours * 3600;
      return true;
    }
  }
  if (equalsIgnoringAsciiCase(word, "Z")) {
    offset = 0;
    return true;
  }
  if (equalsIgnoringAsciiCase(word, "GMT") || equalsIgnoringAsciiCase(word, "UT") ||
      equalsIgnoringAsciiCase(word, "UTC")) {
    offset = 0;
    if (s.peek() == '+' || s.peek() == '-') return numericOffset(s, offset);
    return true;
  }
  return false;
}

// Seconds since 1970 of local fields in a zone; a time skipped by a clock change moves forward.
std::optional<std::int64_t> localSeconds(const Fields& f, std::string_view zoneId) {
  std::unique_ptr<icu::TimeZone> zone(
      zoneId.empty() ? icu::TimeZone::createDefault()
                     : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
                           icu::StringPiece(zoneId.data(), static_cast<std::int32_t>(zoneId.size())))));
  if (!zone) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  icu::GregorianCalendar calendar(zone.release(), status);
  if (U_FAILURE(status)) return std::nullopt;
  calendar.clear();
  calendar.set(f.year, f.month - 1, f.day, f.hour, f.minute, f.second);
  const UDate millis = calendar.getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return static_cast<std::int64_t>(millis / 1000);
}

std::optional<Timestamp> parseRfc822(std::string_view text, std::string_view zoneId) {
  Scanner s(text);
  Fields f;
  if (nameIndex(s.letters(), kWeekdays) < 0 || !s.take(',')) return std::nullopt;
  s.spaces();
  if (!s.digitsUpTo(2, f.day) || s.spaces() == 0) return std::nullopt;
  f.month = nameIndex(s.letters(), kMonths) + 1;
  if (f.month == 0 || s.spaces() == 0) return std::nullopt;
  if (!s.digits(4, f.year) || s.spaces() == 0) return std::nullopt;
  if (!s.digitsUpTo(2, f.hour) || !s.take(':') || !s.digitsUpTo(2, f.minute) || !s.take(':') ||
      !s.digitsUpTo(2, f.second)) {
    return std::nullopt;
  }
  if (!fieldsAreValid(f)) return std::nullopt;
  const std::size_t afterTime = s.position();
  const std::size_t gap = s.spaces();
  if (gap > 0) {
    int offset = 0;
    if (zoneOffset(s, offset) && s.atEnd()) return instant(utcSeconds(f) - offset, 0);
  }
  // Without a zone the time is local.
  s.reset(afterTime);
  if (!s.atEnd()) return std::nullopt;
  const auto local = localSeconds(f, zoneId);
  if (!local) return std::nullopt;
  return instant(*local, 0);
}

}  // namespace

std::optional<Timestamp> parseFeedDate(std::string_view text, std::string_view zoneId) {
  const std::string trimmed = text::trimWhitespace(text);
  if (trimmed.empty()) return std::nullopt;
  if (auto time = parseRfc3339(trimmed)) return time;
  return parseRfc822(trimmed, zoneId);
}

}  // namespace ls
