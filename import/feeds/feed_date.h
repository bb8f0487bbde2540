#pragma once

// The dates feeds write, in every common spelling: RFC 3339 and the ISO forms around it, RFC 822
// and the forms servers and scripts write in its place, and the Chinese form. Feed dates only:
// stored times go through parseTimestamp.

#include <optional>
#include <string_view>

#include "core/time/timestamp.h"

namespace ls {

// Reads, on the text trimmed of white space and line breaks:
//   - ISO dates: "2024-03-05T08:30:00Z", with a fraction, "t" and "z" in either case, a space
//     for the "T" ("2024-03-05 08:30:00"), "/" for "-", one-digit fields, without seconds, and
//     a bare date ("2024-03-05", read as its midnight);
//   - RFC 822 dates with or without their weekday, with or without seconds, a two-digit year
//     read as RFC 2822 reads it (below 50 is 20xx): "Tue, 05 Mar 2024 08:30:00 GMT", "5 Mar 24
//     8:30 +0800"; the US order "Mar 5, 2024 08:30:00", asctime's "Tue Mar  5 08:30:00 2024"
//     and JavaScript's "Tue Mar 05 2024 08:30:00 GMT+0800 (中国标准时间)";
//   - the Chinese "2024年3月5日 08:30".
// English month and weekday names are read abbreviated or full, in any case; the weekday is not
// checked against the date. A zone is "Z", "UT", "UTC" or "GMT" (with or without an offset after
// it), an offset ("+0800", "+08:00", "+08", "+8"), or one of the abbreviations below, and may
// be followed by a comment in parentheses. "CST" is China Standard Time (+0800): this app's
// users read Chinese servers far more often than ones in the US Midwest. Abbreviations that name
// several zones (IST, for one) give no date. Without a zone, the time is read in the zone
// `zoneId` (empty: the process's time zone). Nothing for other text, an impossible date or
// field, a numeric date whose order is unknown ("03/05/2024"), or a time outside what a
// Timestamp holds. Thread-safe.
std::optional<Timestamp> parseFeedDate(std::string_view text, std::string_view zoneId = {});

}  // namespace ls
