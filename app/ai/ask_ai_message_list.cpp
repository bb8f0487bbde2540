/*
 * Serves a conversation to the view as a flat list model. setMessages() derives a complete row
 * from each message and compares the result with the rows shown, to choose between inserting at
 * the end and a full reset. Saved marks and star state are kept apart from the rows and combined
 * with them in data(), so changing either refreshes one role without rebuilding anything.
 */
#include "app/ai/ask_ai_message_list.h"

#include <algorithm>

#include "app/services/askai/ask_ai_presentation.h"

namespace ls {

namespace {
QString q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

AskAiMessageList::AskAiMessageList(QObject* parent) : QAbstractListModel(parent) {}

void AskAiMessageList::setMessages(const std::vector<AiConversationMessage>& messages) {
  const int before = count();
  std::vector<Row> rows;
  rows.reserve(messages.size());
  const auto turns = AskAiTurnJump::turns(messages);
  auto turn = turns.begin();
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const auto& message = messages[i];
    Row row;
    row.index = static_cast<int>(i);
    row.isUser = message.role == AiConversationMessage::Role::user;
    if (row.isUser) {
      // The turns are walked alongside the messages: the cursor moves on only when its id equals
      // this row's index, so a question without a matching turn keeps no ordinal.
      if (turn != turns.end() && turn->id == row.index) row.ordinal = (turn++)->ordinal;
      row.selectedText = message.selectedText.value_or(std::string());
      row.content = message.content;
    } else {
      // Order matters here: the marker is stripped from the text left after the follow-ups are
      // removed, and the key is made from what remains after both.
      const auto parsed = FollowUpExtractor::parse(message.content);
      auto stripped = InterruptedAnswerMarker::strip(parsed.visibleContent);
      row.content = std::move(stripped.visible);
      row.interrupted = stripped.interrupted;
      row.followUps = parsed.followUps;
      row.snippetKey = AiSnippetActionPresentation::key(row.content);
      row.precedingQuestion = AskAiTranscript::precedingUserQuestion(row.index, messages);
    }
    rows.push_back(std::move(row));
  }
  // The size test must come first, because std::equal reads as many new rows as there are old
  // ones. With 2 rows shown and 4 new ones starting with the same 2, rows 2 to 3 are inserted; an
  // edited earlier row forces a reset.
  const bool extends = rows.size() >= rows_.size() && std::equal(rows_.begin(), rows_.end(), rows.begin());
  if (extends) {
    if (rows.size() > rows_.size()) {
      // Qt requires this call before the rows change, with the inclusive range they will occupy.
      // Identical rows skip it and emit nothing.
      beginInsertRows({}, before, static_cast<int>(rows.size()) - 1);
      rows_ = std::move(rows);
      endInsertRows();
    }
  } else {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
  }
  if (before != count()) emit countChanged();
}

void AskAiMessageList::setSavedKeys(const std::set<std::string>& keys) {
  savedKeys_ = keys;
  // An empty list has no last row to name, as count() - 1 would be -1.
  if (!rows_.empty()) emit dataChanged(index(0), index(count() - 1), {SavedRole});
}

void AskAiMessageList::setStarsEnabled(bool enabled) {
  if (enabled == starsEnabled_) return;
  starsEnabled_ = enabled;
  if (!rows_.empty()) emit dataChanged(index(0), index(count() - 1), {StarEnabledRole});
}

const AskAiMessageList::Row* AskAiMessageList::row(int index) const {
  return index >= 0 && index < count() ? &rows_[static_cast<std::size_t>(index)] : nullptr;
}

// A flat list: a row used as parent has no children.
int AskAiMessageList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant AskAiMessageList::data(const QModelIndex& index, int role) const {
  // An invalid index has row -1, for which row() returns null, so the lookup may precede the
  // validity test.
  const Row* r = row(index.row());
  if (!index.isValid() || !r) return {};
  switch (role) {
    case IsUserRole: return r->isUser;
    // Uses the row index, not the ordinal: an answer in row 3 is "msg-3".
    case AnchorRole: return QString::fromLatin1(r->isUser ? "turn-%1" : "msg-%1").arg(r->index);
    case LabelRole:
      if (!r->isUser) return QStringLiteral("答");
      return r->ordinal ? QStringLiteral("问 %1").arg(*r->ordinal) : QStringLiteral("问");
    case QuoteRole: return r->selectedText.empty() ? QString() : QStringLiteral("「%1」").arg(q(r->selectedText));
    case QuoteLinesRole: return AskAiMessageQuotePresentation::lineLimit(r->selectedText).value_or(0);
    case ContentRole: return q(r->content);
    case InterruptedRole: return r->interrupted;
    case FollowUpsRole: {
      QStringList list;
      for (const auto& f : r->followUps) list << q(f);
      return list;
    }
    case SavedRole: return !r->isUser && savedKeys_.count(r->snippetKey) > 0;
    // An answer with an empty key has nothing to save under, so its star stays disabled.
    case StarEnabledRole: return !r->isUser && starsEnabled_ && !r->snippetKey.empty();
    default: return {};
  }
}

QHash<int, QByteArray> AskAiMessageList::roleNames() const {
  return {{IsUserRole, "isUser"},       {AnchorRole, "anchor"},         {LabelRole, "label"},
          {QuoteRole, "quote"},         {QuoteLinesRole, "quoteLines"}, {ContentRole, "content"},
          {InterruptedRole, "interrupted"}, {FollowUpsRole, "followUps"},
          {SavedRole, "saved"},         {StarEnabledRole, "starEnabled"}};
}

}  // namespace ls
