// The stored time form both ways. Any text that parses formats to a text that parses to the same
// time, and a "Z" text formats back to itself. Any tick count formats to a text that parses to its
// whole second when that second is inside the readable range. Seconds as a double never overflow.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/time/timestamp.h"

namespace {

using namespace std::chrono;

void checkText(std::string_view text) {
  const auto time = ls::parseTimestamp(text);
  if (!time) return;
  if (*time != floor<seconds>(*time)) std::abort();
  const std::string formatted = ls::lsIso(*time);
  if (ls::parseTimestamp(formatted) != time) std::abort();
  if (text.back() == 'Z' && formatted != text) std::abort();
}

void checkTicks(std::int64_t ticks) {
  const ls::Timestamp time{ls::Timestamp::duration{ticks}};
  // In seconds: the second of the clock's first tick is before the first tick itself.
  const std::int64_t whole = floor<seconds>(time).time_since_epoch().count();
  const auto parsed = ls::parseTimestamp(ls::lsIso(time));
  // The readable range stops one second inside each end of what the clock holds.
  const bool readable = whole > -9223372036 && whole < 9223372036;
  if (readable != parsed.has_value()) std::abort();
  if (parsed && parsed->time_since_epoch() != seconds(whole)) std::abort();
}

void checkSeconds(double value) {
  const ls::Timestamp time = ls::timestampFromSeconds(value);
  (void)ls::secondsSince1970(time);
  (void)ls::lsIso(time);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkText(input);
  if (size >= sizeof(std::int64_t)) {
    std::int64_t ticks;
    std::memcpy(&ticks, data, sizeof ticks);
    checkTicks(ticks);
    double seconds;
    std::memcpy(&seconds, data, sizeof seconds);
    checkSeconds(seconds);
  }
  return 0;
}
