#pragma once

// The reader pane and the features that follow it: the notes drawer as the pane's companion, and
// the focus round fed the shown article. The composition root connects them, so that neither
// feature knows the reader's model. Main thread only.

namespace ls {

class NotesWindow;
class ReaderPaneModel;
class ReaderSanctuaryController;

// The pane's notes action (its button and Ctrl+Shift+N) presents the drawer on the pane's tab,
// and the drawer reports back what the pane keeps of it: whether it shows and the tab it was left
// on. Both must outlive the connection (the root model owns both).
void connectReaderToNotesDrawer(ReaderPaneModel& reader, NotesWindow& notes);

// Feeds the reader's shown article and reading session to the controller, and completes a round
// running on the shown article when the reader completes it (the pane's own hook is left idle,
// so the round is completed once and shows its harvest). Connections end with either object.
void connectReaderToSanctuary(ReaderPaneModel& reader, ReaderSanctuaryController& controller);

}  // namespace ls
