// Every mark the interface draws (symbols, arrows, dingbats, emoji) has a glyph in the fonts this
// machine draws with; a missing one shows as a crossed box, for instance every emoji when no
// colour emoji font is installed.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFont>
#include <QGlyphRun>
#include <QTextLayout>

#include <map>
#include <utility>
#include <vector>
#include <string>
#include <string_view>

#include "app/services/askai/ai_streaming_controller.h"
#include "app/library/reading_stats_presentation.h"
#include "app/ui/design_tokens.h"
#include "core/sanctuary/focus_sanctuary_catalog.h"

namespace ls {
namespace {

// Letters, digits, punctuation and Chinese text come from the text fonts; what is left are marks.
bool isMark(char32_t c) {
  if (c < 0x2190) return false;
  const auto within = [c](char32_t first, char32_t last) { return c >= first && c <= last; };
  return !within(0x2E80, 0xA4CF) && !within(0xAC00, 0xD7AF) && !within(0xF900, 0xFAFF) &&
         !within(0xFE00, 0xFE0F) && !within(0xFF00, 0xFFEF);
}

bool drawn(const QFont& font, char32_t mark) {
  QTextLayout layout(QString::fromUcs4(&mark, 1), font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  if (runs.isEmpty()) return false;
  for (const QGlyphRun& run : runs) {
    for (const quint32 glyph : run.glyphIndexes()) {
      if (glyph == 0) return false;
    }
  }
  return true;
}

// Mark → where it is drawn.
using Marks = std::map<char32_t, std::string>;

void collect(Marks& marks, const QString& text, const std::string& where) {
  for (const char32_t c : text.toUcs4()) {
    if (isMark(c)) marks.emplace(c, where);
  }
}

void collect(Marks& marks, std::string_view text, const std::string& where) {
  collect(marks, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), where);
}

TEST(InterfaceGlyphs, EveryMarkTheInterfaceDrawsHasAGlyph) {
  Marks marks;
  int views = 0;
  QDirIterator qml(QStringLiteral(":/Tindrel"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
  while (qml.hasNext()) {
    QFile file(qml.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    collect(marks, QString::fromUtf8(file.readAll()), file.fileName().toStdString());
    ++views;
  }
  ASSERT_GT(views, 50) << "the interface's QML files are not in the resources";
  // Marks that come from the app's code rather than its views.
  for (const auto& card : ReadingStatsPresentation::cards(ReadingStatsSummary{})) {
    collect(marks, card.emoji, "reading statistics card " + card.label);
  }
  for (const auto& species : FocusSanctuarySpeciesAssets::all()) {
    collect(marks, species.emoji, "focus sanctuary species " + species.species);
  }
  collect(marks, FocusSanctuarySpeciesAssets::fallbackEmoji, "focus sanctuary fallback");
  collect(marks, AiStreamingController::failedAnswerWarning, "interrupted answer warning");

  DesignTokens tokens{nullptr};
  const QFont font(tokens.fontFamily());
  for (const auto& [mark, where] : marks) {
    EXPECT_TRUE(drawn(font, mark)) << "no font draws U+" << std::hex << std::uppercase
                                   << static_cast<std::uint32_t>(mark) << " ("
                                   << QString::fromUcs4(&mark, 1).toStdString() << ") of " << where;
  }
}

// Every emoji the interface shows comes from the colour font, whatever symbol font also carries
// its code point (⏱ and 📚 are in Noto Sans Symbols2, drawn black and lost in dark mode); text
// and the text-style marks keep the text face.
TEST(InterfaceGlyphs, EmojiAreDrawnInColourAndMarksInTheTextFace) {
  DesignTokens tokens{nullptr};
  ASSERT_EQ(tokens.emojiFontFamily(), QStringLiteral("Noto Color Emoji"));
  std::vector<std::pair<std::string, std::string>> emoji;
  for (const auto& card : ReadingStatsPresentation::cards(ReadingStatsSummary{})) emoji.emplace_back(card.emoji, card.label);
  for (const auto& species : FocusSanctuarySpeciesAssets::all()) emoji.emplace_back(species.emoji, species.species);
  for (const char* more : {"❗", "⌛", "🔑", "🐾", "🌙", "👍🏽", "👩‍💻", "🇨🇳"}) emoji.emplace_back(more, more);
  for (const auto& [text, where] : emoji) {
    const QString shown = QString::fromStdString(text);
    EXPECT_EQ(tokens.familyFor(shown), tokens.emojiFontFamily()) << where;
    QFont font(tokens.familyFor(shown));
    QTextLayout layout(shown, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    // The pictograph's own run; a variation selector may come from another face, never the symbols'.
    QStringList faces;
    for (const QGlyphRun& run : layout.glyphRuns()) faces << run.rawFont().familyName();
    EXPECT_TRUE(faces.contains("Noto Color Emoji")) << where << ": " << faces.join(", ").toStdString();
    EXPECT_FALSE(faces.contains("Noto Sans Symbols2")) << where;
  }
  for (const char* text : {"✔", "☑", "⏹", "→", "导入", "12", "", "📚 完成阅读篇数"}) {
    EXPECT_EQ(tokens.familyFor(QString::fromUtf8(text)), tokens.fontFamily()) << text;
  }
}

}  // namespace
}  // namespace ls
