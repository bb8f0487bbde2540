/*
 * Pins which warnings an imported article earns and whether they send it to review. The small
 * builders make text and HTML of exact lengths, input() packs them with a URL and capture details,
 * and assessImportQuality turns that into an ordered warning list and a status. A large table
 * covers the length limits and the site rules, and separate tests cover ChatGPT captures, where
 * marker attributes are weighed against the stored turns. The last test calls the single
 * predicates directly, for inputs that the table does not reach.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/importing/assess_import_quality.h"

namespace ls {
namespace {

using W = ImportWarning;
using T = ImportContentTemplate;

constexpr const char* kWeb = "https://example.com/post";
constexpr const char* kChatGpt = "https://chatgpt.com/c/1";
constexpr const char* kX = "https://x.com/someone/status/1";
constexpr const char* kFeishu = "https://team.feishu.cn/docx/1";

// Uses one-byte letters without blanks, so the byte count equals the character count and the
// boundary rows hit their limits exactly.
std::string letters(std::size_t count) { return std::string(count, 'a'); }
std::string paragraph(std::size_t count) { return "<p>" + letters(count) + "</p>"; }

// HTML of exactly `length` characters whose only readable text is "hello".
std::string paddedHtml(std::size_t length) {
  // The head is 16 characters and the closing "-->" is 3, so a length of 801 leaves 782 filler
  // letters. The length must be at least 19: below that the unsigned subtraction wraps round to a
  // huge count.
  const std::string head = "<p>hello</p><!--";
  return head + std::string(length - head.size() - 3, 'x') + "-->";
}

// The defaults describe an ordinary web page: standard template, no fallback, no separate capture
// HTML. A case then names only what it departs from.
QualityAssessmentInput input(std::string text, std::string html, std::string url = kWeb, T contentTemplate = T::standard,
                             bool usedFallback = false, std::optional<std::string> captureHtml = std::nullopt) {
  QualityAssessmentInput in;
  in.text = std::move(text);
  in.html = std::move(html);
  in.captureMetadataHtml = std::move(captureHtml);
  in.usedFallback = usedFallback;
  in.sourceUrl = std::move(url);
  in.contentTemplate = contentTemplate;
  return in;
}

// Stability and reason follow from completeness, so the markers agree with each other in both
// forms. The count, manifest and role sequence announce a user turn and an assistant turn whatever
// the body holds, which lets a caller pass a body that contradicts them.
std::string chatGptArticle(const std::string& completeness, const std::string& body) {
  const bool complete = completeness == "complete";
  return "<article data-larkspan-source=\"chatgpt\" data-ls-capture-completeness=\"" + completeness +
         "\" data-ls-capture-stability=\"" + (complete ? "stable" : "unstable") +
         "\" data-ls-capture-reason=\"" + (complete ? "" : "unstable") +
         "\" data-ls-turn-count=\"2\" data-ls-turn-manifest=\"0:user,1:assistant\""
         " data-ls-role-sequence=\"user,assistant\" data-ls-active-branch-fingerprint=\"fnv1a32:deadbeef\">" +
         body + "</article>";
}

// Two turns of 300 letters make 600, above the 500 at which length warnings stop, and their roles
// follow the order announced by chatGptArticle. A warning on this body therefore comes from the
// capture rules and not from its length.
const std::string kTwoTurns =
    "<section data-ls-turn=\"user\">" + paragraph(300) + "</section><section data-ls-turn=\"assistant\">" +
    paragraph(300) + "</section>";

TEST(AssessImportQualityTest, EdgeCases) {
  struct Case {
    const char* name;
    QualityAssessmentInput input;
    std::vector<W> warnings;
  };
  // Text length falls into bands: 199 letters give shortText, 200 to 499 give shortReadableContent
  // and 500 give nothing. Headings count only while no paragraph has text: 250 heading letters
  // alone reach the middle band, but 300 beside a 50-letter paragraph are judged by the 50. An X
  // text ending in dots counts as a cut preview at 319 characters and no longer at 320. Little
  // text in HTML of 801 characters adds appShell, while 800 does not.
  const std::vector<Case> cases = {
      {"nothing captured", input("", ""), {W::shortText, W::emptyDomText, W::emptyReaderSurface}},
      {"short post, WeChat template", input(letters(60), paragraph(60), kWeb, T::wechatShortPost), {}},
      {"short post, standard template", input(letters(60), paragraph(60)), {W::shortText}},
      {"WeChat template under its minimum", input(letters(49), paragraph(49), kWeb, T::wechatShortPost), {W::shortText}},
      {"300 characters", input(letters(300), paragraph(300)), {W::shortReadableContent}},
      {"499 characters", input(letters(499), paragraph(499)), {W::shortReadableContent}},
      {"500 characters", input(letters(500), paragraph(500)), {}},
      {"exactly the minimum", input(letters(200), paragraph(200)), {W::shortReadableContent}},
      {"one under the minimum", input(letters(199), paragraph(199)), {W::shortText}},
      {"long article by fallback", input(letters(900), paragraph(900), kWeb, T::standard, true), {W::fallbackUrlFetch}},
      {"large HTML, little text", input("hello", paddedHtml(801)), {W::shortText, W::appShell}},
      {"800 characters of HTML", input("hello", paddedHtml(800)), {W::shortText}},
      {"blank blocks, long plain text", input(letters(600), "<p> </p><div>" + letters(600) + "</div>"),
       {W::shortText}},
      {"headings only", input(letters(250), "<h1>" + letters(250) + "</h1>"), {W::shortReadableContent}},
      {"headings and a short paragraph", input(letters(350), "<h1>" + letters(300) + "</h1>" + paragraph(50)),
       {W::shortText}},
      {"plain text without blocks", input(letters(600), "<div>" + letters(600) + "</div>"), {W::emptyReaderSurface}},
      {"supported capture marker, any case",
       input(letters(600), "<div data-larkspan-source=\"WeChat\">" + letters(600) + "</div>"), {}},
      {"unsupported capture marker",
       input(letters(600), "<div data-larkspan-source=\"blog\">" + letters(600) + "</div>"), {W::emptyReaderSurface}},
      {"site with its own capture", input(letters(600), "<div>" + letters(600) + "</div>", kX), {}},
      {"ChatGPT fallback that got nothing", input("", "", kChatGpt, T::standard, true),
       {W::shortText, W::emptyDomText, W::fallbackUrlFetch, W::authWall, W::emptyReaderSurface}},
      {"ChatGPT log-in wall", input("Log in to get answers\nbased on saved chats " + letters(600), paragraph(600), kChatGpt),
       {W::authWall}},
      {"X preview cut short", input("Something happened today...", "<p>Something happened today...</p>", kX),
       {W::shortText, W::truncatedPreview}},
      {"X preview with an ellipsis character", input("Something happened\u2026", "<p>x</p>", kX),
       {W::shortText, W::truncatedPreview}},
      {"the same text elsewhere", input("Something happened today...", "<p>Something happened today...</p>"),
       {W::shortText}},
      {"long X text ending in dots", input(letters(317) + "...", paragraph(320), kX), {W::shortReadableContent}},
      {"X text of 319 characters", input(letters(316) + "...", paragraph(319), kX),
       {W::shortReadableContent, W::truncatedPreview}},
      {"image with a blank source", input(letters(600), paragraph(600) + "<img src=\"  \">"), {W::missingImages}},
      {"image with a line break as source", input(letters(600), paragraph(600) + "<img src=\"\n\">"), {}},
      {"image without a source", input(letters(600), paragraph(600) + "<img alt=\"x\">"), {W::missingImages}},
      {"partial Feishu document",
       input(letters(600), paragraph(600) + "<div class=\"bear-virtual-renderUnit-placeholder\"></div>", kFeishu),
       {W::partialVirtualDocument}},
      {"Feishu marker on another site",
       input(letters(600), paragraph(600) + "<div class=\"virtual-renderUnit-placeholder\"></div>"), {}},
      {"the app's own short sample", input(letters(60), paragraph(60), "ls-sample://welcome"), {}},
      {"a sample of 300 characters", input(letters(300), paragraph(300), "LS-Sample://guide"), {}},
      {"a sample that lost its text", input("", "", "ls-sample://welcome"), {W::emptyDomText, W::emptyReaderSurface}},
      {"the sample scheme in another place", input(letters(60), paragraph(60), "https://x.test/ls-sample://a"),
       {W::shortText}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto assessment = assessImportQuality(c.input);
    // Vector equality also checks order and duplicates, so a new warning has to be emitted at a
    // fixed place among the others.
    EXPECT_EQ(assessment.importWarnings, c.warnings);
    bool blocking = false;
    // The expected status is worked out with isBlocking itself. This proves that one blocking
    // warning is enough for needsReview, but it does not pin which warnings block; changing that
    // set would pass here.
    for (W warning : c.warnings) blocking = blocking || isBlocking(warning);
    EXPECT_EQ(assessment.qualityStatus, blocking ? ImportQualityStatus::needsReview : ImportQualityStatus::ok);
  }
}

TEST(AssessImportQualityTest, IncompleteChatGPTCaptureOverrulesTheLengthRules) {
  // The visible text is 29 characters and the comment pushes the HTML past 800, which on another
  // page would give shortText and appShell. Neither is expected, since an incomplete capture is
  // reported as extractorFailed instead. The log-in phrase and the empty image source still add
  // their own warnings.
  const std::string html = chatGptArticle("incomplete", "<p>hi</p><img src=\"\">") + "<!--" + letters(900) + "-->";
  const auto assessment =
      assessImportQuality(input("get responses tailored to you", html, kChatGpt, T::standard, false));
  EXPECT_EQ(assessment.importWarnings, (std::vector<W>{W::authWall, W::extractorFailed, W::missingImages}));
  EXPECT_EQ(assessment.qualityStatus, ImportQualityStatus::needsReview);
}

TEST(AssessImportQualityTest, CompleteChatGPTCaptureIsCheckedAgainstTheCleanedTurns) {
  const std::string complete = chatGptArticle("complete", kTwoTurns);
  // No capture HTML is passed, so the one string supplies both the markers and the turns to
  // compare them with.
  EXPECT_EQ(assessImportQuality(input(letters(600), complete, kChatGpt)).importWarnings, std::vector<W>{});

  // The cleaning lost a turn: the markers announce two.
  const std::string oneTurn = chatGptArticle("complete", "<section data-ls-turn=\"user\">" + paragraph(600) + "</section>");
  // The single turn holds 600 letters, so the length rules stay quiet and extractorFailed can come
  // only from finding one turn where two were announced.
  EXPECT_EQ(assessImportQuality(input(letters(600), oneTurn, kChatGpt)).importWarnings,
            std::vector<W>{W::extractorFailed});

  // The markers are read from the capture when the caller has it, the turns from the cleaned HTML.
  const std::string cleaned = kTwoTurns;
  // The cleaned HTML carries no marker article here. Without the capture argument there would be
  // no markers to hold its turns against.
  EXPECT_EQ(assessImportQuality(input(letters(600), cleaned, kChatGpt, T::standard, false, complete)).importWarnings,
            std::vector<W>{});
  // The stored turns are the same good pair as before; the incomplete marker in the capture is
  // enough to fail the extraction.
  EXPECT_EQ(assessImportQuality(input(letters(600), cleaned, kChatGpt, T::standard, false,
                                      chatGptArticle("incomplete", "")))
                .importWarnings,
            std::vector<W>{W::extractorFailed});
  // Markers elsewhere than on a ChatGPT page are not read.
  EXPECT_EQ(assessImportQuality(input(letters(600), chatGptArticle("incomplete", paragraph(600)))).importWarnings,
            std::vector<W>{});
}

TEST(AssessImportQualityTest, SameInputSameAnswer) {
  // The input raises five warnings at once, so a result depending on state kept between calls or
  // on unstable ordering has many places to show. The whole assessment is compared, status
  // included.
  const auto in = input("", "", kChatGpt, T::standard, true);
  const auto first = assessImportQuality(in);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(assessImportQuality(in), first);
}

TEST(AssessImportQualityTest, Predicates) {
  // Blank text means a log-in wall only when the page is ChatGPT and the fallback fetched it; the
  // next two lines each remove one of these conditions.
  EXPECT_TRUE(isAuthWallText(kChatGpt, "  \n ", true));
  EXPECT_FALSE(isAuthWallText(kChatGpt, "", false));
  EXPECT_FALSE(isAuthWallText(kWeb, "", true));
  // The phrase is matched without regard to case, and a run of blanks counts as one. The
  // chat.openai.com host is treated like chatgpt.com.
  EXPECT_TRUE(isAuthWallText("https://chat.openai.com/", "GET RESPONSES   TAILORED to you", false));
  // Blank text has no ending to judge, so it is not a cut preview. The next line shows that
  // surrounding blanks are dropped before the closing dots are looked for.
  EXPECT_FALSE(isTruncatedXPreview(kX, "   "));
  EXPECT_TRUE(isTruncatedXPreview("https://mobile.twitter.com/a", "  Wait for it...\n"));
  EXPECT_FALSE(hasImagePlaceholders(" \t "));
  // A source holding only a tab counts as blank, whereas the table above shows that a line break
  // does not.
  EXPECT_TRUE(hasImagePlaceholders("<img src=\"\t\">"));
  EXPECT_FALSE(isPartialFeishuVirtualDocument(kWeb, "larkspan-partial-virtual-document"));
  EXPECT_TRUE(isPartialFeishuVirtualDocument(kFeishu, "<div larkspan-partial-virtual-document></div>"));
  // A supported marker is not enough without captured text, and the next line shows that with text
  // it works even on an ordinary host.
  EXPECT_FALSE(hasSiteSpecificCapturedText("<div data-larkspan-source=\"x\"></div>", " ", kWeb));
  EXPECT_TRUE(hasSiteSpecificCapturedText("<div data-larkspan-source=\"X\"></div>", "text", kWeb));
}

}  // namespace
}  // namespace ls
