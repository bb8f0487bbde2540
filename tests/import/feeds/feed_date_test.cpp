/*
 * Checks how the date texts found in feeds turn into instants. Accepted spellings go through
 * parseFeedDate and are compared with an expected UTC instant, refused ones must give an empty
 * optional, and texts without a zone are read in the zone passed as the second argument. Expected
 * instants come from parseTimestamp by way of a small helper, so a row ties the two parsers
 * together. The tests share no state and can run in any order.
 */
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/time/timestamp.h"
#include "import/feeds/feed_date.h"

namespace ls {
namespace {

// The optional is dereferenced unchecked, so the literal must be one that parseTimestamp reads.
// The fraction is added separately: at("2024-03-05T00:30:00Z", 123) is 00:30:00.123.
Timestamp at(const char* stored, int milliseconds = 0) {
  return *parseTimestamp(stored) + std::chrono::milliseconds(milliseconds);
}

// The spellings feeds and the servers behind them write, each with the instant it names.
TEST(FeedDate, AcceptedForms) {
  struct Case {
    const char* text;
    Timestamp expected;
  };
  // The offset is subtracted to reach UTC: 08:30 at +08:00 is 00:30, and at -05:30 it is 14:00.
  // Fraction digits past the ninth are dropped, so .1234567891 gives 123456789 nanoseconds. CST
  // counts as +08:00, not as US Central time, hence 16:30 CST is 08:30 UTC. Two-digit years can
  // land in either century: 24 is 2024, 99 is 1999. A comment in parentheses after the zone
  // changes nothing.
  const std::vector<Case> cases = {
      // RFC 3339 and the ISO forms around it.
      {"2024-03-05T08:30:00Z", at("2024-03-05T08:30:00Z")},
      {"2024-03-05t08:30:00z", at("2024-03-05T08:30:00Z")},
      {"2024-03-05T08:30:00+08:00", at("2024-03-05T00:30:00Z")},
      {"2024-03-05T08:30:00-05:30", at("2024-03-05T14:00:00Z")},
      {"2024-03-05T08:30:00.123+08:00", at("2024-03-05T00:30:00Z", 123)},
      {"2024-03-05T08:30:00.5Z", at("2024-03-05T08:30:00Z", 500)},
      {"2024-03-05T08:30:00.1234567891Z", at("2024-03-05T08:30:00Z") + std::chrono::nanoseconds(123456789)},
      {"\n  2024-03-05T08:30:00Z \t\n", at("2024-03-05T08:30:00Z")},
      {"2024-03-05T08:30:00+0800", at("2024-03-05T00:30:00Z")},
      {"2024-03-05T08:30:00+08", at("2024-03-05T00:30:00Z")},
      {"2024-03-05T08:30Z", at("2024-03-05T08:30:00Z")},
      {"2024-03-05 08:30:00Z", at("2024-03-05T08:30:00Z")},
      {"2024-05-01 12:00:00 +0800", at("2024-05-01T04:00:00Z")},
      {"2024-05-01 12:00:00 CST", at("2024-05-01T04:00:00Z")},
      {"2024-05-01 12:00:00 GMT+8", at("2024-05-01T04:00:00Z")},
      {"2024/05/01 12:00 +08:00", at("2024-05-01T04:00:00Z")},
      {"2024-5-1 8:05:09 UTC", at("2024-05-01T08:05:09Z")},
      {"2024-03-05T08:30:00,25Z", at("2024-03-05T08:30:00Z", 250)},
      // RFC 822, with and without what it asks for.
      {"Tue, 05 Mar 2024 08:30:00 GMT", at("2024-03-05T08:30:00Z")},
      {"Tue, 05 Mar 2024 08:30:00 UT", at("2024-03-05T08:30:00Z")},
      {"Tue, 05 Mar 2024 08:30:00 UTC", at("2024-03-05T08:30:00Z")},
      {"Tue, 05 Mar 2024 08:30:00 Z", at("2024-03-05T08:30:00Z")},
      {"Tue, 05 Mar 2024 08:30:00 +0800", at("2024-03-05T00:30:00Z")},
      {"Tue, 05 Mar 2024 08:30:00 +08:00", at("2024-03-05T00:30:00Z")},
      {"Tue, 05 Mar 2024 08:30:00 GMT+8", at("2024-03-05T00:30:00Z")},
      {"Tue, 05 Mar 2024 08:30:00 GMT+08:00", at("2024-03-05T00:30:00Z")},
      {"Tue, 05 Mar 2024 08:30:00 -0500", at("2024-03-05T13:30:00Z")},
      {"Tue, 05 Mar 2024 08:30:00 EST", at("2024-03-05T13:30:00Z")},
      {"Tue, 05 Mar 2024 08:30:00 PDT", at("2024-03-05T15:30:00Z")},
      {"Tue, 05 Mar 2024 16:30:00 CST", at("2024-03-05T08:30:00Z")},
      {"Tue, 05 Mar 2024 17:30:00 JST", at("2024-03-05T08:30:00Z")},
      {"Tue, 05 Mar 2024 09:30:00 CET", at("2024-03-05T08:30:00Z")},
      {"tue, 05 mar 2024 08:30:00 gmt", at("2024-03-05T08:30:00Z")},
      {"Tuesday, 05 March 2024 08:30:00 GMT", at("2024-03-05T08:30:00Z")},
      {"Tue, 5 Mar 2024 8:30:00 GMT", at("2024-03-05T08:30:00Z")},
      {"Tue,05 Mar 2024 08:30:00 GMT", at("2024-03-05T08:30:00Z")},
      {"Tue, 05 Mar 2024 08:30 GMT", at("2024-03-05T08:30:00Z")},
      {"05 Mar 2024 08:30:00 GMT", at("2024-03-05T08:30:00Z")},
      {"Tue, 05 Mar 24 08:30:00 GMT", at("2024-03-05T08:30:00Z")},
      {"Fri, 05 Mar 99 08:30:00 GMT", at("1999-03-05T08:30:00Z")},
      {"Tue, 05 Mar 2024 16:30:00 +0800 (CST)", at("2024-03-05T08:30:00Z")},
      {"Tue, 05 Mar 2024 08:30:00 GMT (UTC)", at("2024-03-05T08:30:00Z")},
      {"Tue, 05 Sept 2024 08:30:00 GMT", at("2024-09-05T08:30:00Z")},
      {"Tuesday, 05-Mar-24 08:30:00 GMT", at("2024-03-05T08:30:00Z")},
      // The US order, asctime and JavaScript's Date.
      {"Mar 5, 2024 08:30:00 GMT", at("2024-03-05T08:30:00Z")},
      {"Tue Mar  5 08:30:00 2024 GMT", at("2024-03-05T08:30:00Z")},
      {"Tue Mar 05 2024 16:30:00 GMT+0800 (中国标准时间)", at("2024-03-05T08:30:00Z")},
      {"Tue Mar 05 2024 08:30:00 GMT-0500 (Eastern Standard Time)", at("2024-03-05T13:30:00Z")},
      // The weekday is read, not checked against the date.
      {"Fri, 05 Mar 2024 08:30:00 GMT", at("2024-03-05T08:30:00Z")},
      {"Thu, 29 Feb 2024 23:59:59 GMT", at("2024-02-29T23:59:59Z")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The left side is an optional and the right a plain Timestamp. An empty optional compares
    // unequal, so a refused text fails its own row and the loop still reaches the next one.
    EXPECT_EQ(parseFeedDate(c.text), c.expected);
  }
}

// One bad part refuses the whole text; nothing is clamped or rolled over. 29 February 2023 does
// not become 1 March, hour 24 is not the next midnight, and second 60 is not the next minute.
// Words left over after the zone refuse it as well.
TEST(FeedDate, RefusedForms) {
  // Some refusals sit close to accepted forms. IST and BST are refused although CST is read, and
  // the year 24 is refused in "Mar 5, 24" although "05 Mar 24" is read. Dates in digits with the
  // year last are refused too.
  for (const char* text : {
           "",
           " \n ",
           "2024-03-05T08:30:00.Z",
           "2024-13-05T08:30:00Z",
           "2023-02-29T08:30:00Z",
           "2024-03-05T24:00:00Z",
           "2024-03-05T08:30:60Z",
           "2024-03-05T08:30:00+24:00",
           "2024-03-05T08:30:00 XYZ",
           "2024-03-05-08:30",
           "2024-03/05",
           "2300-01-01T00:00:00Z",
           "Tue, 31 Feb 2024 08:30:00 GMT",
           "Tue, 05 Mar 2024 08:30:00 XYZ",
           "Tue, 05 Mar 2024 08:30:00 IST",
           "Tue, 05 Mar 2024 08:30:00 BST",
           "Tue, 05 Mar 2024 08:30:00 +08000",
           "Tue, 05 Mar 2024 08:30:00 GMT (unclosed",
           "Tue, 05 Mar 2024 08:30:00 GMT trailing",
           "Tue, 05 Mar 324 08:30:00 GMT",
           "Mar 5, 24 08:30:00 GMT",
           "Tux, 05 Mar 2024 08:30:00 GMT",
           "Tue, 05 Mxr 2024 08:30:00 GMT",
           "03/05/2024",
           "05.03.2024 08:30",
           "1709627400",
           "2024年13月5日",
           "yesterday",
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseFeedDate(text), std::nullopt);
  }
}

// The second argument supplies the zone for texts that carry none: 08:30 in Asia/Shanghai, 8 hours
// ahead of UTC, is 00:30Z.
TEST(FeedDate, WithoutZoneTheTimeIsLocal) {
  EXPECT_EQ(parseFeedDate("Tue, 05 Mar 2024 08:30:00", "Asia/Shanghai"), at("2024-03-05T00:30:00Z"));
  EXPECT_EQ(parseFeedDate("2024-03-05 08:30:00", "Asia/Shanghai"), at("2024-03-05T00:30:00Z"));
  EXPECT_EQ(parseFeedDate("2024-03-05T08:30", "Asia/Shanghai"), at("2024-03-05T00:30:00Z"));
  EXPECT_EQ(parseFeedDate("2024/3/5 8:30", "Asia/Shanghai"), at("2024-03-05T00:30:00Z"));
  EXPECT_EQ(parseFeedDate("2024年3月5日 08:30", "Asia/Shanghai"), at("2024-03-05T00:30:00Z"));
  // A date without a time means midnight in that zone, so 5 March in Shanghai begins at 16:00 UTC
  // on 4 March.
  EXPECT_EQ(parseFeedDate("2024年03月05日", "Asia/Shanghai"), at("2024-03-04T16:00:00Z"));
  EXPECT_EQ(parseFeedDate("2024-03-05", "Asia/Shanghai"), at("2024-03-04T16:00:00Z"));
  EXPECT_EQ(parseFeedDate("Tue, 05 Mar 2024", "Asia/Shanghai"), at("2024-03-04T16:00:00Z"));
  EXPECT_EQ(parseFeedDate("Tue Mar  5 08:30:00 2024", "Asia/Shanghai"), at("2024-03-05T00:30:00Z"));
  // In July New York is on daylight saving time, 4 hours behind UTC, so 08:30 gives 12:30. The
  // winter offset of 5 hours would give 13:30, so this row needs the zone's rules for the date
  // itself.
  EXPECT_EQ(parseFeedDate("Fri, 05 Jul 2024 08:30:00", "America/New_York"), at("2024-07-05T12:30:00Z"));
  EXPECT_EQ(parseFeedDate("Tue, 05 Mar 2024 08:30:00", "UTC"), at("2024-03-05T08:30:00Z"));
  // A zone never overrides the one written in the text.
  EXPECT_EQ(parseFeedDate("Tue, 05 Mar 2024 08:30:00 GMT", "Asia/Shanghai"), at("2024-03-05T08:30:00Z"));
  // Neither the text nor the call names a zone, so no instant is fixed here; the check asks only
  // that one comes back.
  EXPECT_TRUE(parseFeedDate("Tue, 05 Mar 2024 08:30:00").has_value());
}

}  // namespace
}  // namespace ls
