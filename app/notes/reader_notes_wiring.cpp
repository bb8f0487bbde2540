#include "app/notes/reader_notes_wiring.h"

#include "app/notes/notes_window.h"
#include "app/reader/reader_pane_model.h"

namespace ls {
namespace {

// The pane names the tabs and modes by their case names; the AI tab never reaches the drawer.
NotesDrawerTab drawerTab(const QString& name) {
  return name == QLatin1String("highlights") ? NotesDrawerTab::highlights : NotesDrawerTab::note;
}

ReaderCompanionMode drawerMode(const QString& name) {
  if (name == QLatin1String("directAskAi")) return ReaderCompanionMode::directAskAi;
  if (name == QLatin1String("selectionAskAi")) return ReaderCompanionMode::selectionAskAi;
  return ReaderCompanionMode::drawer;
}

}  // namespace

void connectReaderToNotesDrawer(ReaderPaneModel& reader, NotesWindow& notes) {
  ReaderPaneModel* pane = &reader;
  NotesWindow* window = &notes;
  QObject::connect(pane, &ReaderPaneModel::companionChanged, window, [pane, window] {
    if (pane->showCompanion() && !window->showDrawer()) {
      window->openDrawer(drawerTab(pane->companionTab()), pane->companionSelectedText(),
                         drawerMode(pane->companionMode()));
      // Without an open article there is nothing to show, and the flag must not stay up.
      if (!window->showDrawer()) pane->setShowCompanion(false);
    } else if (!pane->showCompanion() && window->showDrawer()) {
      // The AI drawer took the companion's place; unsaved text stays as the article's draft.
      window->drawer()->close();
    }
  });
  // Its close button, Escape, a jump to a highlight or the article going away.
  QObject::connect(window, &NotesWindow::showDrawerChanged, pane,
                   [pane, window] { pane->setShowCompanion(window->showDrawer()); });
  QObject::connect(window->drawer(), &NotesDrawerModel::tabChanged, pane, [pane, window] {
    const NotesDrawerTab tab = window->drawer()->tab();
    if (tab != NotesDrawerTab::ai)
      pane->setCompanionTab(tab == NotesDrawerTab::highlights ? QStringLiteral("highlights") : QStringLiteral("note"));
  });
}

}  // namespace ls
