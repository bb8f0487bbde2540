/*
 * Checks the value types that carry measured import times and the text report built from them. The
 * sample constructors clean up counts and durations, so code that reads the samples can rely on
 * finite, non-negative numbers. A calibration row is made from a run sample, and the report prints
 * it with rounded times, a bucket for the candidate count and no identifying text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "core/importtiming/import_timing_calibration_report.h"
#include "core/importtiming/import_timing_item_sample.h"
#include "core/importtiming/import_timing_run_sample.h"

namespace ls {
namespace {

using Phase = ImportProgressPhase;
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

TEST(ImportTimingSamplesTest, ItemDurationsAreNeverBelowZero) {
  // The three numbers are the capture, organizing and persistence times. A negative value and NaN
  // both become 0, while a valid one is kept as it is.
  const ImportTimingItemSample sample(0, "run", "chrome_extension", "example.com", CapturePath::perHostRule, -5, kNotANumber,
                                      12.5, ImportTimingOutcome::failed, Timestamp{});
  EXPECT_EQ(sample.captureMilliseconds, 0);
  EXPECT_EQ(sample.organizeMilliseconds, 0);
  EXPECT_EQ(sample.persistenceMilliseconds, 12.5);
}

TEST(ImportTimingSamplesTest, RunValuesAreClampedAndTheUpperBoundIsAtLeastTheLower) {
  // Mixes several bad values in one run: negative counts, a negative phase, a negative total and
  // an upper prediction of 200 below the lower one of 300.
  const ImportTimingRunSample run("run", 3, "mixed", -2, -1,
                                  {{Phase::scanning, -1}, {Phase::capturing, 40}, {Phase::completed, 9}}, -10, 300, 200,
                                  ImportTimingOutcome::succeeded, Timestamp{});
  EXPECT_EQ(run.scannedCount, 0);
  EXPECT_EQ(run.candidateCount, 0);
  // The completed entry is dropped although its 9 ms is a valid duration; the negative scanning
  // time stays as 0.
  EXPECT_EQ(run.phaseMilliseconds, (std::map<Phase, double>{{Phase::scanning, 0}, {Phase::capturing, 40}}));
  // A phase that was not recorded reads as 0, so callers need no check for it.
  EXPECT_EQ(run.milliseconds(Phase::filtering), 0);
  EXPECT_EQ(run.totalMilliseconds, 0);
  EXPECT_EQ(run.predictedLowerMilliseconds, 300);
  // The upper bound is raised to the lower one; the lower one is not reduced.
  EXPECT_EQ(run.predictedUpperMilliseconds, 300);

  // With both bounds unknown there is nothing to raise to, so each falls back to 0.
  const ImportTimingRunSample unknownBounds("run", 3, "wechat", 1, 1, {}, 5, kNotANumber, kNotANumber, ImportTimingOutcome::failed,
                                            Timestamp{});
  EXPECT_EQ(unknownBounds.predictedLowerMilliseconds, 0);
  EXPECT_EQ(unknownBounds.predictedUpperMilliseconds, 0);
}

TEST(ImportTimingSamplesTest, CandidateCountBuckets) {
  // The values sit on the edges of the buckets, whose upper limits are inclusive: 5 belongs to 2-5
  // and 6 starts the next. A negative count reads as 0.
  const std::map<std::int64_t, std::string> expected = {{-3, "0"},      {0, "0"},       {1, "1"},       {2, "2-5"},
                                                        {5, "2-5"},     {6, "6-10"},    {10, "6-10"},   {11, "11-20"},
                                                        {21, "21-50"},  {50, "21-50"},  {51, "51-100"}, {100, "51-100"},
                                                        {101, "101+"}};
  for (const auto& [count, bucket] : expected) EXPECT_EQ(importTimingCandidateCountBucket(count), bucket) << count;
}

TEST(ImportTimingSamplesTest, ReportTextHasTheHeaderAndOneRedactedLinePerRun) {
  ImportTimingCalibrationReport report;
  report.modelVersion = 3;
  report.excludedStaleRunCount = 2;
  report.rows.push_back(ImportTimingCalibrationReport::Row::from(ImportTimingRunSample(
      "run-1", 3, "chrome_extension", 12, 7,
      {{Phase::scanning, 120.4}, {Phase::filtering, 30.5}, {Phase::capturing, 4000}, {Phase::organizing, 812.2},
       {Phase::finalizing, 20}},
      5003.7, 4100, 7200.2, ImportTimingOutcome::partiallySucceeded, Timestamp{})));
  // A source text from elsewhere could carry anything, a domain for one.
  report.rows.push_back(ImportTimingCalibrationReport::Row::from(ImportTimingRunSample(
      "run-2", 3, "secret.example.com", 1, 1, {}, std::numeric_limits<double>::infinity(), 0, 0,
      ImportTimingOutcome::timedOut, Timestamp{})));
  // Times are rounded to whole milliseconds with halves going up: 30.5 becomes 31 and 5003.7
  // becomes 5004. The infinite total was turned into 0 by the run sample. Seven candidates appear
  // as 6-10, a source that is not known becomes other, and the run ids are left out.
  EXPECT_EQ(report.text(),
            "larkspan_import_timing_calibration\n"
            "model_version: 3\n"
            "run_count: 2\n"
            "stale_run_count: 2\n"
            "source=chrome_extension candidates=6-10 scanning_ms=120 filtering_ms=31 capturing_ms=4000 "
            "organizing_ms=812 finalizing_ms=20 total_ms=5004 predicted_ms=4100-7200 outcome=partial\n"
            "source=other candidates=1 scanning_ms=0 filtering_ms=0 capturing_ms=0 organizing_ms=0 finalizing_ms=0 "
            "total_ms=0 predicted_ms=0-0 outcome=timed_out");
}

}  // namespace
}  // namespace ls
