// The design tokens follow the appearance and the system's scheme, and animation can be turned off.
#include "app/ui/design_tokens.h"

#include <gtest/gtest.h>

#include <tuple>

#include <QGlyphRun>
#include <QRawFont>
#include <QSignalSpy>
#include <QTextLayout>

#include "app/ui/app_appearance.h"
#include "app/ui/design_token_table.h"

namespace ls {
namespace {

// Works on live token objects: a test moves an input (appearance choice, desktop darkness, reduced
// motion) and reads the same getters again, while a QSignalSpy counts the notifications sent after
// it was attached. No DesignTokens object is shared between tests, so none depends on what another
// left behind. Expected colours are written as 0xRRGGBB and turned into opaque colours by the
// helper here, so 0xF5F5F7 becomes 245, 245, 247. The font tests look past the family name: they
// lay text out and ask which faces were really used. The last two tests cover the plain rules
// behind the appearance choice and the reader's theme.
QColor rgb(std::uint32_t value) { return QColor::fromRgb((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF); }

TEST(DesignTokens, ColoursFollowTheAppearanceWithoutRebuilding) {
  DesignTokens tokens{nullptr};
  tokens.setSystemIsDark(false);
  tokens.setAppearance(AppAppearance::light);
  EXPECT_EQ(tokens.lsTextPrimary(), rgb(0x1D1D1F));
  // Attached after the starting appearance is set, so the count covers only the switch from light
  // to dark.
  QSignalSpy scheme(&tokens, &DesignTokens::schemeChanged);
  tokens.setAppearance(AppAppearance::dark);
  EXPECT_EQ(scheme.count(), 1);
  EXPECT_EQ(tokens.lsTextPrimary(), rgb(0xE5E5E7));
  // The accent inverts while the accent fill stays dark.
  EXPECT_EQ(tokens.lsAccent(), rgb(0xF5F5F7));
  EXPECT_EQ(tokens.lsAccentFill(), rgb(0x2C2C2E));
  tokens.setAppearance(AppAppearance::light);
  EXPECT_EQ(tokens.lsAccent(), rgb(0x1D1D1F));
  // In light the two tokens share 0x1D1D1F, so only the dark values above can show that they are
  // separate.
  EXPECT_EQ(tokens.lsAccentFill(), rgb(0x1D1D1F));
}

TEST(DesignTokens, SystemAppearanceFollowsTheDesktopScheme) {
  DesignTokens tokens{nullptr};
  tokens.setAppearance(AppAppearance::system);
  tokens.setSystemIsDark(false);
  EXPECT_FALSE(tokens.isDark());
  QSignalSpy scheme(&tokens, &DesignTokens::schemeChanged);
  tokens.setSystemIsDark(true);
  EXPECT_TRUE(tokens.isDark());
  EXPECT_EQ(tokens.lsBgApp(), rgb(0x1E1E1E));
  EXPECT_EQ(tokens.readerTheme(), "dark");
  // An explicit light choice ignores the desktop; the reader is warm even on a dark system.
  tokens.setAppearance(AppAppearance::light);
  EXPECT_FALSE(tokens.isDark());
  EXPECT_EQ(tokens.readerTheme(), "warm");
  // Two notifications since the spy was attached: the desktop turning dark under the system
  // choice, then the explicit light choice turning isDark() back to false.
  EXPECT_EQ(scheme.count(), 2);
  // A change of the desktop scheme under an explicit choice changes no colour and says nothing.
  tokens.setSystemIsDark(false);
  EXPECT_EQ(scheme.count(), 2);
}

TEST(DesignTokens, ScrimIsTheSameTranslucentBlackInBothSchemes) {
  DesignTokens tokens{nullptr};
  for (AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
    tokens.setAppearance(appearance);
    const QColor scrim = tokens.lsBgScrim();
    // QColor::rgb() carries an alpha byte of 0xFF, which the mask drops so that only red, green
    // and blue are compared with black.
    EXPECT_EQ(scrim.rgb() & 0xFFFFFF, 0u);
    // An alpha held in 8 bits cannot be exactly 0.32: 0.32 × 255 is 81.6, and 82 / 255 is about
    // 0.3216, which the tolerance lets through.
    EXPECT_NEAR(scrim.alphaF(), 0.32, 0.005);
  }
}

TEST(DesignTokens, EveryTokenIsListedOnceWithItsPair) {
  // Adding or dropping a colour token means changing this count too.
  EXPECT_EQ(DesignTokenTable::colors.size(), 29u);
  for (std::size_t i = 0; i < DesignTokenTable::colors.size(); ++i) {
    // Starting at i + 1 keeps a name from meeting itself and compares each pair once: 406
    // comparisons for 29 entries.
    for (std::size_t j = i + 1; j < DesignTokenTable::colors.size(); ++j) {
      EXPECT_NE(DesignTokenTable::colors[i].name, DesignTokenTable::colors[j].name);
    }
  }
  auto review = DesignTokenTable::color("lsReviewItemBg");
  // An assertion that stops the test, because the next lines dereference the result and an unknown
  // name gives an empty one.
  ASSERT_TRUE(review);
  EXPECT_EQ(review->light, 0xFFF6E8u);
  EXPECT_EQ(review->dark, 0x3A2E16u);
  EXPECT_FALSE(DesignTokenTable::color("lsNoSuchToken"));
}

TEST(DesignTokens, ReduceMotionTurnsEveryDurationOff) {
  DesignTokens tokens{nullptr};
  tokens.setReduceMotion(false);
  EXPECT_EQ(tokens.lsFast(), 150);
  EXPECT_EQ(tokens.lsNormal(), 180);
  QSignalSpy motion(&tokens, &DesignTokens::motionChanged);
  tokens.setReduceMotion(true);
  // Setting the value already held must stay silent, hence one notification for two calls.
  tokens.setReduceMotion(true);
  EXPECT_EQ(motion.count(), 1);
  EXPECT_EQ(tokens.lsFast(), 0);
  EXPECT_EQ(tokens.lsNormal(), 0);
}

TEST(DesignTokens, FontsAreNotoAtTheTokenSizes) {
  DesignTokens tokens{nullptr};
  EXPECT_TRUE(tokens.fontFamily().startsWith("Noto")) << tokens.fontFamily().toStdString();
  EXPECT_EQ(tokens.lsCaption().pixelSize(), 11);
  EXPECT_EQ(tokens.lsBody().pixelSize(), 13);
  EXPECT_EQ(tokens.lsHeadline().pixelSize(), 15);
  EXPECT_EQ(tokens.lsHeadline().weight(), QFont::DemiBold);
}

// The faces a text is drawn in, and how wide it is drawn, at 100 px.
struct Drawn {
  QStringList faces;
  double width = 0;
};
// Lays the text out without painting it and reads back the glyph runs, whose raw fonts name the
// faces chosen after fallback. Faces are listed in order of first use, without repeats. At 100 px
// a width reads as a percentage of the em, so a full-width form measures about 100.
Drawn drawnIn(const QString& family, const QString& text) {
  QFont font(family);
  font.setPixelSize(100);
  QTextLayout layout(text, font);
  layout.beginLayout();
  // No width is set, so this one line takes the whole text and lineAt(0) below measures all of it.
  layout.createLine();
  layout.endLayout();
  Drawn drawn;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    if (!drawn.faces.contains(run.rawFont().familyName())) drawn.faces << run.rawFont().familyName();
  }
  drawn.width = layout.lineAt(0).naturalTextWidth();
  return drawn;
}

// Latin text keeps a Latin face, its apostrophe and dash as Latin draws them rather than as a CJK
// face's full-width forms; Chinese, its punctuation included, keeps the Chinese face. The same for
// the serif faces of the sanctuary.
TEST(DesignTokens, LatinTextUsesALatinFaceAndChineseKeepsItsOwn) {
  DesignTokens tokens{nullptr};
  for (const auto& [family, latin, chinese] :
       {std::tuple{tokens.fontFamily(), "Noto Sans", "Noto Sans CJK SC"},
        std::tuple{tokens.serifFontFamily(), "Noto Serif", "Noto Serif CJK SC"}}) {
    SCOPED_TRACE(family.toStdString());
    for (const char* text : {"New Zealand’s", "then—something"}) {
      // The whole list is compared, so a single apostrophe or dash borrowed from the CJK face adds
      // a second name and fails.
      EXPECT_EQ(drawnIn(family, QString::fromUtf8(text)).faces, QStringList{QString::fromLatin1(latin)}) << text;
    }
    EXPECT_LT(drawnIn(family, QStringLiteral("’")).width, 50) << "the apostrophe is drawn full-width";
    EXPECT_EQ(drawnIn(family, QStringLiteral("新西兰的海岸，然后。")).faces, QStringList{QString::fromLatin1(chinese)});
    EXPECT_GT(drawnIn(family, QStringLiteral("，")).width, 90) << "Chinese punctuation lost its width";
  }
}

TEST(AppAppearance, StoredTextsSelectTheChoiceAndAnythingElseFollowsTheSystem) {
  EXPECT_EQ(AppAppearances::fromStored("深色"), AppAppearance::dark);
  EXPECT_EQ(AppAppearances::fromStored("浅色"), AppAppearance::light);
  EXPECT_EQ(AppAppearances::fromStored("跟随系统"), AppAppearance::system);
  // Only the stored Chinese texts are recognised by fromStored, which falls back to system,
  // whereas fromRaw reports an unknown text as nullopt.
  EXPECT_EQ(AppAppearances::fromStored("dark"), AppAppearance::system);
  EXPECT_EQ(AppAppearances::fromStored(std::nullopt), AppAppearance::system);
  EXPECT_EQ(AppAppearances::fromRaw("Dark"), std::nullopt);
  for (AppAppearance a : AppAppearances::allCases) EXPECT_EQ(AppAppearances::fromRaw(AppAppearances::rawValue(a)), a);
  EXPECT_EQ(AppAppearances::colorScheme(AppAppearance::system), std::nullopt);
}

TEST(AppAppearance, ReaderThemeTable) {
  struct Row {
    AppAppearance appearance;
    bool systemDark;
    const char* theme;
  };
  // All six combinations; the desktop's darkness decides only in the two system rows.
  for (const Row& row : {Row{AppAppearance::dark, false, "dark"}, Row{AppAppearance::dark, true, "dark"},
                         Row{AppAppearance::system, true, "dark"}, Row{AppAppearance::system, false, "warm"},
                         Row{AppAppearance::light, true, "warm"}, Row{AppAppearance::light, false, "warm"}}) {
    EXPECT_EQ(ReaderThemeResolver::resolve(row.appearance, row.systemDark), row.theme);
  }
}

}  // namespace
}  // namespace ls
