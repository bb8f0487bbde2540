#pragma once

// The dates feeds write, read strictly: the RFC 3339 internet date-time (with or without
// fractional seconds) and the RFC 822 form with its English weekday ("Mon, 02 Jan 2006 15:04:05
// +0000"), with a zone or, failing that, in local time. Feed dates only: stored times go through
// parseTimestamp.

#include <optional>
#include <string_view>

#include "core/time/timestamp.h"

namespace ls {

// Tries, on the text trimmed of white space and line breaks, in this order:
//   1. yyyy-MM-ddTHH:mm:ss with "Z" or "+hh:mm"/"-hh:mm" (T and Z in either case);
//   2. the same with a fractional part after the seconds;
//   3. "EEE, dd MMM yyyy HH:mm:ss zzz": English weekday and month names, abbreviated or full,
//      in any case; day, hour, minute and second of one or two digits; a four-digit year; the
//      zone as "GMT", "UT", "UTC" or "Z", optionally followed by an offset, a numeric offset
//      ("+0800", "+08:00", "+08", "+8"), or a North American abbreviation (EST, EDT, CST, CDT,
//      MST, MDT, PST, PDT, as the en_US_POSIX locale reads them);
//   4. the same without the zone, read in the zone `zoneId` (empty: the process's time zone).
// The first form that takes the whole text wins. The weekday is not checked against the date.
// Nothing for other forms (no weekday, a bare date, an ISO time without zone), an impossible
// date or field, or a time outside what a Timestamp holds. Thread-safe.
std::optional<Timestamp> parseFeedDate(std::string_view text, std::string_view zoneId = {});

}  // namespace ls
