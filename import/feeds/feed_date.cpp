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

// A cursor over the text; every read either advances past what it took or fails.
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
  bool takeText(std::string_view expected) {
    if (text_.substr(at_, expected.size()) != expected) return false;
    at_ += expected.size();
    return true;
  }
  // Moves past the next `c`; false when there is none.
  bool skipPast(char c) {
    const std::size_t found = text_.find(c, at_);
    if (found == std::string_view::npos) return false;
    at_ = found + 1;
    return true;
  }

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
// September is also written "Sept".
template <std::size_t N>
int nameIndex(std::string_view word, const std::array<std::string_view, N>& names) {
  for (std::size_t i = 0; i < N; ++i) {
    if (equalsIgnoringAsciiCase(word, names[i]) || equalsIgnoringAsciiCase(word, names[i].substr(0, 3))) {
      return static_cast<int>(i);
    }
  }
  if (N == kMonths.size() && equalsIgnoringAsciiCase(word, "Sept")) return 8;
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

struct NamedZone {
  std::string_view name;
  int minutes;  // east of UTC
};

// Abbreviations that name one zone in practice. "CST" is China's; IST, BST, CCT and the other
// abbreviations several zones share are missing on purpose.
constexpr NamedZone kNamedZones[] = {
    {"UT", 0},       {"UTC", 0},     {"GMT", 0},     {"Z", 0},       {"WET", 0},     {"WEST", 60},
    {"CET", 60},     {"CEST", 120},  {"EET", 120},   {"EEST", 180},  {"MSK", 180},   {"CST", 480},
    {"HKT", 480},    {"SGT", 480},   {"AWST", 480},  {"JST", 540},   {"KST", 540},   {"ACST", 570},
    {"AEST", 600},   {"AEDT", 660},  {"NZST", 720},  {"NZDT", 780},  {"EST", -300},  {"EDT", -240},
    {"CDT", -300},   {"MST", -420},  {"MDT", -360},  {"PST", -480},  {"PDT", -420},  {"AKST", -540},
    {"AKDT", -480},  {"HST", -600},
};

// A zone as feeds write it, and an optional comment in parentheses after it ("+0800 (CST)").
bool zoneOffset(Scanner& s, int& offset) {
  if (s.peek() == '+' || s.peek() == '-') {
    if (!numericOffset(s, offset)) return false;
  } else {
    const std::string_view word = s.letters();
    const NamedZone* found = nullptr;
    for (const NamedZone& zone : kNamedZones) {
      if (equalsIgnoringAsciiCase(word, zone.name)) found = &zone;
    }
    if (found == nullptr) return false;
    offset = found->minutes * 60;
    // "GMT+8", "UTC-05:00": the offset is the zone.
    const bool universal = equalsIgnoringAsciiCase(word, "GMT") || equalsIgnoringAsciiCase(word, "UTC") ||
                           equalsIgnoringAsciiCase(word, "UT");
    if (universal && (s.peek() == '+' || s.peek() == '-') && !numericOffset(s, offset)) return false;
  }
  const std::size_t beforeComment = s.position();
  s.spaces();
  if (s.take('(')) return s.skipPast(')') && s.atEnd();
  s.reset(beforeComment);
  return true;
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

// The fields, in the zone read from the text or, without one, in local time.
std::optional<Timestamp> instantOf(const Fields& f, std::optional<int> offset, std::string_view zoneId) {
  if (!fieldsAreValid(f)) return std::nullopt;
  if (offset) return instant(utcSeconds(f) - *offset, f.nanos);
  const auto local = localSeconds(f, zoneId);
  if (!local) return std::nullopt;
  return instant(*local, f.nanos);
}

// "H:MM" or "H:MM:SS", and with `fractions`, a fraction of a second after the seconds.
bool clockTime(Scanner& s, Fields& f, bool fractions) {
  if (!s.digitsUpTo(2, f.hour) || !s.take(':') || !s.digits(2, f.minute)) return false;
  if (s.take(':') && !s.digits(2, f.second)) return false;
  if (fractions && (s.take('.') || s.take(',')) && !s.fraction(f.nanos)) return false;
  return true;
}

// What may follow a time: nothing (local time) or a zone, after optional spaces ("Z" and
// offsets may come straight after the time).
bool optionalZone(Scanner& s, std::optional<int>& offset) {
  s.spaces();
  if (s.atEnd()) return true;
  int value = 0;
  if (!zoneOffset(s, value) || !s.atEnd()) return false;
  offset = value;
  return true;
}

// RFC 3339 and the ISO forms around it: "2024-03-05T08:30:00.5+08:00", "2024-03-05 08:30",
// "2024/3/5 8:30:00 +0800", "2024-03-05".
std::optional<Timestamp> parseIsoLike(std::string_view text, std::string_view zoneId) {
  Scanner s(text);
  Fields f;
  if (!s.digits(4, f.year)) return std::nullopt;
  const char separator = s.peek();
  if ((separator != '-' && separator != '/') || !s.take(separator) || !s.digitsUpTo(2, f.month) ||
      !s.take(separator) || !s.digitsUpTo(2, f.day)) {
    return std::nullopt;
  }
  std::optional<int> offset;
  if (!s.atEnd()) {
    if (!s.takeEither('T', 't') && s.spaces() == 0) return std::nullopt;
    if (!clockTime(s, f, true) || !optionalZone(s, offset)) return std::nullopt;
  }
  return instantOf(f, offset, zoneId);
}

// "2024年3月5日", with an optional time after it: local time, as Chinese sites write it.
std::optional<Timestamp> parseChinese(std::string_view text, std::string_view zoneId) {
  Scanner s(text);
  Fields f;
  if (!s.digits(4, f.year) || !s.takeText("年") || !s.digitsUpTo(2, f.month) || !s.takeText("月") ||
      !s.digitsUpTo(2, f.day) || !s.takeText("日")) {
    return std::nullopt;
  }
  s.spaces();
  if (!s.atEnd() && (!clockTime(s, f, false) || !s.atEnd())) return std::nullopt;
  return instantOf(f, std::nullopt, zoneId);
}

// A year of four digits, or of two as RFC 2822 reads them.
bool year(Scanner& s, int& value, bool twoDigits) {
  const std::size_t start = s.position();
  if (!s.digitsUpTo(4, value)) return false;
  const std::size_t count = s.position() - start;
  if (count == 4) return true;
  if (count != 2 || !twoDigits) return false;
  value += value < 50 ? 2000 : 1900;
  return true;
}

// RFC 822 and what servers write in its place: an optional weekday, then "05 Mar 2024" (also
// "05-Mar-24"), "Mar 5, 2024" or asctime's "Mar  5 08:30:00 2024", a time and a zone.
std::optional<Timestamp> parseRfc822Like(std::string_view text, std::string_view zoneId) {
  Scanner s(text);
  Fields f;
  std::size_t start = s.position();
  if (nameIndex(s.letters(), kWeekdays) >= 0) {
    s.take(',');
    s.spaces();
  } else {
    s.reset(start);
  }
  std::optional<int> offset;
  if (s.digitsUpTo(2, f.day)) {
    const bool dashed = s.take('-');
    if (!dashed && s.spaces() == 0) return std::nullopt;
    f.month = nameIndex(s.letters(), kMonths) + 1;
    if (f.month == 0 || (dashed ? !s.take('-') : s.spaces() == 0) || !year(s, f.year, true)) return std::nullopt;
  } else {
    f.month = nameIndex(s.letters(), kMonths) + 1;
    if (f.month == 0 || s.spaces() == 0 || !s.digitsUpTo(2, f.day)) return std::nullopt;
    const bool comma = s.take(',');
    if (s.spaces() == 0 && !comma) return std::nullopt;
    start = s.position();
    int number = 0;
    if (!comma && s.digitsUpTo(2, number) && s.peek() == ':') {
      // asctime: the time comes before the year.
      s.reset(start);
      if (!clockTime(s, f, false) || s.spaces() == 0 || !year(s, f.year, false) || !optionalZone(s, offset)) {
        return std::nullopt;
      }
      return instantOf(f, offset, zoneId);
    }
    s.reset(start);
    if (!year(s, f.year, false)) return std::nullopt;
  }
  if (s.atEnd()) return instantOf(f, std::nullopt, zoneId);
  if (s.spaces() == 0 || !clockTime(s, f, false) || !optionalZone(s, offset)) return std::nullopt;
  return instantOf(f, offset, zoneId);
}

}  // namespace

std::optional<Timestamp> parseFeedDate(std::string_view text, std::string_view zoneId) {
  const std::string trimmed = text::trimWhitespace(text);
  if (trimmed.empty()) return std::nullopt;
  if (auto time = parseIsoLike(trimmed, zoneId)) return time;
  if (auto time = parseChinese(trimmed, zoneId)) return time;
  return parseRfc822Like(trimmed, zoneId);
}

}  // namespace ls
