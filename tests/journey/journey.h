#pragma once

// A user's road through the app as the program builds it: LarkspanApplication over the build's
// bundle, in the test process's own home (journey_main.cpp), with what the tests need to wait for
// and read what the user sees. Every collaborator is the program's own; only the outside world
// (home, keyring session, loopback servers) is the test's.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QList>
#include <QMessageLogContext>
#include <QString>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/services/app_services.h"
#include "app/shell/larkspan_application.h"
#include "app/shell/larkspan_main.h"
#include "app/shell/larkspan_root_model.h"
#include "tests/app/support/run_task.h"
#include "tests/core/ai/loopback_ai_server.h"

namespace ls::test {

class Journey : public ::testing::Test {
 protected:
  // A user who has been through the onboarding once and unfolded the low-recommendation group.
  void SetUp() override;
  void TearDown() override;
  // Builds the app over the home as it is and waits until its window shows the library.
  void launch();

  LarkspanApplication& app() const { return *app_; }
  AppServices& services() const { return *app_->services(); }
  QQuickWindow& window() const { return *app_->window(); }
  LarkspanRootModel& root() const { return *app_->main().root(); }

  // The item of that objectName in the window; null when there is none.
  QQuickItem* item(const char* name) const;
  // The showing item of that objectName; null when none shows.
  QQuickItem* shownItem(const char* name) const;
  // What keeps the window redrawing or waking by itself now: every running animation and running
  // repeating timer in it, by its type and the objectName of the item that holds it.
  QStringList runningMotion() const;
  std::string motion() const { return runningMotion().join(QStringLiteral(", ")).toStdString(); }
  // Waits until the window has drawn a frame, so that what changed before shows where it will stay.
  void settleFrame();
  // The showing item of that objectName whose property has that value; null when none shows.
  QQuickItem* shownItemWith(const char* name, const char* property, const QVariant& value) const;
  // The showing item of that objectName inside `within`; null when none shows.
  static QQuickItem* shownItemIn(QQuickItem* within, const char* name);
  // Presses Tab `presses` times in `window`, each time waiting until the focus lies inside `inside`
  // (a sheet gives it back to its first control); the names of the controls it came to, the last
  // one "outside: " and the name of where it went instead when it left.
  static QStringList tabWithin(QQuickWindow& window, const QQuickItem* inside, int presses);
  // Whether the keyboard's ring of the item's window comes to show round `item`: it follows a
  // control that moves (a banner coming in, a drawer sliding) on the next frame, which a busy
  // machine draws late.
  static bool ringedRound(const QQuickItem* item);
  // What a screen reader says of the dialog that `inside` lies in: its name, then the texts it
  // shows; nothing when `inside` lies in no dialog.
  static QStringList heardDialog(QQuickItem* inside);
  // The texts a screen reader finds in that item and under it.
  static QStringList heardTexts(QQuickItem* within);
  // The texts that show within the item and that a screen reader hears nowhere, joined; empty when
  // it hears them all.
  static std::string unheardTexts(QQuickItem* within);
  // Waits until the item of that objectName shows and stays where it is; null when it never does.
  QQuickItem* restingItem(const char* name);
  // Waits until the item of that objectName shows, then clicks its centre as a user would.
  bool click(const char* name);
  void clickAt(QQuickItem* target);
  // Opens the combo box of that objectName and picks the entry showing that text.
  bool choose(const char* comboBox, const QString& entry);
  // A key press with its release, to the window, as the keyboard sends it.
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // Clicks into the text field of that objectName and enters the text.
  bool type(const char* field, const QString& text);
  // Clicks the article's row in the library list and waits until the reader shows it.
  bool openArticle(const Article& article);
  // Right-clicks the row of that title in the library list and waits until its menu shows.
  bool openRowMenu(const QString& title);
  // Moves the pointer over the showing item of that objectName, as a user pointing at it.
  bool hover(const char* name);
  // The texts that open popups (tooltips, menus) show now.
  QStringList shownPopupTexts() const;
  // The titles the library list shows now, top to bottom.
  QStringList shownTitles() const;
  // The showing title of a library row; null when the list shows no such row.
  QQuickItem* shownRowTitle(const QString& title) const;
  // Waits (on the event loop) until the library list shows a row with this title.
  bool waitUntilShown(const QString& title, int limitMs = 30000) const;

