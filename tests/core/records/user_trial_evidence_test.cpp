/*
 * Pins down the rules a user trial report must meet and the exact messages for those it breaks.
 * The tests start from a report that passes, change one thing at a time, and compare the full list
 * of failures, then break everything at once to fix the order. Decoding is tested apart from
 * validation: it checks the shape of the JSON, not whether the report is acceptable.
 */
#include "core/records/user_trial_evidence.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace ls {
namespace {

// Sits on the lower limit of 5 minutes, ticks all seven checklist items and has 24 characters of
// notes, above the required 20. severeIssues keeps its empty default.
UserTrialEvidence passing() {
  UserTrialEvidence evidence;
  evidence.kind = "larkspan-native-user-trial-evidence";
  evidence.generatedAt = "2026-12-01T08:30:00Z";
  evidence.durationMinutes = 5;
  evidence.checklist = {true, true, true, true, true, true, true};
  evidence.observations = "导入了三篇长文，阅读流畅，摘抄与导出都顺利完成。";
  return evidence;
}

// Drops the passed flag for tests that look at the messages alone.
std::vector<std::string> failuresOf(const UserTrialEvidence& evidence) {
  return UserTrialEvidenceValidator::validate(evidence).failures;
}

TEST(UserTrialEvidence, ReportMeetingEveryRulePasses) {
  const auto result = UserTrialEvidenceValidator::validate(passing());
  EXPECT_TRUE(result.passed);
  EXPECT_TRUE(result.failures.empty());
}

// Comparing the whole list, not just searching it, also shows that a change sets off no second
// message. Blank notes, for example, give the message about describing the trial and not the one
// about length as well.
TEST(UserTrialEvidence, EachRuleFailsOnItsOwn) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(UserTrialEvidence&);
    std::vector<std::string> failures;
  };
  const std::string kind = "kind must be larkspan-native-user-trial-evidence";
  const std::string date = "generatedAt must be an ISO-8601 timestamp";
  const std::string tooShort = "observations must include at least 20 characters of trial notes";
  // Limits are tested from both sides. The 19 character case has four blanks around it, 23 in all,
  // so it fails only if the notes are trimmed before counting. A thumb with a skin tone is two
  // code points but counts as one character. NaN compares false with everything, so a check
  // written as "less than 5" would let it through.
  const Case cases[] = {
      {"kind in capitals", [](UserTrialEvidence& e) { e.kind = "LARKSPAN-NATIVE-USER-TRIAL-EVIDENCE"; }, {kind}},
      {"kind with a trailing blank", [](UserTrialEvidence& e) { e.kind += " "; }, {kind}},
      {"fractional seconds", [](UserTrialEvidence& e) { e.generatedAt = "2026-12-01T08:30:00.5Z"; }, {date}},
      {"date without time", [](UserTrialEvidence& e) { e.generatedAt = "2026-12-01"; }, {date}},
      {"offset instead of Z", [](UserTrialEvidence& e) { e.generatedAt = "2026-12-01T16:30:00+08:00"; }, {}},
      {"4.99 minutes", [](UserTrialEvidence& e) { e.durationMinutes = 4.99; }, {"durationMinutes must be at least 5"}},
      {"NaN minutes",
       [](UserTrialEvidence& e) { e.durationMinutes = std::numeric_limits<double>::quiet_NaN(); },
       {"durationMinutes must be at least 5"}},
      {"a severe issue", [](UserTrialEvidence& e) { e.severeIssues = {"白屏"}; }, {"severeIssues must be empty"}},
      {"blank notes", [](UserTrialEvidence& e) { e.observations = "  \n\t \n"; }, {"observations must describe the trial"}},
      {"19 characters",
       [](UserTrialEvidence& e) { e.observations = "  一二三四五六七八九十一二三四五六七八九  "; },
       {tooShort}},
      {"20 characters", [](UserTrialEvidence& e) { e.observations = " 一二三四五六七八九十一二三四五六七八九十 "; }, {}},
      {"emoji count as one",
       [](UserTrialEvidence& e) { e.observations = "👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽"; },
       {tooShort}},
  };
  for (const Case& c : cases) {
    // A new copy for each case keeps one change from leaking into the next.
    UserTrialEvidence evidence = passing();
    c.change(evidence);
    const auto result = UserTrialEvidenceValidator::validate(evidence);
    EXPECT_EQ(result.failures, c.failures) << c.what;
    // passed must agree with the list: true exactly when there are no failures.
    EXPECT_EQ(result.passed, c.failures.empty()) << c.what;
  }
}

TEST(UserTrialEvidence, EveryBrokenRuleIsListedInOrder) {
  // The checklist is left at its defaults, which are all false, hence the seven checklist messages
  // in the middle of the expected list.
  UserTrialEvidence evidence;
  evidence.kind = "other";
  evidence.generatedAt = "yesterday";
  evidence.durationMinutes = 1;
  evidence.severeIssues = {"crash"};
  // Five characters are not blank, so the length message is expected here.
  evidence.observations = "short";
  const std::vector<std::string> expected = {
      "kind must be larkspan-native-user-trial-evidence",
      "generatedAt must be an ISO-8601 timestamp",
      "durationMinutes must be at least 5",
      "importedRealChromeMaterial must be true",
      "readOneArticleForFiveMinutes must be true",
      "capturedHighlightOrNote must be true",
      "completedOrArchivedArticle must be true",
      "foundHighlightLater must be true",
      "exportedHighlightToObsidian must be true",
      "noWhiteFlashOrLayoutReset must be true",
      "severeIssues must be empty",
      "observations must include at least 20 characters of trial notes",
  };
  EXPECT_EQ(failuresOf(evidence), expected);
}

TEST(UserTrialEvidence, JsonRoundTripAndStrictDecoding) {
  const UserTrialEvidence evidence = passing();
  EXPECT_EQ(UserTrialEvidence::fromJson(evidence.toJson()), evidence);

  // The unknown key "extra" is ignored, and "k" is accepted as the kind because decoding does not
  // apply the validator's rules. One checklist item is false so that a decoder setting them all to
  // true would be noticed.
  const char* complete =
      R"({"kind":"k","generatedAt":"g","durationMinutes":6,"extra":1,"checklist":{"importedRealChromeMaterial":true,)"
      R"("readOneArticleForFiveMinutes":false,"capturedHighlightOrNote":true,"completedOrArchivedArticle":true,)"
      R"("foundHighlightLater":true,"exportedHighlightToObsidian":true,"noWhiteFlashOrLayoutReset":true},)"
      R"("severeIssues":["a"],"observations":"o"})";
  const UserTrialEvidence read = UserTrialEvidence::fromJson(complete);
  EXPECT_EQ(read.durationMinutes, 6);
  EXPECT_FALSE(read.checklist.readOneArticleForFiveMinutes);
  EXPECT_EQ(read.severeIssues, std::vector<std::string>{"a"});

  // Missing keys, text in place of a number, an array at the top and text that is no JSON must all
  // surface as the same exception type, so callers need a single handler.
  const std::string bad[] = {
      R"({"kind":"k","generatedAt":"g","durationMinutes":6,"checklist":{},"severeIssues":[]})",
      R"({"kind":"k","generatedAt":"g","durationMinutes":"6","checklist":{},"severeIssues":[],"observations":""})",
      "[]",
      "not json",
  };
  for (const auto& json : bad) EXPECT_THROW(UserTrialEvidence::fromJson(json), std::runtime_error) << json;
}

}  // namespace
}  // namespace ls
