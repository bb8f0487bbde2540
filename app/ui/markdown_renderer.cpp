/*
 * Converts Markdown into the list of maps that a view draws, and supplies the sizes and spacings
 * that go with it. markdownViewBlocks takes off YAML front matter on request, parses the rest into
 * blocks, and gives each block a map with its kind, its level and the keys that kind needs. Inline
 * text passes through rich to become HTML, while code stays plain. The MarkdownRenderer methods
 * are thin wrappers that convert strings and call the same functions.
 */
#include "app/ui/markdown_renderer.h"

#include <QDesktopServices>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <optional>
#include <utility>

#include "app/ui/external_link_policy.h"
#include "app/ui/markdown_inline.h"
#include "app/ui/markdown_block_parser.h"

namespace ls {
namespace {

QString rich(const std::string& text, bool keepWhitespace = true) {
  return QString::fromStdString(MarkdownInline::richTextOrPlain(text, keepWhitespace));
}

// Pads with empty strings up to `columns`, so short table rows line up; 0 asks for no padding.
QVariantList richList(const std::vector<std::string>& texts, std::size_t columns = 0, bool keepWhitespace = true) {
  QVariantList list;
  for (const auto& text : texts) list << rich(text, keepWhitespace);
  while (static_cast<std::size_t>(list.size()) < columns) list << QString();
  return list;
}

const char* kindName(MarkdownBlock::Kind kind) {
  switch (kind) {
    case MarkdownBlock::Kind::heading: return "heading";
    case MarkdownBlock::Kind::paragraph: return "paragraph";
    case MarkdownBlock::Kind::blockquote: return "blockquote";
    case MarkdownBlock::Kind::bulletList: return "bulletList";
    case MarkdownBlock::Kind::orderedList: return "orderedList";
    case MarkdownBlock::Kind::codeBlock: return "codeBlock";
    case MarkdownBlock::Kind::table: return "table";
    case MarkdownBlock::Kind::thematicBreak: return "thematicBreak";
  }
  return "paragraph";
}

}  // namespace

// A body size of 15 gives 20, 19 and 17 for levels 1 to 3, and 15 below that. Levels under 1 count
// as 1.
double MarkdownTypography::headingFontSize(int level) const {
  if (level <= 1) return bodySize + 5;
  if (level == 2) return bodySize + 4;
  if (level == 3) return bodySize + 2;
  return bodySize;
}

// From level 3 on the space shrinks but keeps a floor: padding 20 gives 11, padding 10 gives 8.
double MarkdownTypography::headingTopSpace(int level) const {
  return level <= 2 ? headingTopPadding : std::max(headingTopPadding * 0.55, 8.0);
}

// Same scheme with its own factor: from level 3, padding 10 gives 7, and the floor is 4.
double MarkdownTypography::headingBottomSpace(int level) const {
  return level <= 2 ? headingBottomPadding : std::max(headingBottomPadding * 0.7, 4.0);
}

double MarkdownTypography::smallFontSize() const { return std::max(bodySize - 1, 11.0); }

namespace {
// A note's YAML front matter: from a first line of "---" to the next such line. Read as Markdown
// its lines ran together into one paragraph under a rule.
std::optional<std::pair<std::string_view, std::string_view>> splitFrontMatter(std::string_view note) {
  // Without a further line break the line ends at the end of the note, so a closing "---" on the
  // last line counts.
  const auto lineEnd = [&](std::size_t from) { return std::min(note.find('\n', from), note.size()); };
  const auto isFence = [](std::string_view line) {
    // Lines with Windows endings still carry their "\r" here.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line == "---";
  };
  std::size_t end = lineEnd(0);
  if (!isFence(note.substr(0, end))) return std::nullopt;
  // Starts after the previous line break and stops once that lies at or beyond the end of the
  // note.
  for (std::size_t start = end + 1; start < note.size(); start = end + 1) {
    end = lineEnd(start);
    if (isFence(note.substr(start, end - start))) {
      // Both "---" lines stay in the front matter, so this view is never empty and back() below
      // has a character to read.
      std::string_view frontMatter = note.substr(0, end);
      if (frontMatter.back() == '\r') frontMatter.remove_suffix(1);
      return std::pair{frontMatter, end < note.size() ? note.substr(end + 1) : std::string_view()};
    }
  }
  // Without a closing line the note is left whole, and its first "---" is parsed as a rule.
  return std::nullopt;
}
}  // namespace

QVariantList markdownViewBlocks(std::string_view markdown, bool leadingFrontMatter) {
  QVariantList blocks;
  if (leadingFrontMatter) {
    if (const auto parts = splitFrontMatter(markdown)) {
      // Has the same keys as a parsed code block, so the view needs no extra kind.
      blocks << QVariantMap{{"kind", QStringLiteral("codeBlock")}, {"level", 0},
                            {"code", QString::fromUtf8(parts->first.data(), static_cast<qsizetype>(parts->first.size()))}};
      markdown = parts->second;
    }
  }
  for (const MarkdownBlock& block : MarkdownBlockParser::parse(markdown)) {
    QVariantMap entry;
    entry["kind"] = QString::fromLatin1(kindName(block.kind));
    entry["level"] = block.level;
    switch (block.kind) {
      case MarkdownBlock::Kind::heading:
      case MarkdownBlock::Kind::paragraph: entry["rich"] = rich(block.text); break;
      case MarkdownBlock::Kind::codeBlock: entry["code"] = QString::fromStdString(block.text); break;
      case MarkdownBlock::Kind::blockquote:
      case MarkdownBlock::Kind::bulletList:
      case MarkdownBlock::Kind::orderedList: entry["items"] = richList(block.lines); break;
      case MarkdownBlock::Kind::table: {
        // The widest row decides: a header of two cells over a row of three gives three columns,
        // and the header is padded.
        std::size_t columns = block.lines.size();
        for (const auto& row : block.rows) columns = std::max(columns, row.size());
        entry["columns"] = static_cast<int>(columns);
        entry["header"] = richList(block.lines, columns, false);
        QVariantList rows;
        // Wrapped in a QVariant because streaming a list into a QVariantList would append its
        // elements one by one and lose the row.
        for (const auto& row : block.rows) rows << QVariant(richList(row, columns, false));
        entry["rows"] = rows;
        break;
      }
      case MarkdownBlock::Kind::thematicBreak: break;
    }
    blocks << entry;
  }
  return blocks;
}

QVariantList MarkdownRenderer::blocks(const QString& markdown) const { return markdownViewBlocks(markdown.toStdString()); }

QVariantList MarkdownRenderer::noteBlocks(const QString& note) const { return markdownViewBlocks(note.toStdString(), true); }

double MarkdownRenderer::headingFontSize(int level, double bodySize) const {
  // headingFontSize reads bodySize alone, so the other values can be zero; the wrappers below do
  // the same with the one value they need.
  return MarkdownTypography{bodySize, 0, 0, 0, 0, 0}.headingFontSize(level);
}

double MarkdownRenderer::headingTopSpace(int level, double padding) const {
  return MarkdownTypography{0, 0, 0, padding, 0, 0}.headingTopSpace(level);
}

double MarkdownRenderer::headingBottomSpace(int level, double padding) const {
  return MarkdownTypography{0, 0, 0, 0, padding, 0}.headingBottomSpace(level);
}

double MarkdownRenderer::smallFontSize(double bodySize) const {
  return MarkdownTypography{bodySize, 0, 0, 0, 0, 0}.smallFontSize();
}

// Lets Qt parse the HTML, which drops tags and turns entities such as "&amp;" back into
// characters.
QString MarkdownRenderer::plainText(const QString& richText) const {
  return QTextDocumentFragment::fromHtml(richText).toPlainText();
}

bool MarkdownRenderer::openLink(const QString& link) const {
  // The policy is asked here as well, since the link arrives as a plain string. What gets opened
  // is the address it returns, not the text passed in.
  auto url = ExternalLinkPolicy::openableUrl(link.toStdString());
  if (!url) return false;
  // False also when the desktop could not open the address.
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(*url)));
}

}  // namespace ls
