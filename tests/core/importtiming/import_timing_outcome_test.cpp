/*
 * Pins down the texts and the order of the import enums and the rule that sums up a run. The
 * outcome and phase tests walk allCases and convert each value to its raw text and back, and the
 * last test feeds lists of item outcomes to runOutcome.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/importtiming/import_progress_phase.h"
#include "core/importtiming/import_timing_outcome.h"

namespace ls {
namespace {

using O = ImportTimingOutcome;

TEST(ImportTimingOutcomeTest, RawValuesAreTheStoredTexts) {
  const std::vector<std::pair<O, std::string>> expected = {
      {O::succeeded, "succeeded"}, {O::partiallySucceeded, "partial"}, {O::failed, "failed"},
      {O::timedOut, "timed_out"},  {O::cancelled, "cancelled"},       {O::skipped, "skipped"}};
  // Fails when an outcome is added without its text in the table, which the loop alone would not
  // notice.
  ASSERT_EQ(allCases<O>().size(), expected.size());
  for (const auto& [outcome, raw] : expected) {
    EXPECT_EQ(toRaw(outcome), raw);
    EXPECT_EQ(fromRaw<O>(raw), outcome);
  }
  // The stored text is "partial", so the name of the enumerator is not accepted, and matching is
  // case-sensitive.
  EXPECT_EQ(fromRaw<O>("partiallySucceeded"), std::nullopt);
  EXPECT_EQ(fromRaw<O>("Succeeded"), std::nullopt);
}

TEST(ImportTimingOutcomeTest, PhasesInRunOrder) {
  const std::vector<std::string> raws = {"scanning", "filtering", "capturing", "organizing", "finalizing", "completed"};
  // Stops the test on a mismatch, because the loop uses positions in raws to index the list of
  // phases.
  ASSERT_EQ(allCases<ImportProgressPhase>().size(), raws.size());
  for (std::size_t i = 0; i < raws.size(); ++i) {
    const ImportProgressPhase phase = allCases<ImportProgressPhase>()[i];
    EXPECT_EQ(toRaw(phase), raws[i]);
    EXPECT_EQ(fromRaw<ImportProgressPhase>(raws[i]), phase);
    // Phases can be compared with <, so their declared order has to be the order of the run.
    if (i > 0) EXPECT_LT(allCases<ImportProgressPhase>()[i - 1], phase);
  }
}

struct RunOutcomeCase {
  const char* name;
  std::vector<O> items;
  bool cancelled;
  bool batchAborted;
  O expected;
};

TEST(ImportTimingOutcomeTest, RunOutcomeFromItems) {
  // The cases spell out the precedence. Cancellation comes first, then an aborted batch, whatever
  // the items say. After that a success beside a failure or time-out makes the run partial;
  // without a success, a failure outranks a time-out, and a time-out outranks a skip. Skips and
  // cancelled items do not spoil a success.
  const std::vector<RunOutcomeCase> cases = {
      {"cancelled wins over everything", {O::failed, O::succeeded}, true, true, O::cancelled},
      {"an aborted batch failed", {O::succeeded}, false, true, O::failed},
      {"no items", {}, false, false, O::skipped},
      {"all succeeded", {O::succeeded, O::succeeded}, false, false, O::succeeded},
      {"success among skips and cancels", {O::skipped, O::cancelled, O::succeeded}, false, false, O::succeeded},
      {"only skips and cancels", {O::skipped, O::cancelled}, false, false, O::skipped},
      {"a failure beside a success", {O::succeeded, O::failed}, false, false, O::partiallySucceeded},
      {"a time-out beside a success", {O::timedOut, O::succeeded}, false, false, O::partiallySucceeded},
      {"a partial item alone", {O::partiallySucceeded}, false, false, O::partiallySucceeded},
      {"a failure among time-outs", {O::timedOut, O::failed, O::skipped}, false, false, O::failed},
      {"only time-outs and skips", {O::timedOut, O::skipped}, false, false, O::timedOut},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runOutcome(c.items, c.cancelled, c.batchAborted), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace ls
