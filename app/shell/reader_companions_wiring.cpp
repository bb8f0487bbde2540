#include "app/shell/reader_companions_wiring.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>

#include "app/notes/notes_window.h"
#include "app/reader/reader_pane_model.h"
#include "app/sanctuary/reader_sanctuary_controller.h"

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

void connectReaderToSanctuary(ReaderPaneModel& reader, ReaderSanctuaryController& controller) {
  struct Seen {
    std::optional<std::int64_t> articleId;
    bool completed = false;
    std::optional<std::int64_t> readingSessionId;
  };
  auto seen = std::make_shared<Seen>();
  QPointer<ReaderPaneModel> pane(&reader);
  QPointer<ReaderSanctuaryController> flow(&controller);
  auto sync = [pane, flow, seen] {
    if (!pane || !flow) return;
    const auto& article = pane->article();
    const auto& session = pane->currentSession();
    // The pane drops its reading session as it completes the article, so the last one seen is
    // the session the completion closed.
    const std::optional<std::int64_t> closedSession = seen->readingSessionId;
    const bool justCompleted = article && seen->articleId == article->id && !seen->completed &&
                               article->completedAt.has_value();
    seen->articleId = article ? std::optional<std::int64_t>(article->id) : std::nullopt;
    seen->completed = article && article->completedAt.has_value();
    seen->readingSessionId =
        session && article && session->articleId == article->id ? std::optional<std::int64_t>(session->id) : std::nullopt;

    flow->setShownArticle(article ? std::optional<ReaderSanctuaryArticle>({article->id, article->completedAt})
                                  : std::nullopt);
    flow->setCurrentReadingSession(seen->readingSessionId
                                       ? std::optional<ReaderSanctuaryReadingSession>({*seen->readingSessionId, article->id})
                                       : std::nullopt);
    const auto& round = flow->sanctuarySession();
    if (justCompleted && round && round->articleId == article->id && round->status == FocusSessionStatus::active) {
      flow->completeSanctuaryForCurrentArticle(closedSession);
    }
  };
  QObject::connect(&reader, &ReaderPaneModel::articleChanged, &controller, sync);
  sync();
}

}  // namespace ls
