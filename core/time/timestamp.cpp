#include "core/time/timestamp.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace ls {
namespace {

using namespace std::chrono;

// Whole seconds that a Timestamp (nanoseconds in an int64) can hold, a little under
// 1677-09-21 .. 2262-04-11; texts outside this range read as nothing rather than overflow.
constexpr std::int64_t kMinSeconds = duration_cast<seconds>(Timestamp::duration::min()).count() + 1;
constexpr std::int64_t kMaxSeconds = duration_cast<seconds>(Timestamp::duration::max()).count() - 1;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` ASCII digits at `pos`; -1 when any of them is not a digit.
int digits(std::string_view text, std::size_t pos, std::size_t count) {
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    char c = text[pos + i];
    if (!isDigit(c)) return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::string lsIso(Timestamp time) {
  // floor, not a cast: a time before 1970 with a sub-second part belongs to the earlier second.
  auto secs = floor<seconds>(time);
  auto day = floor<days>(secs);
  year_month_day date{day};
  hh_mm_ss<seconds> clock{secs - day};
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return buffer;
}

std::optional<Timestamp> parseTimestamp(std::string_view text) {
  // yyyy-MM-ddTHH:mm:ss followed by "Z" or a "+hh:mm"/"-hh:mm" offset, which the internet
  // date-time profile also reads; nothing else (no fraction, no lower case, no blanks).
  constexpr std::size_t kBase = 19;
  if (text.size() != kBase + 1 && text.size() != kBase + 6) return std::nullopt;
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
    return std::nullopt;
  int y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
  int h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
  if (y < 0 || mo < 1 || mo > 12 || d < 1 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
    return std::nullopt;

  int offsetSeconds = 0;
  if (text.size() == kBase + 1) {
    if (text[kBase] != 'Z') return std::nullopt;
  } else {
    char sign = text[kBase];
    if ((sign != '+' && sign != '-') || text[kBase + 3] != ':') return std::nullopt;
    int oh = digits(text, kBase + 1, 2), om = digits(text, kBase + 4, 2);
    if (oh < 0 || oh > 23 || om < 0 || om > 59) return std::nullopt;
    offsetSeconds = (oh * 3600 + om * 60) * (sign == '-' ? -1 : 1);
  }

  year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (!date.ok()) return std::nullopt;  // 2024-02-30, 2023-02-29, 2024-04-31
  std::int64_t total = static_cast<std::int64_t>(sys_days{date}.time_since_epoch().count()) * 86400 +
                       h * 3600 + mi * 60 + s - offsetSeconds;
  if (total < kMinSeconds || total > kMaxSeconds) return std::nullopt;
  return Timestamp{seconds{total}};
}

double secondsSince1970(Timestamp time) {
  return duration<double>(time.time_since_epoch()).count();
}

Timestamp timestampFromSeconds(double secondsSince1970) {
  // Out-of-range and NaN inputs clamp instead of overflowing the integer tick count.
  if (std::isnan(secondsSince1970)) return Timestamp{};
  if (secondsSince1970 <= static_cast<double>(kMinSeconds)) return Timestamp{seconds{kMinSeconds}};
  if (secondsSince1970 >= static_cast<double>(kMaxSeconds)) return Timestamp{seconds{kMaxSeconds}};
  return Timestamp{round<Timestamp::duration>(duration<double>(secondsSince1970))};
}

}  // namespace ls
