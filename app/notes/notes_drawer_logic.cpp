/*
 * Decides, over a plain NoteEditorState, what the note editor holds, which status it shows and
 * whether its text can be saved or is kept as a draft. applyLoad merges a freshly read note into
 * the editor: appendedTail finds what was added to the store meanwhile, and textChanged sets the
 * result. Edits are judged against lastLoadedNoteBody, so applyLoad moves that field before it
 * calls textChanged.
 */
#include "app/notes/notes_drawer_logic.h"

#include <algorithm>

#include "core/text/text.h"

namespace ls::NotesDrawerLogic {
namespace {

// A prefix in whole characters: "e" does not begin "é" written as e and a combining accent.
bool beginsWith(std::string_view text, std::string_view prefix) {
  if (!text::startsWith(text, prefix)) return false;
  if (text.size() == prefix.size() || prefix.empty()) return true;
  // Only 64 bytes past the prefix are looked at, so that a long note is not scanned whole. For "e"
  // against the two-part "é" the first character takes 3 bytes, not 1, and the answer is false.
  const std::string_view window = text.substr(0, std::min(text.size(), prefix.size() + 64));
  return text::graphemePrefix(window, text::graphemeCount(prefix)).size() == prefix.size();
}

}  // namespace

std::string_view rawValue(NotesDrawerTab tab) {
  switch (tab) {
    case NotesDrawerTab::note: return "笔记";
    case NotesDrawerTab::highlights: return "摘抄";
    case NotesDrawerTab::ai: return "问 AI";
  }
  return "笔记";
}

std::optional<NotesDrawerTab> tabFromRaw(std::string_view raw) {
  for (auto tab : {NotesDrawerTab::note, NotesDrawerTab::highlights, NotesDrawerTab::ai})
    if (rawValue(tab) == raw) return tab;
  return std::nullopt;
}

std::string title(NotesDrawerTab tab, ReaderCompanionMode mode) {
  if (mode == ReaderCompanionMode::selectionAskAi) return "问选中文字";
  return std::string(rawValue(tab));
}

std::string subtitle(std::string_view articleTitle) {
  return articleTitle.empty() ? "未选择文章" : std::string(articleTitle);
}

std::string newNoteText(std::string_view articleTitle) {
  return "# " + std::string(articleTitle) +
         "\n\n## 2+1\n\n- 这两段在说：\n\n## 卡点停车\n\n- 卡点：\n- 暂时处理：先带着问题往后读 3 段\n\n"
         "## 最低完成标准\n\n1. 作者主要想说：\n2. 我记住的一个关键点：\n3. 我还有一个问题：";
}

NoteEditorSaveStatus savedStatus() { return {"已保存", "checkmark.circle.fill"}; }
NoteEditorSaveStatus modifiedStatus() { return {"已修改", "checkmark.circle.fill"}; }

namespace {

bool holdsUntouchedTemplate(const NoteEditorState& state) {
  return !state.offeredTemplate.empty() && state.noteBody == state.offeredTemplate;
}

}  // namespace

std::optional<NoteEditorSaveStatus> saveStatus(const NoteEditorState& state) {
  // Tested first: after a save the text equals the loaded one, and the next line would show no
  // status.
  if (state.noteSaveJustSaved) return savedStatus();
  if (state.noteBody == state.lastLoadedNoteBody || holdsUntouchedTemplate(state)) return std::nullopt;
  return modifiedStatus();
}

bool canSave(const NoteEditorState& state, std::optional<std::int64_t> articleId) {
  return articleId.has_value() && state.noteBody != state.lastLoadedNoteBody;
}

std::optional<std::string> appendedTail(std::string_view baseline, std::string_view stored) {
  if (beginsWith(stored, baseline)) return std::string(stored.substr(baseline.size()));
  // With baseline "A  " and stored "A\n\nB" the first test fails, but the trimmed "A" matches and
  // the tail is "\n\nB". A blank baseline stops here, since an empty core would match every note.
  const std::string core = text::trimWhitespace(baseline);
  if (!core.empty() && beginsWith(stored, core)) return std::string(stored.substr(core.size()));
  return std::nullopt;
}

void textChanged(NoteEditorState& state, std::string text) {
  state.noteBody = std::move(text);
  if (state.noteBody != state.lastLoadedNoteBody) state.noteSaveJustSaved = false;
}

void applyLoad(NoteEditorState& state, std::optional<std::int64_t> articleId,
               const std::optional<std::string>& storedBody, std::string_view articleTitle,
               const std::optional<NoteDraft>& draft) {
  if (!articleId) {
    state.noteBody.clear();
    state.noteSaveJustSaved = false;
    state.offeredTemplate.clear();
    return;
  }
  const bool sameArticle = state.loadedArticleId == articleId;
  state.loadedArticleId = articleId;
  if (!sameArticle) state.noteSaveJustSaved = false;
  // A reload of the same article that still finds no note keeps the template, so that it is still
  // recognised as untouched.
  if (!sameArticle || storedBody) state.offeredTemplate.clear();

  if (!sameArticle && draft) {
    const std::string stored = storedBody.value_or(std::string());
    std::string body = draft->body;
    // Baseline "A", draft "Ab" and stored "A\n\nC" give "Ab\n\nC". When the stored note does not
    // continue the baseline, the draft's text comes back alone.
    if (auto tail = appendedTail(draft->baseline, stored)) body += *tail;
    state.lastLoadedNoteBody = stored;
    textChanged(state, std::move(body));
    return;
  }
  if (!storedBody) {
    // For the same article, text already in the editor stays as it is when nothing was read.
    if (!sameArticle || state.noteBody.empty()) {
      state.lastLoadedNoteBody.clear();
      state.offeredTemplate = newNoteText(articleTitle);
      textChanged(state, state.offeredTemplate);
    }
    return;
  }
  const std::string& stored = *storedBody;
  if (!sameArticle || state.noteBody == state.lastLoadedNoteBody) {
    state.lastLoadedNoteBody = stored;
    textChanged(state, stored);
    return;
  }
  std::string body = state.noteBody;
  if (auto tail = appendedTail(state.lastLoadedNoteBody, stored); tail && !tail->empty()) body += *tail;
  // The stored body becomes the new baseline even when nothing was added to the text; otherwise
  // the next load would append the same tail again.
  state.lastLoadedNoteBody = stored;
  textChanged(state, std::move(body));
}

std::optional<NoteDraft> draftOf(const NoteEditorState& state) {
  if (!state.loadedArticleId || state.noteBody == state.lastLoadedNoteBody || holdsUntouchedTemplate(state))
    return std::nullopt;
  return NoteDraft{state.noteBody, state.lastLoadedNoteBody};
}

}  // namespace ls::NotesDrawerLogic
