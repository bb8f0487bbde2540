#pragma once

// The reader's companion is the window's notes drawer: the pane's notes action (its button and
// Ctrl+Shift+N) presents the drawer on the pane's tab, and the drawer reports back what the pane
// keeps of it: whether it shows and the tab it was left on. Main thread only.

namespace ls {

class NotesWindow;
class ReaderPaneModel;

// Both must outlive the connection (the root model owns both).
void connectReaderToNotesDrawer(ReaderPaneModel& reader, NotesWindow& notes);

}  // namespace ls
