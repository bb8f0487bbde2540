/*
 * Pins down how import records are built, written to JSON and read back, and how host names are
 * reduced for grouping and for diagnostics. The enum texts come first, because the JSON of
 * attempts, events and domain statistics is made of them. Records are then built through
 * constructors that clamp bad sizes, turned into JSON, compared with literal keys and values, and
 * decoded to an equal object. The domain tests are plain input and output tables. The tests share
 * only a constant time and one builder, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/importing/domain_capture_stat.h"
#include "core/importing/import_attempt.h"
#include "core/importing/import_diagnostic_event.h"
#include "core/importing/import_domain.h"
#include "core/json/json.h"

namespace ls {
namespace {

// A whole second in UTC, so the text written to JSON can be compared exactly with this literal.
const Timestamp kTime = *parseTimestamp("2024-01-02T03:04:05Z");

// Only the values that the tests vary are parameters; the rest is fixed. The warnings hold
// missingImages twice on purpose, so a round trip would reveal a list that was sorted or stripped
// of duplicates.
ImportAttempt attemptWith(std::int64_t byteCount, double duration, std::int64_t contentLength,
                          std::optional<ImportContentLengthBucket> bucket,
                          std::optional<ImportFailureCode> failureCode = std::nullopt) {
  return ImportAttempt(0, "example.com", "https://example.com/a", ImportSourceKind::normalWeb,
                       CapturePath::readabilityFallback, ImportAttemptResult::ok, ImportEntryPoint::articleLink,
                       ImportSanitizationMode::generic, ImportImageCounts(3, 2, 1), byteCount, duration, failureCode,
                       {ImportWarning::missingImages, ImportWarning::shortText, ImportWarning::missingImages}, true,
                       contentLength, bucket, "readability", "", false, kTime);
}

TEST(ImportVocabularyTest, LengthBuckets) {
  using B = ImportContentLengthBucket;
  // Both sides of each boundary are listed: 99 is under100 while 100 is already under500, and 1999
  // is under2000 while 2000 is long_. Negative lengths count as zero.
  const std::vector<std::pair<std::int64_t, B>> cases = {
      {-5, B::zero},        {0, B::zero},         {1, B::under100},  {99, B::under100}, {100, B::under500},
      {499, B::under500},   {500, B::under2000},  {1999, B::under2000}, {2000, B::long_},
  };
  for (auto [length, bucket] : cases) {
    SCOPED_TRACE(length);
    EXPECT_EQ(importContentLengthBucket(length), bucket);
  }
  EXPECT_EQ(toRaw(B::under100), "lt_100");
  EXPECT_EQ(toRaw(B::long_), "gte_2000");
  EXPECT_EQ(fromRaw<B>("lt_100"), B::under100);
  // Raw texts match case-sensitively, and the enumerator's own name is not accepted in place of
  // its raw text.
  EXPECT_EQ(fromRaw<B>("LT_100"), std::nullopt);
  EXPECT_EQ(fromRaw<B>("under100"), std::nullopt);
}

// The loops prove that no two cases of an enum share a raw text, since the later one would decode
// to the earlier. They would still pass if a text were renamed, which is why some spellings are
// also checked literally: stored JSON depends on them.
TEST(ImportVocabularyTest, RawTextsRoundTrip) {
  for (auto path : allCases<CapturePath>()) EXPECT_EQ(fromRaw<CapturePath>(toRaw(path)), path);
  for (auto entry : allCases<ImportEntryPoint>()) EXPECT_EQ(fromRaw<ImportEntryPoint>(toRaw(entry)), entry);
  for (auto code : allCases<ImportFailureCode>()) EXPECT_EQ(fromRaw<ImportFailureCode>(toRaw(code)), code);
  for (auto mode : allCases<ImportSanitizationMode>()) EXPECT_EQ(fromRaw<ImportSanitizationMode>(toRaw(mode)), mode);
  EXPECT_EQ(allCases<CapturePath>().size(), 6u);
  EXPECT_EQ(allCases<ImportFailureCode>().back(), ImportFailureCode::unknown);
  EXPECT_EQ(toRaw(CapturePath::domCaptureBookmarklet), "dom_capture_bookmarklet");
  EXPECT_EQ(toRaw(ImportAttemptResult::systemDiagnostic), "system_diagnostic");
  EXPECT_EQ(toRaw(ImportEntryPoint::appleScript), "apple_script");
  EXPECT_EQ(toRaw(ImportSanitizationMode::weChatArticle), "wechat_article");
  EXPECT_EQ(toRaw(ImportFailureCode::bridgeDisconnected), "bridge_disconnected");
  EXPECT_EQ(fromRaw<ImportAttemptResult>("Failed"), std::nullopt);
}

TEST(ImportAttemptTest, InitialiserClampsSizesAndFillsTheBucket) {
  // The byte count and duration rise to 0, but the content length stays -7 and only its derived
  // bucket becomes zero.
  auto attempt = attemptWith(-3, -1, -7, std::nullopt);
  EXPECT_EQ(attempt.contentByteCount, 0);
  EXPECT_EQ(attempt.durationMilliseconds, 0);
  EXPECT_EQ(attempt.contentLength, -7);
  EXPECT_EQ(attempt.contentLengthBucket, ImportContentLengthBucket::zero);

  // NaN compares false with everything, so a plain "less than zero" check would let it through; it
  // has to end as 0 too.
  EXPECT_EQ(attemptWith(10, std::nan(""), 5, std::nullopt).durationMilliseconds, 0);
  EXPECT_EQ(attemptWith(10, 12.5, 5, std::nullopt).durationMilliseconds, 12.5);
  // A bucket passed in wins over the derived one: length 5 alone would give under100.
  EXPECT_EQ(attemptWith(10, 1, 5, ImportContentLengthBucket::long_).contentLengthBucket, ImportContentLengthBucket::long_);

  // Later assignments are stored as they are.
  attempt.contentByteCount = -9;
  EXPECT_EQ(attempt.contentByteCount, -9);

  EXPECT_EQ(ImportImageCounts(-1, 2, -3), ImportImageCounts(0, 2, 0));
}

TEST(ImportAttemptTest, JsonRoundTrip) {
  auto attempt = attemptWith(42, 7.25, 150, std::nullopt);
  Json json = attempt;
  // An absent optional leaves its key out instead of writing null, yet an explicit null, tried
  // below, is read as absent too.
  EXPECT_FALSE(json.contains("failureCode"));
  EXPECT_EQ(json["contentLengthBucket"], "100_499");
  EXPECT_EQ(json["imageCounts"], Json::parse(R"({"discovered":3,"materialized":2,"retained":1})"));
  EXPECT_EQ(json["warnings"], Json::parse(R"(["missing_images","short_text","missing_images"])"));
  EXPECT_EQ(json.get<ImportAttempt>(), attempt);

  auto failed = attemptWith(1, 1, 1, std::nullopt, ImportFailureCode::timeout);
  Json failedJson = failed;
  EXPECT_EQ(failedJson["failureCode"], "timeout");
  EXPECT_EQ(failedJson.get<ImportAttempt>(), failed);
  failedJson["failureCode"] = nullptr;
  EXPECT_EQ(failedJson.get<ImportAttempt>().failureCode, std::nullopt);

  // Decoding keeps values as they are.
  json["contentByteCount"] = -4;
  json["imageCounts"]["retained"] = -2;
  // Both values come back negative although the constructors would raise them to 0, so loading a
  // record does not alter it.
  auto decoded = json.get<ImportAttempt>();
  EXPECT_EQ(decoded.contentByteCount, -4);
  EXPECT_EQ(decoded.imageCounts.retained(), -2);
}

TEST(ImportAttemptTest, JsonDecodingFailures) {
  Json valid = attemptWith(42, 7.25, 150, std::nullopt);
  // One bad value per key: unknown enum texts, one unknown warning beside a good one, a number as
  // a flag, text that is no time, and counts without their members.
  const std::vector<std::pair<const char*, Json>> changes = {
      {"result", "finished"}, {"warnings", Json::array({"short_text", "nope"})}, {"usedFallback", 1},
      {"occurredAt", "yesterday"}, {"failureCode", "slow"}, {"imageCounts", Json::object()},
  };
  for (const auto& [key, value] : changes) {
    SCOPED_TRACE(key);
    // Each round starts from a fresh valid copy, so only the changed key can cause the error.
    Json broken = valid;
    broken[key] = value;
    EXPECT_THROW(broken.get<ImportAttempt>(), JsonError);
  }
  Json missing = valid;
  // Unlike failureCode, this key is required, and leaving it out is an error.
  missing.erase("extractor");
  EXPECT_THROW(missing.get<ImportAttempt>(), JsonError);
}

TEST(ImportDiagnosticEventTest, ClampsAndRoundTrips) {
  ImportDiagnosticEvent event(kTime, "example.com", ImportEntryPoint::clipboard, ImportSourceKind::wechat,
                              ImportAttemptResult::systemDiagnostic, ImportFailureCode::network,
                              ImportSanitizationMode::weChatArticle, ImportImageCounts(1, 1, 1), -1,
                              -std::numeric_limits<double>::infinity());
  EXPECT_EQ(event.contentByteCount(), 0);
  EXPECT_EQ(event.durationMilliseconds(), 0);
  Json json = event;
  EXPECT_EQ(json["failureCode"], "network");
  EXPECT_EQ(json["occurredAt"], "2024-01-02T03:04:05Z");
  EXPECT_EQ(json.get<ImportDiagnosticEvent>(), event);
  json.erase("failureCode");
  EXPECT_EQ(json.get<ImportDiagnosticEvent>().failureCode(), std::nullopt);
}

TEST(DomainCaptureStatTest, SuccessRateAndJson) {
  // With no attempts the rate is 0 rather than the result of dividing by zero; below, 3 of 4 gives
  // 0.75.
  DomainCaptureStat empty{"a.com", 0, 0, 0, 0, 0, 0, 0, 0, std::nullopt, std::nullopt};
  EXPECT_EQ(empty.successRate(), 0.0);
  DomainCaptureStat stat{"a.com", 4, 3, 1, 0, 0, 0, 0, 2, ImportWarning::authWall, kTime};
  EXPECT_DOUBLE_EQ(stat.successRate(), 0.75);

  Json json = stat;
  // The rate is computed from the counts, so it is not stored.
  EXPECT_FALSE(json.contains("successRate"));
  EXPECT_EQ(json["topWarning"], "auth_wall");
  EXPECT_EQ(json.get<DomainCaptureStat>(), stat);
  Json emptyJson = empty;
  EXPECT_FALSE(emptyJson.contains("topWarning"));
  EXPECT_FALSE(emptyJson.contains("lastAttemptAt"));
  EXPECT_EQ(emptyJson.get<DomainCaptureStat>(), empty);
}

TEST(ImportDomainTest, Normalize) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  HTTPS://WWW.Example.COM:8443/a/b?q=1#f \n", "example.com"},
      {"Example.com/path/x", "example.com"},
      {"//Example.com/path", "example.com"},
      {"www.www.example.com", "www.example.com"},
      {"https://www.www.example.com/", "www.example.com"},
      {"https://user:pw@Blog.Example.com/", "blog.example.com"},
      {"example.com:8080/path", "example.com:8080"},  // a port without a scheme survives
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"example.com?q=1", "example.com"},
      {"https://Zh.Example.org/wiki/中文 页面", "zh.example.org"},
      {"file:///tmp/x", ""},  // an empty host is still the host
      {"", ""},
      {" \t\n", ""},
      {"///", ""},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(ImportDomain::normalize(input), expected);
  }
}

TEST(ImportDomainTest, SanitizeForDiagnostics) {
  const std::string label63(63, 'a');
  // Three labels of 63 and one of 61 plus three dots make 189 + 61 + 3 = 253 characters. Adding
  // "c" leaves the last label at 62, within the label limit, so that case fails on total length
  // alone.
  const std::string host253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  ASSERT_EQ(host253.size(), 253u);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a", "a"},
      {"7", "7"},
      {"  WWW.Example.COM \n", "www.example.com"},
      {"my-site.example", "my-site.example"},
      {host253, host253},
      {host253 + "c", ""},
      {"a..b", ""},
      {"-a.com", ""},
      {"a.com-", ""},
      {".a.com", ""},
      {"a.com.", ""},
      {"a.com:80", ""},
      {"a.com/x", ""},
      {"a_b.com", ""},
      {"bücher.de", ""},
      {"https://a.com", ""},
      {"", ""},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(ImportDomain::sanitizeForDiagnostics(input), expected);
  }
}

}  // namespace
}  // namespace ls
