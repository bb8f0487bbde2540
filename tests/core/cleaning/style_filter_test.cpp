// The inline-style filter and its colour arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "core/cleaning/inline_style.h"
#include "core/html/element.h"
#include "tests/core/cleaning/sanitizer_test_util.h"

namespace ls {
namespace {

// Checks the inline-style filter from the bottom up: colour parsing, luminance and contrast,
// blending, splitting a style attribute into declarations, and then sanitizeInlineStyle, whose
// colour decisions rest on those parts. The last test covers the lookup in the element tree that
// supplies an inherited background. General mode keeps a few layout properties, while WeChat mode
// also admits margins, display, line height and colours that meet its rules. Channels run from 0
// to 1, and this tolerance absorbs the rounding of divisions by 255.
constexpr double kEpsilon = 1e-9;

struct ColorCase {
  const char* input;
  // nullopt means that the text must be refused as a whole, not read as some default colour.
  std::optional<InlineCSSColor> expected;
};

// A short hex form doubles each digit, so #abc equals #aabbcc, and #abcd takes dd as its alpha.
// Numbers out of range are clamped: 300 becomes 1 and -5 becomes 0. A bad channel such as 1x
// refuses the colour, whereas an unreadable alpha falls back to opaque. Only some colour names are
// known: green is 128/255, and navy gives nothing.
TEST(StyleColor, ParsesTheUnderstoodForms) {
  const ColorCase cases[] = {
      {"black", InlineCSSColor{0, 0, 0, 1}},
      {"  WHITE !important ", InlineCSSColor{1, 1, 1, 1}},
      {"transparent", InlineCSSColor{0, 0, 0, 0}},
      {"green", InlineCSSColor{0, 128 / 255.0, 0, 1}},
      {"#abc", InlineCSSColor{0xaa / 255.0, 0xbb / 255.0, 0xcc / 255.0, 1}},
      {"#aabbcc", InlineCSSColor{0xaa / 255.0, 0xbb / 255.0, 0xcc / 255.0, 1}},
      {"#abcd", InlineCSSColor{0xaa / 255.0, 0xbb / 255.0, 0xcc / 255.0, 0xdd / 255.0}},
      {"#11223380", InlineCSSColor{0x11 / 255.0, 0x22 / 255.0, 0x33 / 255.0, 0x80 / 255.0}},
      {"#abcde", std::nullopt},
      {"#ggg", std::nullopt},
      {"#333 no-repeat", std::nullopt},
      {"red repeat", std::nullopt},
      {"rgb(50%, 0%, 0%)", InlineCSSColor{0.5, 0, 0, 1}},
      {"rgb(300, 0, 0)", InlineCSSColor{1, 0, 0, 1}},
      {"rgb(-5, 0, 0)", InlineCSSColor{0, 0, 0, 1}},
      {"rgb(0 0 0 / 50%)", InlineCSSColor{0, 0, 0, 0.5}},
      {"rgba(0, 0, 0, 0.5)", InlineCSSColor{0, 0, 0, 0.5}},
      {"rgba(0, 0, 0, 7)", InlineCSSColor{0, 0, 0, 1}},
      {"rgba(0, 0, 0, junk)", InlineCSSColor{0, 0, 0, 1}},
      {"rgb(0, 0, 0) no-repeat", InlineCSSColor{0, 0, 0, 1}},
      {"rgb(0,0)", std::nullopt},
      {"rgb(0, 0, 0, 0, 0)", std::nullopt},
      {"rgb(1x, 0, 0)", std::nullopt},
      {"rgb(0, 0", std::nullopt},
      {"hsl(0, 0%, 0%)", std::nullopt},
      {"", std::nullopt},
      {"navy", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto parsed = parsePureCssColor(c.input);
    // ASSERT, because the lines below dereference both optionals. When both are empty the row has
    // already passed and the loop moves on.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value());
    if (!parsed) continue;
    EXPECT_NEAR(parsed->red, c.expected->red, kEpsilon);
    EXPECT_NEAR(parsed->green, c.expected->green, kEpsilon);
    EXPECT_NEAR(parsed->blue, c.expected->blue, kEpsilon);
    EXPECT_NEAR(parsed->alpha, c.expected->alpha, kEpsilon);
  }
}

// The whole text has to be a number: 25.5e1 is 255 and gives 1, but a space on either side is
// refused, so callers trim first. "0,5" has to fail even where the user's locale writes decimals
// with a comma.
TEST(StyleColor, NumbersAreReadWholeInTheCLocale) {
  EXPECT_EQ(parseRgbComponent("255"), 1.0);
  EXPECT_EQ(parseRgbComponent("25.5e1"), 1.0);
  EXPECT_EQ(parseRgbComponent(" 5"), std::nullopt);
  EXPECT_EQ(parseRgbComponent("5 "), std::nullopt);
  EXPECT_EQ(parseRgbComponent("0,5"), std::nullopt);
  EXPECT_EQ(parseAlphaComponent("50%"), 0.5);
  EXPECT_EQ(parseAlphaComponent("-1"), 0.0);
  EXPECT_EQ(parseAlphaComponent("x"), std::nullopt);
}

// The two formulas for dark channels differ by less than a millionth at 0.04, so only the tight
// 1e-12 tolerance can tell which one ran. The first line also ties kPaperLuminance to kPaperColor:
// change one and the other must follow.
TEST(StyleColor, LuminanceUsesTheWcag20Threshold) {
  EXPECT_NEAR(relativeLuminance(kPaperColor), kPaperLuminance, 1e-12);
  EXPECT_NEAR(relativeLuminance({1, 1, 1, 1}), 1.0, 1e-12);
  // Alpha plays no part in luminance; a translucent colour has to be blended first.
  EXPECT_EQ(relativeLuminance({0, 0, 0, 0.3}), 0.0);
  // 0.04 lies between the 2.0 and 2.1 thresholds: the power curve applies.
  EXPECT_NEAR(relativeLuminance({0.04, 0.04, 0.04, 1}), std::pow((0.04 + 0.055) / 1.055, 2.4), 1e-12);
  // NaN counts as 0, 2 is clamped to 1 and -1 to 0, which leaves green alone with its weight of
  // 0.7152.
  EXPECT_EQ(relativeLuminance({std::nan(""), 2, -1, 1}), 0.7152);
  // White on black: (1 + 0.05) / (0 + 0.05) = 21.
  EXPECT_NEAR(contrastRatio(1, 0), 21, 1e-12);
}

TEST(StyleColor, BlendingIsSourceOver) {
  const InlineCSSColor half = InlineCSSColor{1, 1, 1, 0.5}.blended({0, 0, 0, 1});
  EXPECT_NEAR(half.red, 0.5, kEpsilon);
  EXPECT_NEAR(half.alpha, 1, kEpsilon);
  // Two fully transparent colours give an alpha of 0, by which the channels cannot be divided. The
  // result is then transparent white, whatever the inputs were.
  EXPECT_EQ((InlineCSSColor{0.2, 0.3, 0.4, 0}.blended({0, 0, 0, 0})), (InlineCSSColor{1, 1, 1, 0}));
}

// Only the first colon separates, so a:b:c has the value b:c. Property names are lower-cased,
// !important is removed in any case, and a piece without a colon, a name or a value is skipped.
TEST(StyleDeclarations, SplitTrimAndNormalise) {
  const auto declarations = parseInlineStyleDeclarations(" Font-Weight : bold !IMPORTANT ;;color:red; junk; :x; y: ;a:b:c");
  const std::vector<InlineStyleDeclaration> expected{{"font-weight", "bold"}, {"color", "red"}, {"a", "b:c"}};
  EXPECT_EQ(declarations, expected);
  EXPECT_TRUE(parseInlineStyleDeclarations(" ; ;  ").empty());
}

struct StyleCase {
  const char* name;
  const char* style;
  InlineStyleMode mode;
  // The background that ancestors supply. Empty means none is known, and a text colour then needs
  // a background in its own style to survive.
  std::optional<InlineCSSColor> inherited;
  const char* expected;
};

constexpr InlineCSSColor kNearBlack{0x22 / 255.0, 0x22 / 255.0, 0x22 / 255.0, 1};

class StyleFilter : public testing::TestWithParam<StyleCase> {};

TEST_P(StyleFilter, KeepsOnlyTheSafePart) {
  const StyleCase& c = GetParam();
  // Also fixes the written form: declarations keep their input order and are joined by a semicolon
  // and a space, with none at the end.
  EXPECT_EQ(sanitizeInlineStyle(c.style, c.mode, c.inherited), c.expected);
}

constexpr auto general = InlineStyleMode::general;
constexpr auto weChat = InlineStyleMode::weChat;

// A style's own background is considered before its text colour whatever the order: in "color:
// #fff; background: #333" the colour comes first and still passes, at a contrast of about 12.6. A
// plain background is rewritten as background-color, while one with a url or extra words is
// dropped. A failing declaration does not affect its neighbours, so margin: 0 auto goes and the
// margin-top after it stays. Values keep their spelling, as INLINE-BLOCK shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, StyleFilter,
    testing::Values(
        StyleCase{"LayoutPropertiesPassUnchanged", "text-align: center; font-weight: bold", general, {}, "text-align: center; font-weight: bold"},
        StyleCase{"ImportantIsDropped", "font-weight: bold !important", general, {}, "font-weight: bold"},
        StyleCase{"GeneralDropsColoursAndBackgrounds", "background-color: #000; color: red; border-left-color: red", general, {}, ""},
        StyleCase{"PaddingTakesAnyValue", "padding: 0 8px", general, {}, "padding: 0 8px"},
        StyleCase{"GeneralDropsWeChatProperties", "margin-top: 1.5em; display: block", general, {}, ""},
        StyleCase{"DangerousValuesFail", "padding: expression(alert(1)); margin-left: url(x); text-align: javascript:x", weChat, {}, ""},
        StyleCase{"OnlySemicolonsGiveNothing", " ; ;; ", general, {}, ""},
        StyleCase{"TextColourWithoutBackgroundIsDropped", "color: #333", weChat, {}, ""},
        StyleCase{"DarkGreyOnNearBlackFails", "color: #333", weChat, kNearBlack, ""},
        StyleCase{"WhiteOnNearBlackPasses", "color: #fff", weChat, kNearBlack, "color: #fff"},
        StyleCase{"OwnBackgroundDecidesTheTextColour", "color: #fff; background: #333", weChat, {}, "color: #fff; background-color: #333"},
        StyleCase{"MarginAutoFails", "margin: 0 auto; margin-top: 1.5em", weChat, {}, "margin-top: 1.5em"},
        StyleCase{"MarginUpToFourLengths", "margin: 0 1px -2em 3%; margin-bottom: 1px 2px 3px 4px 5px", weChat, {}, "margin: 0 1px -2em 3%"},
        StyleCase{"DisplayIgnoresCaseAndKeepsIt", "display: flex; display: INLINE-BLOCK", weChat, {}, "display: INLINE-BLOCK"},
        StyleCase{"LineHeight", "line-height: 1.75; line-height: normal; line-height: 2vh", weChat, {}, "line-height: 1.75; line-height: normal"},
        StyleCase{"BackgroundWithUrlFails", "background: url(x.png) #333", weChat, {}, ""},
        StyleCase{"BackgroundNotPureFails", "background: #333 no-repeat", weChat, {}, ""},
        StyleCase{"PureBackgroundBecomesBackgroundColor", "background: #333", weChat, {}, "background-color: #333"},
        StyleCase{"WhiteBackgroundsNeverPass", "background-color: white; background-color: #fff", weChat, {}, ""},
        StyleCase{"TranslucentBackgroundFails", "background-color: rgba(0, 0, 0, 0.5)", weChat, {}, ""},
        StyleCase{"BorderNeedsAlphaAndContrast", "border-left-color: rgba(0,0,0,0.4); border-color: #000; border-left-color: #f5f5f5", weChat, {}, "border-color: #000"},
        StyleCase{"UnknownPropertiesFail", "font-family: serif; position: fixed", weChat, {}, ""}),
    [](const testing::TestParamInfo<StyleCase>& info) { return std::string(info.param.name); });

TEST(StyleInheritedBackground, NearestReadableAncestorInWeChatOnly) {
  // The fragment owns the document, so it has to outlive the element pointers taken from it.
  const auto fragment = test::parseFragment(
      "<section style='background-color: #222'><div style='background: #fff'><p><span id=t>x</span></p></div></section>");
  const html::Element* target = fragment.first("#t");
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(inheritedReadableBackgroundColor(*target, InlineStyleMode::general), std::nullopt);
  // The walk goes up from the span, passes over the white div, because white is not accepted as a
  // background, and stops at the section's #222.
  const auto inherited = inheritedReadableBackgroundColor(*target, InlineStyleMode::weChat);
  ASSERT_TRUE(inherited.has_value());
  EXPECT_NEAR(inherited->red, 0x22 / 255.0, kEpsilon);
  // An element's own background is not inherited: the section has one, but no ancestor of it does.
  EXPECT_EQ(inheritedReadableBackgroundColor(*fragment.first("section"), InlineStyleMode::weChat), std::nullopt);
}

}  // namespace
}  // namespace ls
