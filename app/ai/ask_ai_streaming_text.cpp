/*
 * Keeps a growing UTF-8 text and cuts it into list-model rows without recutting the rows already
 * finished. setText and append both lead to appendRows, which reopens the last row, walks on from
 * its start and asks split for a cut where a paragraph is too long. Rows hold byte offsets into
 * text_, so text_ may only grow at its end or be cleared together with the rows, as reset does.
 */
#include "app/ai/ask_ai_streaming_text.h"

#include <algorithm>

namespace ls {

namespace {
constexpr std::string_view kBreak = "\n\n";

QString rowText(std::string_view text) {
  // Blank lines beyond the separating one stay out of the paragraph.
  while (!text.empty() && text.front() == '\n') text.remove_prefix(1);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

AskAiStreamingText::AskAiStreamingText(QObject* parent) : QAbstractListModel(parent) {}

void AskAiStreamingText::setText(std::string_view text) {
  const bool wasEmpty = text_.empty();
  if (text.size() >= text_.size() && text.compare(0, text_.size(), text_) == 0) {
    appendRows(text.substr(text_.size()));
  } else {
    reset(text);
  }
  if (wasEmpty != text_.empty()) emit isEmptyChanged();
}

void AskAiStreamingText::append(std::string_view suffix) {
  const bool wasEmpty = text_.empty();
  appendRows(suffix);
  if (wasEmpty != text_.empty()) emit isEmptyChanged();
}

AskAiStreamingText::Split AskAiStreamingText::split(std::size_t start) const {
  // The caller makes sure that more than rowBytes bytes remain in the paragraph, so the window is
  // full and window[rowBytes] below exists. The extra byte lets a line break right after 1500
  // bytes close a full row.
  const std::string_view window = std::string_view(text_).substr(start, rowBytes + 1);
  // A line break ends a line anyway: splitting there changes nothing on screen.
  if (const auto at = window.rfind('\n'); at != std::string_view::npos && at > 0) return {start + at, start + at + 1};
  std::size_t after = 0;
  for (std::string_view mark : {" ", "\u3002", "\uFF0C", "\uFF01", "\uFF1F", "\uFF1B", "\uFF1A"}) {
    const auto at = window.substr(0, rowBytes).rfind(mark);
    if (at != std::string_view::npos) after = std::max(after, at + mark.size());
  }
  // With no mark to cut after, back up to the first byte of a character: one ASCII letter followed
  // by three-byte characters puts byte 1500 inside a character, and the cut moves to 1498.
  if (after == 0) {
    after = rowBytes;
    while (after > 1 && isContinuationByte(window[after])) --after;
  }
  return {start + after, start + after};
}

void AskAiStreamingText::appendRows(std::string_view suffix) {
  if (suffix.empty()) return;
  const std::size_t oldSize = text_.size();
  text_ += suffix;
  if (rows_.empty()) {
    beginInsertRows({}, 0, 0);
    rows_.push_back({});
    endInsertRows();
  }
  // The last row's end, then the rows after it.
  std::vector<std::size_t> ends;
  // ends gets one entry more than added: the first closes the row already there, ends[n + 1]
  // closes added[n].
  std::vector<Row> added;
  // The search below must not begin before this start: a break found there would make paragraphEnd
  // - start wrap around, both being unsigned.
  std::size_t start = rows_.back().start;
  // A break may straddle the old end; look from one byte before it.
  std::size_t paragraphBreak = text_.find(kBreak, std::max(start, oldSize > 0 ? oldSize - 1 : 0));
  while (true) {
    const std::size_t paragraphEnd = paragraphBreak == std::string::npos ? text_.size() : paragraphBreak;
    if (paragraphEnd - start > rowBytes) {
      const Split at = split(start);
      ends.push_back(at.end);
      added.push_back({at.next, true, {}});
      start = at.next;
      continue;
    }
    if (paragraphBreak == std::string::npos) break;
    ends.push_back(paragraphBreak);
    start = paragraphBreak + kBreak.size();
    added.push_back({start, false, {}});
    paragraphBreak = text_.find(kBreak, start);
  }
  ends.push_back(text_.size());

  const std::string_view all(text_);
  const auto lastRow = static_cast<int>(rows_.size()) - 1;
  // With "A\n" shown and "\nB" arriving, the break is found at 1: this row shrinks to "A" and a
  // new row starting at 3 gets "B".
  rows_.back().text = rowText(all.substr(rows_.back().start, ends.front() - rows_.back().start));
  emit dataChanged(index(lastRow), index(lastRow), {TextRole});
  if (!added.empty()) {
    beginInsertRows({}, lastRow + 1, lastRow + static_cast<int>(added.size()));
    for (std::size_t n = 0; n < added.size(); ++n) {
      added[n].text = rowText(all.substr(added[n].start, ends[n + 1] - added[n].start));
      rows_.push_back(std::move(added[n]));
    }
    endInsertRows();
  }
}

void AskAiStreamingText::reset(std::string_view text) {
  beginResetModel();
  text_.clear();
  rows_.clear();
  endResetModel();
  // Rows go in as ordinary inserts once the reset has ended; an empty text leaves the model
  // without rows.
  appendRows(text);
}

int AskAiStreamingText::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant AskAiStreamingText::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  if (role == TextRole) return row.text;
  if (role == ContinuesRole) return row.continues;
  return {};
}

QHash<int, QByteArray> AskAiStreamingText::roleNames() const {
  return {{TextRole, "paragraph"}, {ContinuesRole, "continues"}};
}

}  // namespace ls
