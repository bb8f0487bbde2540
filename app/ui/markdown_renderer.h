#pragma once

// What the Markdown view draws: the blocks of a Markdown text with their inline texts as escaped
// rich text, the typography's derived sizes, and the one way a click on a link leaves the app
// (http and https only). Stateless; main thread.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <string_view>

namespace ls {

// Sizes and spacings of one caller of the Markdown view, in points; every caller gives all six.
struct MarkdownTypography {
  double bodySize;
  double lineSpacing;
  double blockSpacing;
  double headingTopPadding;
  double headingBottomPadding;
  double listItemSpacing;
  friend bool operator==(const MarkdownTypography&, const MarkdownTypography&) = default;

  double headingFontSize(int level) const;
  // Levels 1 and 2 take the paddings as given; deeper levels less, with a floor.
  double headingTopSpace(int level) const;
  double headingBottomSpace(int level) const;
  // Code blocks and table cells: one point under the body, never under 11.
  double smallFontSize() const;
};

// One block as the view reads it: kind ("heading", "paragraph", "blockquote", "bulletList",
// "orderedList", "codeBlock", "table", "thematicBreak"), level, rich (inline rich text), code
// (verbatim), items (rich texts of quote lines and list items), header and rows (rich cells,
// rows padded to `columns` cells). With `leadingFrontMatter`, a note's YAML front matter at its
// start is one code block of its lines as written.
QVariantList markdownViewBlocks(std::string_view markdown, bool leadingFrontMatter = false);

class MarkdownRenderer : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit MarkdownRenderer(QObject* parent = nullptr) : QObject(parent) {}

  Q_INVOKABLE QVariantList blocks(const QString& markdown) const;
  // The same for an exported note, its front matter kept as lines.
  Q_INVOKABLE QVariantList noteBlocks(const QString& note) const;
  Q_INVOKABLE double headingFontSize(int level, double bodySize) const;
  Q_INVOKABLE double headingTopSpace(int level, double padding) const;
  Q_INVOKABLE double headingBottomSpace(int level, double padding) const;
  Q_INVOKABLE double smallFontSize(double bodySize) const;
  // The text a rich text of a block reads as, for a screen reader.
  Q_INVOKABLE QString plainText(const QString& richText) const;
  // Opens http and https links with the desktop's handler; anything else is refused.
  Q_INVOKABLE bool openLink(const QString& link) const;
};

}  // namespace ls
