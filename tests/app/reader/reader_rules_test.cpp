/*
 * Checks the reader's small decision rules by passing values in and comparing what comes out; no
 * page, window or database is involved. The first tests cover the JSON messages the page script
 * sends, where a malformed message must give no value at all. The others cover keyboard shortcuts,
 * the reload key, re-reading, the translation mode, banners and which links may be opened outside.
 */
#include <gtest/gtest.h>

#include "app/reader/reader_pane_rules.h"
#include "app/reader/reader_script_messages.h"

namespace ls {
namespace {

// Two kinds of "nothing" are told apart. A JSON object whose text is missing or not a string gives
// an empty selection, while input that is not an object, or not valid JSON, gives nullopt. Markup
// inside the text comes back unchanged, as plain characters.
TEST(ReaderScriptMessages, SelectionMessagesAreCheckedForShape) {
  struct Case {
    std::string json;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {R"({"text":"选中的文字","rect":{"x":1,"y":2,"width":3,"height":4}})", "选中的文字"},
      {R"({"text":""})", ""},
      {R"({"text":42})", ""},
      {R"({"rect":null})", ""},
      {R"({"text":"<img src=x onerror=alert(1)>"})", "<img src=x onerror=alert(1)>"},
      {R"("plain string")", std::nullopt},
      {"[1,2]", std::nullopt},
      {"{broken", std::nullopt},
      {"\"\xff\"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SelectionCoordinator::selectedText(c.json), c.text) << c.json;
  // The text alone is as long as the limit and the JSON around it adds 11 bytes, so the message is
  // too long although it is well formed.
  std::string huge = R"({"text":")" + std::string(kReaderScriptMessageMaxBytes, 'a') + R"("})";
  EXPECT_EQ(SelectionCoordinator::selectedText(huge), std::nullopt);
}

// Numbers outside 0 to 1 are pulled to the nearer end: 7 becomes 1.0 and -1e300 becomes 0.0. A
// number in quotes, null, a missing field or a bare number is refused.
TEST(ReaderScriptMessages, ScrollMessagesNeedANumber) {
  struct Case {
    std::string json;
    std::optional<double> pct;
  };
  const Case cases[] = {
      {R"({"pct":0.5})", 0.5}, {R"({"pct":0})", 0.0},        {R"({"pct":1})", 1.0},
      {R"({"pct":7})", 1.0},   {R"({"pct":-1e300})", 0.0},   {R"({"pct":"0.5"})", std::nullopt},
      {R"({"pct":null})", std::nullopt}, {"0.5", std::nullopt}, {"{}", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ScrollPositionCoordinator::scrollFraction(c.json), c.pct) << c.json;
}

// A key acts when an article is open, no modifier is held and the focus is on the page. No
// responder, or an empty name, counts as the page, as do the web view class names; text editors
// and the plain window do not. Letters match in either case, so "K" moves to the previous block.
TEST(ReaderBlockShortcuts, KeysTakenOnlyFromThePage) {
  using O = ReaderBlockShortcutPresentation::KeyOutcome;
  using S = std::optional<std::string>;
  struct Case {
    bool article;
    S responder;
    bool modifiers;
    S characters;
    O outcome;
  };
  const Case cases[] = {
      {true, std::nullopt, false, "j", O::moveNext},
      {true, "", false, "K", O::movePrevious},
      {true, "QQuickWebEngineView", false, "j", O::moveNext},
      {true, "WKContentView", false, "h", O::highlight},
      {true, "RenderWidgetHostViewQtDelegateItem", false, "a", O::askAi},
      {true, "WKWebView", false, "E", O::complete},
      {true, "WKWebView", true, "e", O::passOn},
      {true, "WKWebView", true, "j", O::passOn},
      {true, "QQuickTextEdit", false, "j", O::passOn},
      {true, "NSTextView", false, "h", O::passOn},
      {true, "QQuickWindowQmlImpl", false, "j", O::passOn},
      {true, std::nullopt, false, std::nullopt, O::passOn},
      {true, std::nullopt, false, "x", O::passOn},
      {false, std::nullopt, false, "j", O::passOn},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReaderBlockShortcutPresentation::outcome(c.article, c.responder, c.modifiers, c.characters), c.outcome)
        << c.responder.value_or("(none)") << " " << c.characters.value_or("(none)");
  }
}

TEST(ReaderPaneRules, ReloadKeyAndReReading) {
  EXPECT_EQ(ReaderContentReloadIdentity::key(42, false), "42-false");
  // Without an article the id part of the key is -1.
  EXPECT_EQ(ReaderContentReloadIdentity::key(std::nullopt, true), "-1-true");
  // A default Timestamp is enough: what counts is that a completion time is present, not its
  // value.
  const std::optional<Timestamp> completed = Timestamp{};
  EXPECT_TRUE(ReaderReReadPresentation::shouldStartReadingSession(std::nullopt));
  EXPECT_FALSE(ReaderReReadPresentation::shouldStartReadingSession(completed));
  EXPECT_FALSE(ReaderReReadPresentation::showsCompleteAction(completed, true));
  EXPECT_TRUE(ReaderReReadPresentation::showsCompleteAction(std::nullopt, true));
  EXPECT_FALSE(ReaderReReadPresentation::showsGrowthPoint(std::nullopt, false));
  EXPECT_TRUE(ReaderReReadPresentation::showsGrowthPoint(std::nullopt, true));
}

// The page shows the original unless three things hold: the language is known and is not "zh",
// there is translated text, and the preference is spelled exactly "bilingual" or "translation".
TEST(ReaderPaneRules, TranslationModeForThePage) {
  using M = ReaderHtmlDocument::TranslationMode;
  EXPECT_EQ(ReaderTranslationPresentation::translationMode("zh", "译文", "bilingual"), M::original);
  EXPECT_EQ(ReaderTranslationPresentation::translationMode("", "译文", "bilingual"), M::original);
  EXPECT_EQ(ReaderTranslationPresentation::translationMode("en", "", "bilingual"), M::original);
  EXPECT_EQ(ReaderTranslationPresentation::translationMode("en", "译文", "bilingual"), M::bilingual);
  EXPECT_EQ(ReaderTranslationPresentation::translationMode("en", "译文", "translation"), M::translation);
  EXPECT_EQ(ReaderTranslationPresentation::translationMode("en", "译文", "Bilingual"), M::original);
  EXPECT_FALSE(ReaderTranslationPresentation::showsTranslationRow("EN"));
  EXPECT_FALSE(ReaderTranslationPresentation::showsPicker("en", ""));
  // A single space counts as translated text; the rule tests for empty without trimming.
  EXPECT_TRUE(ReaderTranslationPresentation::showsPicker("en", " "));
}

TEST(ReaderPaneRules, BannersAndLinks) {
  EXPECT_FALSE(ReaderFeedbackTimings::showsResumeIndicator(std::nullopt));
  // The limit itself is still too little: 0.01 shows no indicator, 0.011 does.
  EXPECT_FALSE(ReaderFeedbackTimings::showsResumeIndicator(0.01));
  EXPECT_TRUE(ReaderFeedbackTimings::showsResumeIndicator(0.011));
  EXPECT_NE(ReaderJumpFeedbackContent::locating(), ReaderJumpFeedbackContent::found());
  EXPECT_TRUE(ReaderJumpFeedbackContent::notFound().isWarning);
  EXPECT_EQ(ReaderLinkPolicy::externalUrlToOpen("https://example.com/a"), "https://example.com/a");
  // The reader's own page and image schemes are refused here along with script, file and mail
  // links.
  for (const char* refused : {"javascript:alert(1)", "file:///etc/passwd", "larkspan-reader://page/x.html",
                              "larkspan-image://article-images/00", "mailto:a@b.c"}) {
    EXPECT_EQ(ReaderLinkPolicy::externalUrlToOpen(refused), std::nullopt) << refused;
  }
}

}  // namespace
}  // namespace ls
