/*
 * Checks the decision whether newly fetched content may replace the stored content of an article.
 * Two candidates, stored and new, go through contentUpgradeCheck, which compares their import
 * quality first and their readable length second. The tests pass an empty gate, a gate of their
 * own, or none at all, in which case the default import gate judges. A refusal carries its reason
 * and the figures behind it, and these are checked as well as the verdict.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/storage/content_upgrade_check.h"

namespace ls {
namespace {

// n paragraphs of five visible characters each.
std::string body(int paragraphs) {
  // Each paragraph adds five readable characters, so 20 of them make 100; the tags do not count.
  std::string html;
  for (int i = 0; i < paragraphs; ++i) html += "<p>abcde</p>";
  return html;
}

// Without a gate each side is judged by the warnings it carries.
const ImportQualityGate kNoGate;

// Builds one side of a comparison. The status it carries is always ok and the address always the
// same, so a verdict of needs_review below must come from the warnings or from a gate, not from
// the carried status.
ContentUpgradeCandidate side(const std::string& html, std::vector<ImportWarning> warnings = {},
                             const std::string& text = "text") {
  return {text, html, "https://example.com/a", ImportQualityStatus::ok, std::move(warnings)};
}

// From 20 paragraphs to 16 leaves exactly the 80 characters needed, and 15 leaves 75, which is
// refused. From 9 to 8 leaves 40 of the 36 needed. An empty stored side needs nothing, and a
// longer new side is fine.
TEST(ContentUpgradeCheckTest, NewSideMustKeepEightyPercentRoundedUp) {
  struct Case {
    int oldParagraphs, newParagraphs;
    bool accepted;
    std::int64_t required;
  };
  // 20 old paragraphs = 100 characters: 80 needed. 9 = 45: ceil(36) = 36 needed.
  for (const Case& c : std::vector<Case>{{20, 16, true, 80}, {20, 15, false, 80}, {9, 8, true, 36},
                                         {0, 0, true, 0}, {20, 40, true, 80}}) {
    SCOPED_TRACE(std::to_string(c.oldParagraphs) + " -> " + std::to_string(c.newParagraphs));
    const auto decision = contentUpgradeCheck(side(body(c.oldParagraphs)), side(body(c.newParagraphs)), kNoGate);
    EXPECT_EQ(decision.isAccepted(), c.accepted);
    // The figures hang on the rejection, so the required number is compared only for a refused
    // pair.
    if (!c.accepted) {
      ASSERT_TRUE(decision.rejection().has_value());
      EXPECT_EQ(decision.rejection()->reason, ContentUpgradeRejectionReason::readableBodyTooShort);
      EXPECT_EQ(decision.rejection()->metrics.minimumNewReadableCharacters, c.required);
    }
  }
}

TEST(ContentUpgradeCheckTest, ReadableCharactersIgnoreMarkupOutsideBlocksAndWhiteSpace) {
  // Only the paragraph counts: loose text in a div and the menu are left out, and so are the space
  // and the line break between a, b and c.
  EXPECT_EQ(readableBodyCharacterCount("<div>loose text</div><p>a b\n c</p><nav>menu</nav>"), 3);
  // The section holds the paragraphs, but their text is counted once: 2 and 2 make 4.
  EXPECT_EQ(readableBodyCharacterCount("<section><p>ab</p><p>cd</p></section>"), 4);
  EXPECT_EQ(readableBodyCharacterCount("<p>你好 world</p>"), 7);
  EXPECT_EQ(readableBodyCharacterCount(""), 0);
}

// The new side fails on both counts, with a blocking warning and 5 characters where 80 are needed.
// The reason given must be the quality, while the message still shows the length figures.
TEST(ContentUpgradeCheckTest, QualityDowngradeComesFirst) {
  const auto decision =
      contentUpgradeCheck(side(body(20)), side(body(1), {ImportWarning::appShell}), kNoGate);
  ASSERT_TRUE(decision.rejection().has_value());
  EXPECT_EQ(decision.rejection()->reason, ContentUpgradeRejectionReason::qualityDowngrade);
  EXPECT_EQ(decision.rejection()->diagnosticReason(),
            "content_upgrade_rejected_quality_downgrade: old_readable=100 new_readable=5 required=80"
            " old_quality=ok new_quality=needs_review");

  // A stored side that already needs review cannot be downgraded; length still counts.
  const auto fromReview = contentUpgradeCheck(side(body(20), {ImportWarning::badTitle}),
                                              side(body(20), {ImportWarning::appShell}), kNoGate);
  EXPECT_TRUE(fromReview.isAccepted());
  const auto shortText = contentUpgradeCheck(side(body(20), {ImportWarning::shortReadableContent}),
                                             side(body(20), {ImportWarning::fallbackUrlFetch}), kNoGate);
  EXPECT_TRUE(shortText.isAccepted()) << "non-blocking warnings keep ok";
}

// With a gate, the carried warnings no longer decide the quality; the gate's answer for each side
// does. This gate objects only to the text "thin". The new side has 150 readable characters
// against 100, so length cannot be what refuses it.
TEST(ContentUpgradeCheckTest, GateRecomputesEachSide) {
  std::vector<QualityAssessmentInput> seen;
  ImportQualityGate gate = [&seen](const QualityAssessmentInput& input) {
    seen.push_back(input);
    ImportQualityAssessment result;
    if (input.text == "thin") result.importWarnings = {ImportWarning::emptyReaderSurface};
    result.qualityStatus = qualityStatusForWarnings(result.importWarnings);
    return result;
  };
  // The stored side carries a blocking warning the gate no longer finds: it counts as ok.
  const auto decision = contentUpgradeCheck(side(body(20), {ImportWarning::badTitle}, "good"),
                                            side(body(30), {ImportWarning::fallbackUrlFetch}, "thin"), gate);
  ASSERT_TRUE(decision.rejection().has_value());
  EXPECT_EQ(decision.rejection()->reason, ContentUpgradeRejectionReason::qualityDowngrade);
  // The gate is asked once for each side, the stored one first.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].usedFallback);
  // A carried fallback_url_fetch is the one thing passed on from the warnings here: it tells the
  // gate how the content was obtained. The bad title on the stored side does not set it.
  EXPECT_TRUE(seen[1].usedFallback);
  EXPECT_EQ(seen[1].html, body(30));
  EXPECT_EQ(seen[1].contentTemplate, ImportContentTemplate::standard);
}

// 9 paragraphs are 45 characters and need 36; 7 are 35, a single character short.
TEST(ContentUpgradeCheckTest, DiagnosticReasonOfAShortBody) {
  const auto decision = contentUpgradeCheck(side(body(9)), side(body(7)), kNoGate);
  ASSERT_TRUE(decision.rejection().has_value());
  EXPECT_EQ(decision.rejection()->diagnosticReason(),
            "content_upgrade_rejected_readable_body_too_short: old_readable=45 new_readable=35 required=36"
            " old_quality=ok new_quality=ok");
}

TEST(ContentUpgradeCheckTest, ByDefaultTheImportQualityGateJudges) {
  // 120 paragraphs of five characters: 600 readable characters, a long article.
  const ContentUpgradeCandidate stored = side(body(120), {ImportWarning::badTitle});
  // 80 percent of 600 is 480, which is exactly 96 paragraphs; 95 give 475 and are refused.
  EXPECT_TRUE(contentUpgradeCheck(stored, side(body(96))).isAccepted());
  EXPECT_FALSE(contentUpgradeCheck(stored, side(body(95))).isAccepted());

  // The same text without readable blocks: nothing for the reader to show.
  std::string loose;
  // The text is as long as the stored one, but in the HTML it sits straight in a div, where the
  // readable count does not look.
  for (int i = 0; i < 120; ++i) loose += "abcde ";
  const auto decision = contentUpgradeCheck(stored, side("<div>" + loose + "</div>", {}, loose));
  ASSERT_TRUE(decision.rejection().has_value());
  EXPECT_EQ(decision.rejection()->reason, ContentUpgradeRejectionReason::qualityDowngrade);
  // The gate finds nothing wrong with the stored side, so its bad_title warning does not count.
  // Had it counted, both sides would need review and there would be no downgrade to report.
  EXPECT_EQ(decision.rejection()->metrics.oldQualityStatus, ImportQualityStatus::ok);
}

}  // namespace
}  // namespace ls