  // The reader's page: waits until the open article's page has loaded and its scripts run.
  bool waitUntilPageShown();
  // Runs a script in the page and gives its value (invalid when it failed).
  QVariant evaluateInPage(const QString& script);
  // Clicks the centre of the first element the CSS selector finds in the page, as a user would.
  bool clickInPage(const QString& selector);
  // Selects the first passage of the page holding this text, as a drag of the mouse over it
  // would, and lets the page report it.
  bool selectInPage(const QString& text);

  // Clicks into the field, selects what it holds and enters the text in its place.
  bool replaceText(const char* field, const QString& text);
  // Opens the notes drawer from the reader's notes button and waits until its note has loaded.
  void openNotes();
  // Exports the open article from its export panel and gives the file the export recorded;
  // `replacing` answers 覆盖原文件 to the question an earlier note of it raises.
  std::filesystem::path exportFromThePanel(const Article& article, bool replacing = false);

  // The user's own AI provider as the settings' provider section saves it: the loopback server,
  // which records each request and answers every one with these pieces of text.
  void useOwnAiProvider(LoopbackAiServer& provider, std::vector<std::string> answer);
  // The same, the server answering each request as `answer` does.
  void useOwnAiProvider(LoopbackAiServer& provider,
                        std::function<void(const httplib::Request&, httplib::Response&)> answer);

  // The automatic imports' timer: each loop's wait between passes ends at once for this many
  // waits in all, then lasts until the loop is stopped (as a long interval would). Shared with
  // the loops, whose threads end by themselves after the app has gone.
  std::shared_ptr<std::atomic<int>> autoImportWaitsToSkip = std::make_shared<std::atomic<int>>(0);
  // The bundle the app runs from: this build's, unless a journey set another before SetUp.
  std::filesystem::path bundle;

  std::unique_ptr<LarkspanApplication> app_;
};

// The desktop as the tests see it: while one lives, every address of these schemes the app hands
// to the desktop (QDesktopServices) is recorded here instead of opened.
class DesktopRequests : public QObject {
  Q_OBJECT
 public:
  explicit DesktopRequests(QStringList schemes);
  ~DesktopRequests() override;
  QList<QUrl> opened;

 public slots:
  void open(const QUrl& url) { opened << url; }

 private:
  QStringList schemes_;
};

// The desktop's browser: http and https addresses.
class BrowserRequests : public DesktopRequests {
 public:
  BrowserRequests() : DesktopRequests({QStringLiteral("http"), QStringLiteral("https")}) {}
};

// The desktop's file manager: the folders the app asks it to show.
// Folders are opened through xdg-open, whose exit status says whether the desktop could: while one
// lives a stand-in of it comes first on PATH, records each folder and succeeds.
class FileManagerRequests : public DesktopRequests {
 public:
  FileManagerRequests();
  ~FileManagerRequests() override;
  // The folders asked for, through QDesktopServices and through xdg-open.
  QList<QUrl> folders() const;

 private:
  std::filesystem::path bin_;
  QByteArray path_;
};

// Turns the founder features on for the app a test builds next, as the user default does.
void enableFounderFeatures();

// A field the user types into.
bool editableText(const QQuickItem* item);

// A user who has switched the founder features on (the WeChat imports among them).
class FounderJourney : public Journey {
 protected:
  void SetUp() override;
};

// A new user's first start: nothing stored in the home, so the onboarding opens over the window.
class FirstStartJourney : public Journey {
 protected:
  void SetUp() override;
};

// What the program logs while it lives: the page's script errors and the QML warnings arrive here.
class LoggedLines {
 public:
  LoggedLines() : previous_(qInstallMessageHandler(&LoggedLines::record)) { current = this; }
  ~LoggedLines() {
    qInstallMessageHandler(previous_);
    current = nullptr;
  }
  QStringList containing(const QStringList& marks) const {
    QStringList found;
    for (const QString& line : lines_)
      for (const QString& mark : marks)
        if (line.contains(mark)) found << line;
    return found;
  }

 private:
  static void record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!current) return;
    current->lines_ << message;
    current->previous_(type, context, message);
  }
  static inline LoggedLines* current = nullptr;
  QtMessageHandler previous_;
  QStringList lines_;
};

}  // namespace ls::test
