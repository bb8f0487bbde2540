#pragma once

// The notes drawer's rules without a window: its tabs and modes, the new-note text, the save
// status, and what a load does to the editor when the stored note, the article or the shared
// refresh flag changed. Plain C++.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/notes/notes_services.h"

namespace ls {

enum class NotesDrawerTab { note, highlights, ai };
// How the reader opened its companion sheet.
enum class ReaderCompanionMode { drawer, directAskAi, selectionAskAi };

struct NoteEditorSaveStatus {
  std::string message;
  std::string systemImage;
  friend bool operator==(const NoteEditorSaveStatus&, const NoteEditorSaveStatus&) = default;
};

struct NoteEditorState {
  std::string noteBody;
  std::string lastLoadedNoteBody;
  std::optional<std::int64_t> loadedArticleId;
  bool noteSaveJustSaved = false;
  // The study template the editor was given for an article without a note; empty otherwise.
  // Left as it is, it is no edit of the user's.
  std::string offeredTemplate;
  friend bool operator==(const NoteEditorState&, const NoteEditorState&) = default;
};

namespace NotesDrawerLogic {

// "笔记", "摘抄", "问 AI"; the tab's identity and title.
std::string_view rawValue(NotesDrawerTab tab);
std::optional<NotesDrawerTab> tabFromRaw(std::string_view raw);

std::string title(NotesDrawerTab tab, ReaderCompanionMode mode);
// Shown only in the drawer mode.
std::string subtitle(std::string_view articleTitle);

// The title line and the study template.
std::string newNoteText(std::string_view articleTitle);

NoteEditorSaveStatus savedStatus();
NoteEditorSaveStatus modifiedStatus();
std::optional<NoteEditorSaveStatus> saveStatus(const NoteEditorState& state);
bool canSave(const NoteEditorState& state, std::optional<std::int64_t> articleId);

// What the stored body added after the text the editor was loaded from: the rest of `stored`
// when it begins with `baseline` (whole characters), or, since an appended AI answer trims the
// note before adding to it, when it begins with `baseline` without its surrounding white space.
// Nothing when the stored note is no continuation of the baseline.
std::optional<std::string> appendedTail(std::string_view baseline, std::string_view stored);

// A load of `articleId` that read `storedBody` (none: no note, or the read failed). A draft left
// for the article by an earlier drawer comes back when the article is loaded anew, with whatever
// was appended to its baseline since.
void applyLoad(NoteEditorState& state, std::optional<std::int64_t> articleId,
               const std::optional<std::string>& storedBody, std::string_view articleTitle,
               const std::optional<NoteDraft>& draft = std::nullopt);

// The editor's text changed (typing or a load).
void textChanged(NoteEditorState& state, std::string text);

// Unsaved text worth keeping for the article: the editor differs from what was loaded and is
// not the untouched template.
std::optional<NoteDraft> draftOf(const NoteEditorState& state);

}  // namespace NotesDrawerLogic

}  // namespace ls
