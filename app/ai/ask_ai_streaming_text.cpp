#include "app/ai/ask_ai_streaming_text.h"

#include <algorithm>

namespace ls {

namespace {
constexpr std::string_view kBreak = "\n\n";

QString paragraphText(std::string_view text) {
  // Blank lines beyond the separating one stay out of the paragraph.
  while (!text.empty() && text.front() == '\n') text.remove_prefix(1);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

AskAiStreamingText::AskAiStreamingText(QObject* parent) : QAbstractListModel(parent) {}

void AskAiStreamingText::setText(std::string_view text) {
  const bool wasEmpty = text_.empty();
  if (text.size() >= text_.size() && text.compare(0, text_.size(), text_) == 0) {
    if (text.size() > text_.size()) append(text.substr(text_.size()));
  } else {
    reset(text);
  }
  if (wasEmpty != text_.empty()) emit isEmptyChanged();
}

void AskAiStreamingText::append(std::string_view suffix) {
  const std::size_t oldSize = text_.size();
  text_ += suffix;
  if (starts_.empty()) {
    beginInsertRows({}, 0, 0);
    starts_.push_back(0);
    paragraphs_.push_back({});
    endInsertRows();
  }
  // A break may straddle the old end; look from one byte before it.
  std::size_t from = std::max(starts_.back(), oldSize > 0 ? oldSize - 1 : 0);
  std::vector<std::size_t> newStarts;
  for (auto at = text_.find(kBreak, from); at != std::string::npos; at = text_.find(kBreak, at + kBreak.size())) {
    if (at < starts_.back()) continue;
    newStarts.push_back(at + kBreak.size());
  }
  const auto lastRow = static_cast<int>(starts_.size()) - 1;
  const std::string_view all(text_);
  const std::size_t lastEnd = newStarts.empty() ? all.size() : newStarts.front() - kBreak.size();
  paragraphs_.back() = paragraphText(all.substr(starts_.back(), lastEnd - starts_.back()));
  emit dataChanged(index(lastRow), index(lastRow), {TextRole});
  if (newStarts.empty()) return;
  beginInsertRows({}, lastRow + 1, lastRow + static_cast<int>(newStarts.size()));
  for (std::size_t n = 0; n < newStarts.size(); ++n) {
    const std::size_t start = newStarts[n];
    const std::size_t end = n + 1 < newStarts.size() ? newStarts[n + 1] - kBreak.size() : all.size();
    starts_.push_back(start);
    paragraphs_.push_back(paragraphText(all.substr(start, end - start)));
  }
  endInsertRows();
}

void AskAiStreamingText::reset(std::string_view text) {
  beginResetModel();
  text_.clear();
  starts_.clear();
  paragraphs_.clear();
  endResetModel();
  if (!text.empty()) append(text);
}

int AskAiStreamingText::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(paragraphs_.size());
}

QVariant AskAiStreamingText::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || role != TextRole) return {};
  return paragraphs_[static_cast<std::size_t>(index.row())];
}

QHash<int, QByteArray> AskAiStreamingText::roleNames() const { return {{TextRole, "paragraph"}}; }

}  // namespace ls
