/*
 * Checks the HTML page the reader shows, from the stored settings to the finished document.
 * Settings are decoded and printed as CSS variables, which the builder puts after the base style
 * sheet together with the theme, the narrow layout and the script links. The article body is then
 * the original, its translation, or both in turn. Most expectations compare exact text, so a
 * change of spacing or order in the template shows up here.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/reader/reader_html_document.h"
#include "app/reader/reader_page_scripts.h"

namespace ls {
namespace {

using ReaderHtmlDocument::TranslationMode;

// Looks for the end marker only after the start marker. A missing marker gives an empty string,
// which a caller cannot tell from empty content.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
  auto a = text.find(from);
  if (a == std::string::npos) return {};
  a += from.size();
  auto b = text.find(to, a);
  return b == std::string::npos ? std::string() : text.substr(a, b - a);
}

// Depends on the exact wrapper the builder writes. If that markup changes, this returns an empty
// string, and checks that something is absent from the body would then pass without testing
// anything.
std::string bodyOf(const std::string& page) {
  return between(page, "<div class=\"text-reader rich-reader\">", "</div></body></html>");
}

TEST(ReaderHighlightTokens, PrintsTheAlphaToTwoDecimals) {
  EXPECT_EQ(ReaderHighlightTokens::rgba(0.1), "rgba(222, 197, 141, 0.10)");
  EXPECT_EQ(ReaderHighlightTokens::rgba(0.22), "rgba(222, 197, 141, 0.22)");
  // Whole numbers are padded as well, so 1 prints as 1.00.
  EXPECT_EQ(ReaderHighlightTokens::rgba(1), "rgba(222, 197, 141, 1.00)");
}

TEST(ReadingSettingsCss, WritesTheFourDeclarations) {
  EXPECT_EQ(ReadingSettings{}.cssVars(),
            "--reader-font-size: 19px;\n--reader-line-height: 1.88;\n"
            "--reader-paragraph-spacing: 1.28em;\n--reader-content-width: 780px;");
  // Pixel sizes lose their fraction instead of being rounded: 19.9 gives 19px and 800.7 gives
  // 800px. The two ratios keep two decimals, so a spacing of 2 prints as 2.00em.
  ReadingSettings odd{19.9, 1.555, 2, 800.7, "warm"};
  EXPECT_EQ(odd.cssVars(),
            "--reader-font-size: 19px;\n--reader-line-height: 1.55;\n"
            "--reader-paragraph-spacing: 2.00em;\n--reader-content-width: 800px;");
}

TEST(ReadingSettingsCss, NumbersNoIntegerCanHoldFallBackToTheDefaults) {
  // Converting NaN or 1e300 to an integer is undefined in C++, so these must be caught before the
  // cast. The two middle values equal the defaults, which lets the whole output be compared with
  // that of default settings.
  ReadingSettings broken{std::numeric_limits<double>::quiet_NaN(), 1.88, 1.28, 1e300, "warm"};
  EXPECT_EQ(broken.cssVars(), ReadingSettings{}.cssVars());
}

TEST(ReadingSettingsDecoding, AnyMissingOrMistypedFieldGivesTheDefaults) {
  EXPECT_EQ(ReadingSettings::decode(R"({"fontSize":22,"lineHeight":1.5,"paragraphSpacing":1,"contentWidth":700,"theme":"dark"})"),
            (ReadingSettings{22, 1.5, 1, 700, "dark"}));
  // Decoding is all or nothing. Where only the font size is present, its 22 is dropped too, and
  // one field of the wrong type, such as a theme of 3, discards the four good ones.
  for (const char* stored : {"", "[]", "not json", R"({"fontSize":22})",
                             R"({"fontSize":"22","lineHeight":1.5,"paragraphSpacing":1,"contentWidth":700,"theme":"dark"})",
                             R"({"fontSize":22,"lineHeight":1.5,"paragraphSpacing":1,"contentWidth":700,"theme":3})"}) {
    EXPECT_EQ(ReadingSettings::decode(stored), ReadingSettings{}) << stored;
  }
  ReadingSettings custom{17, 1.6, 1.1, 640, "light"};
  EXPECT_EQ(ReadingSettings::decode(custom.encode()), custom);
}

TEST(ReaderHtmlDocumentBuild, AssemblesTheTemplateInOrder) {
  std::string page = ReaderHtmlDocument::build("<p>正文</p>", ReadingSettings{}, std::nullopt, "", TranslationMode::original);
  // The policy in the head is computed from the style text, so the style is taken out of the page
  // first and the expected policy is built from exactly that text.
  const std::string style = between(page, "<style>", "</style>");
  std::string head = "<!DOCTYPE html><html><head><meta charset=\"utf-8\">\n"
                     "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                     ReaderHtmlDocument::contentSecurityPolicy(style) + "\">\n"
                     "<meta name=\"color-scheme\" content=\"light\">\n<style>" + readerCSS();
  // Fatal on purpose: the checks below cut the page at offsets taken from this head, and on a
  // shorter page substr would throw.
  ASSERT_EQ(page.substr(0, head.size()), head);
  // This block follows the base sheet, which has a :root of its own. With equal specificity the
  // later rule wins in CSS, so the background becomes #fbfaf7 here and not the sheet's #ffffff.
  std::string root = "\n:root {\n--reader-bg: #fbfaf7;\n--reader-text: #242520;\n--reader-muted: #5f665f;\n"
                     "--reader-link: #1f6691;\n--reader-quote-bg: #f1f6f3;\n--reader-code-bg: #efeee8;\n"
                     "--reader-font-size: 19px;\n--reader-line-height: 1.88;\n--reader-paragraph-spacing: 1.28em;\n"
                     "--reader-content-width: 780px;\n}\n</style>\n";
  EXPECT_EQ(page.substr(head.size(), root.size()), root);
  // The head scripts are files of the page's scheme, in this order; no script text is inline.
  EXPECT_EQ(page.substr(head.size() + root.size()),
            "<script src=\"larkspan-reader://page/scripts/locate-excerpt.js\"></script>\n"
            "<script src=\"larkspan-reader://page/scripts/focus-block.js\"></script>\n"
            "<script src=\"larkspan-reader://page/scripts/image-lightbox.js\"></script>\n"
            "</head><body><div class=\"text-reader rich-reader\"><p>正文</p></div></body></html>");
  EXPECT_NE(ReaderPageScripts::headScriptAt("/scripts/locate-excerpt.js")->find("window.larkspanLocateExcerpt ="),
            std::string::npos);
  EXPECT_NE(ReaderPageScripts::headScriptAt("/scripts/focus-block.js")->find("window.__lsMoveFocus ="), std::string::npos);
  EXPECT_NE(ReaderPageScripts::headScriptAt("/scripts/image-lightbox.js")->find("ls-lightbox-overlay'"), std::string::npos);
  // Paths are matched exactly. A trailing slash, a dot segment that would resolve to a real
  // script, or another prefix finds nothing.
  for (const char* other : {"/scripts/", "/scripts/x.js", "/locate-excerpt.js", "/scripts/locate-excerpt.js/",
                            "/scripts/../scripts/focus-block.js", "/xscripts/focus-block.js"}) {
    EXPECT_FALSE(ReaderPageScripts::headScriptAt(other)) << other;
  }
}

TEST(ReaderHtmlDocumentBuild, ThemesAndNarrowLayout) {
  struct Case {
    std::string theme;
    std::optional<double> width;
    std::string background;
    bool dark;
    bool narrow;
  };
  // Theme names are case sensitive, and unknown or empty ones get the warm background. The narrow
  // layout includes its limit: 820 is narrow, 820.5 is not, and a missing width counts as wide.
  const Case cases[] = {
      {"warm", std::nullopt, "#fbfaf7", false, false}, {"Dark", std::nullopt, "#fbfaf7", false, false},
      {"", 1200, "#fbfaf7", false, false},             {"light", 820.5, "#ffffff", false, false},
      {"dark", 820, "#1f211d", true, true},             {"sepia", 400, "#fbfaf7", false, true},
  };
  for (const auto& c : cases) {
    ReadingSettings settings;
    settings.theme = c.theme;
    std::string page = ReaderHtmlDocument::build("<p>x</p>", settings, c.width, "", TranslationMode::original);
    SCOPED_TRACE(c.theme);
    EXPECT_NE(page.find("--reader-bg: " + c.background + ";"), std::string::npos);
    EXPECT_EQ(page.find("content=\"dark\"") != std::string::npos, c.dark);
    EXPECT_EQ(page.find("--reader-border: #38383a;") != std::string::npos, c.dark);
    // The narrow font size is written after the regular variables in the same block, so 18px
    // overrides the earlier 19px.
    EXPECT_EQ(page.find("--reader-content-width: 780px;\n--reader-font-size: 18px;\n}") != std::string::npos, c.narrow);
    // The closing style tag is part of the match, which pins the narrow body rule to the end of
    // the sheet, where it overrides earlier body rules of equal weight.
    EXPECT_EQ(page.find("\nbody { padding: 28px 18px 120px; }\n</style>") != std::string::npos, c.narrow);
  }
}

TEST(ReaderHtmlDocumentBuild, DarkOverrideOutranksTheFocusGuard) {
  std::string css = ReaderHtmlDocument::darkThemeOverrideCss(true);
  EXPECT_NE(css.find("::selection { background-color: rgba(222, 197, 141, 0.22); }"), std::string::npos);
  // Repeating a class in a selector matches the same elements but raises the specificity, which
  // decides between competing rules that are both marked !important.
  EXPECT_NE(css.find(".rich-reader.rich-reader .reader-focus-block.reader-focus-block"), std::string::npos);
  EXPECT_NE(css.find("box-shadow: 0 0 0 6px rgba(222, 197, 141, 0.10) !important;"), std::string::npos);
  EXPECT_EQ(ReaderHtmlDocument::darkThemeOverrideCss(false), "");
}

TEST(ReaderHtmlDocumentTranslation, ModesAndFallbacks) {
  // Three closing p tags against five in the translation, so the bilingual case has translated
  // paragraphs left over.
  const std::string original = "<h2>Title</h2><p>One <b>bold</b></p><p>Two</p><p>Three</p>";
  const std::string translation = "<p>一</p><p>二</p><p>三</p><p>四</p><p>五</p>";
  auto body = [&](std::string_view translated, TranslationMode mode) {
    return bodyOf(ReaderHtmlDocument::build(original, ReadingSettings{}, std::nullopt, translated, mode));
  };
  EXPECT_EQ(body(translation, TranslationMode::original), original);
  EXPECT_EQ(body("", TranslationMode::translation), original);
  EXPECT_EQ(body("", TranslationMode::bilingual), original);
  EXPECT_NE(body(translation, TranslationMode::translation).find("<p>五</p>"), std::string::npos);
  // The heading does not end a paragraph, so its text runs into the next one as "TitleOne bold",
  // and inline tags are lost. Pairs follow by position; the fourth and fifth translations have no
  // partner and are added at the end.
  EXPECT_EQ(body(translation, TranslationMode::bilingual),
            "<p>TitleOne bold</p>\n<p class=\"ls-translation\">一</p>\n<p>Two</p>\n<p class=\"ls-translation\">二</p>\n"
            "<p>Three</p>\n<p class=\"ls-translation\">三</p>\n<p class=\"ls-translation\">四</p>\n"
            "<p class=\"ls-translation\">五</p>\n");
  // A translation without any paragraph text leaves the article as stored.
  EXPECT_EQ(body("<p> </p><div><br></div>", TranslationMode::bilingual), original);
  // A translation of one blank is the whole body: the article text disappears.
  EXPECT_EQ(body(" ", TranslationMode::translation).find("One"), std::string::npos);
}

TEST(ReaderHtmlDocumentTranslation, AnAiTranslationCannotBringScriptIntoThePage) {
  // Mixes wanted text with a script, event attributes, a javascript link, a frame, and an image
  // tag that is never closed properly, since broken markup has to be handled as well.
  const std::string hostile =
      "<p>好的</p><script>window.webkit.messageHandlers.larkspanSelection.postMessage(1)</script>"
      "<p onclick=\"alert(1)\">点我</p><img src=x onerror=alert(1)><a href=\"javascript:alert(1)\">链接</a>"
      "<iframe src=\"https://evil.example\"></iframe><p>断开的<img src=y onerror=alert(2)</p>";
  // Both modes that show the translation are run, because one uses it as the whole body and the
  // other splits it into paragraphs.
  for (auto mode : {TranslationMode::translation, TranslationMode::bilingual}) {
    std::string body = bodyOf(ReaderHtmlDocument::build("<p>Good</p><p>Click</p><p>Broken</p>", ReadingSettings{},
                                                        std::nullopt, hostile, mode));
    SCOPED_TRACE(ReaderHtmlDocument::toRaw(mode));
    // The harmless text must survive. Without this check, an empty body or a fallback to the
    // original would satisfy all the absence checks below.
    EXPECT_NE(body.find("好的"), std::string::npos);
    EXPECT_EQ(body.find("<script"), std::string::npos);
    EXPECT_EQ(body.find("onclick="), std::string::npos);
    EXPECT_EQ(body.find("onerror="), std::string::npos);
    EXPECT_EQ(body.find("javascript:"), std::string::npos);
    EXPECT_EQ(body.find("<iframe"), std::string::npos);
  }
}

TEST(ReaderHtmlDocumentParagraphs, SplitsLikeTheStoredMarkupReads) {
  using V = std::vector<std::string>;
  // Tag names match in any letter case, attributes are ignored, and entities stay encoded, so the
  // pieces are still markup and not plain text.
  EXPECT_EQ(ReaderHtmlDocument::splitParagraphs("<DIV class=a>One</DIV><Div>Two &amp; more</div>"),
            (V{"One", "Two &amp; more"}));
  // A closing li ends a piece just as p and div do, while the link tag is removed and its text
  // kept.
  EXPECT_EQ(ReaderHtmlDocument::splitParagraphs("<p>A <a href=\"x\">link</a></p>\n<ul><li>item</li></ul>"),
            (V{"A link", "item"}));
  // Pieces that are empty or blank after their tags are removed are left out, so they cannot shift
  // the pairing of original and translation.
  EXPECT_EQ(ReaderHtmlDocument::splitParagraphs("<p></p><p>  </p>"), V{});
  // A piece whose first ">" ends it stays whole before its tags are removed.
  EXPECT_EQ(ReaderHtmlDocument::splitParagraphs("text>"), (V{"text>"}));
}

TEST(ReaderHtmlDocumentModes, RawValuesRoundTrip) {
  // Loops over the list of modes, so a mode added there is covered without changing this test.
  for (auto mode : ReaderHtmlDocument::kAllTranslationModes) {
    EXPECT_EQ(ReaderHtmlDocument::fromRaw(ReaderHtmlDocument::toRaw(mode)), mode);
  }
  // Raw values are case sensitive, and an unknown one gives no value instead of a default mode.
  EXPECT_EQ(ReaderHtmlDocument::fromRaw("Bilingual"), std::nullopt);
}

TEST(ReaderStyleSheet, KeepsTheThemeHooksAndTheLegacyGuards) {
  const std::string& css = readerCSS();
  // Comparing addresses shows that both calls return the same string object, not a fresh copy of
  // the sheet.
  EXPECT_EQ(&css, &readerCSS());
  EXPECT_TRUE(css.starts_with("\n:root {\n  --reader-bg: #ffffff;"));
  EXPECT_NE(css.find(".rich-reader [style*=\"background-color\"]:not([data-larkspan-source=\"wechat\"] *)"),
            std::string::npos);
  EXPECT_NE(css.find(".rich-reader pre > code.language-js::before { content: \"JavaScript\"; }"), std::string::npos);
  // A plus sign is a combinator in CSS selectors, so the class name needs a backslash before each
  // one; the C++ literal doubles those backslashes.
  EXPECT_NE(css.find(".rich-reader pre > code.language-c\\+\\+::before { content: \"C++\"; }"), std::string::npos);
  EXPECT_NE(css.find("background: rgba(222, 197, 141, 0.14) !important;"), std::string::npos);
  EXPECT_NE(css.find("::selection { color: inherit; background: rgba(222, 197, 141, 0.30); }"), std::string::npos);
  EXPECT_NE(css.find("M8 5.5v13l11-6.5z"), std::string::npos);
}

}  // namespace
}  // namespace ls
