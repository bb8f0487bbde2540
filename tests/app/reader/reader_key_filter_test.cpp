// The reader's block keys as real key presses through the application's key filter, in a window
// whose keyboard focus is on nothing, a text field, a text editor or a plain item: which presses
// are taken (and what the pane is then asked), which go on to the focused control.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

#include <memory>

#include "app/reader/reader_block_shortcut_monitor.h"
#include "app/reader/reader_pane_model.h"
#include "app/services/service_graph.h"
#include "app/services/service_graph_builder.h"
#include "app/shell/reader_services.h"
#include "app/ui/article_list_selection.h"
#include "core/storage/article_store.h"
#include "tests/app/services/service_test_support.h"
#include "tests/app/support/qml_view_fixture.h"
#include "tests/app/support/run_task.h"

namespace ls {
namespace {

// Counts the key presses that reach the window past the application's filters.
class Delivered : public QObject {
 public:
  // press() compares this count before and after a press, so it is never reset.
  int presses = 0;
  // Returning false lets the counted press go on to the window and its focused control; true would
  // swallow it and leave the text controls untested.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) ++presses;
    return false;
  }
};

// The counter sits on the window, and Qt runs application-wide filters before those of the
// receiving object. A press that an application filter takes therefore never reaches the count,
// which is how press() tells taken from passed on.
class ReaderKeyFilterTest : public ::testing::Test, public test::QmlViewFixture {
 protected:
  void SetUp() override {
    graph = std::make_unique<ServiceGraph>(buildInjectedServiceGraph(test::hermeticDependencies(folder)));
    ReaderPaneModel::Environment environment;
    // Delayed tasks are dropped, so nothing here may wait for something the pane does after a
    // delay.
    environment.scheduler = [](int, std::function<void()>) {};
    environment.printLine = [](const std::string&) {};
    pane = std::make_unique<ReaderPaneModel>(readerServicesOf(*graph), selection, std::move(environment));
    pane->viewAppeared();

    // focus() looks these three up by objectName. The plain item can hold focus but takes no text,
    // which separates "a text control has the focus" from "some control has the focus".
    ASSERT_TRUE(loadSource(R"(
      import QtQuick
      import QtQuick.Controls.Basic
      Column {
          TextField { objectName: "field"; width: 200 }
          TextEdit { objectName: "editor"; width: 200; height: 40 }
          Item { objectName: "plain"; width: 200; height: 40; activeFocusOnTab: true }
      })",
                           QUrl(), {}, {400, 300}));
    window.requestActivate();
    // Lets the activation arrive; focus() later asserts that this window really is the focus
    // window.
    QCoreApplication::processEvents();
    window.installEventFilter(&delivered);
  }
  void TearDown() override {
    window.removeEventFilter(&delivered);
    // The pane goes first, while the graph and the selection it was built on still exist.
    pane.reset();
  }

  // Setting the article id is what makes the pane load. The load finishes later, hence the wait
  // before any key is pressed.
  void open() {
    ArticleStore::CreateInput input;
    input.title = "按键";
    input.content = "正文";
    input.contentHtml = "<p>正文</p>";
    selection.setArticleId(graph->articles->create(input).id);
    ASSERT_TRUE(test::waitUntil([this] { return pane->hasArticle(); }));
  }

  // An empty name means that no control has the focus. A failed ASSERT leaves only this helper,
  // and the calling test runs on.
  void focus(const QString& name) {
    if (name.isEmpty()) {
      // Dropping the focus of one item can leave another one active, so this repeats, at most four
      // times, until only the root item or nothing is left.
      for (int i = 0; i < 4 && window.activeFocusItem() && window.activeFocusItem() != window.contentItem(); ++i) {
        window.activeFocusItem()->setFocus(false);
      }
      ASSERT_TRUE(!window.activeFocusItem() || window.activeFocusItem() == window.contentItem());
    } else {
      QQuickItem* item = test::findItem(window.contentItem(), name);
      ASSERT_TRUE(item) << name.toStdString();
      item->forceActiveFocus();
    }
    ASSERT_EQ(QGuiApplication::focusWindow(), &window);
  }

  // True when the filter took the press.
  bool press(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text, quint32 nativeModifiers = 0) {
    // sendEvent delivers synchronously, so an unchanged count right after it means the press was
    // taken. processEvents then lets queued work run before the caller reads the pane's counters.
    const int before = delivered.presses;
    QKeyEvent event(QEvent::KeyPress, key, modifiers, 0, 0, nativeModifiers, text);
    QCoreApplication::sendEvent(&window, &event);
    QCoreApplication::processEvents();
    return delivered.presses == before;
  }

  test::TempDir folder;
  std::unique_ptr<ServiceGraph> graph;
  ArticleListSelection selection;
  std::unique_ptr<ReaderPaneModel> pane;
  Delivered delivered;
};

TEST_F(ReaderKeyFilterTest, KeysAreTakenOnlyWithoutModifiersAndOutsideTextControls) {
  open();
  struct Case {
    const char* what;
    QString focused;  // empty: nothing but the window's root
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool taken;
    // Running totals over the whole table, since one pane serves every row: j makes it 1, k makes
    // it 2, and the refused rows after them must leave it at 2. Moving or adding a row shifts the
    // numbers below it.
    long long moves;    // request counters afterwards
    long long actions;
  };
  // The Caps Lock row carries no modifier flag; only the capital "J" in its text gives it away.
  // The same key with "j" in the first row is taken.
  const Case cases[] = {
      {"j moves on", "", Qt::Key_J, Qt::NoModifier, "j", true, 1, 0},
      {"k moves back", "", Qt::Key_K, Qt::NoModifier, "k", true, 2, 0},
      {"j with Shift", "", Qt::Key_J, Qt::ShiftModifier, "J", false, 2, 0},
      {"j with Caps Lock", "", Qt::Key_J, Qt::NoModifier, "J", false, 2, 0},
      {"j with Control", "", Qt::Key_J, Qt::ControlModifier, "\n", false, 2, 0},
      {"j with Alt", "", Qt::Key_J, Qt::AltModifier, "j", false, 2, 0},
      {"j on the keypad", "", Qt::Key_J, Qt::KeypadModifier, "j", false, 2, 0},
      {"j with AltGr", "", Qt::Key_J, Qt::GroupSwitchModifier, "j", false, 2, 0},
      {"j in a text field", "field", Qt::Key_J, Qt::NoModifier, "j", false, 2, 0},
      {"h in a text editor", "editor", Qt::Key_H, Qt::NoModifier, "h", false, 2, 0},
      {"j on another control", "plain", Qt::Key_J, Qt::NoModifier, "j", false, 2, 0},
      {"h keeps the block", "", Qt::Key_H, Qt::NoModifier, "h", true, 2, 1},
      {"a asks about it", "", Qt::Key_A, Qt::NoModifier, "a", true, 2, 2},
      {"e with Control goes to the menus", "", Qt::Key_E, Qt::ControlModifier, "\x05", false, 2, 2},
      {"another letter", "", Qt::Key_X, Qt::NoModifier, "x", false, 2, 2},
      {"a key without text", "", Qt::Key_F5, Qt::NoModifier, "", false, 2, 2},
      {"a lone modifier", "", Qt::Key_CapsLock, Qt::NoModifier, "", false, 2, 2},
  };
  for (const Case& c : cases) {
    focus(c.focused);
    EXPECT_EQ(press(c.key, c.modifiers, c.text), c.taken) << c.what;
    EXPECT_EQ(pane->blockFocusMoveRequestId(), c.moves) << c.what;
    EXPECT_EQ(pane->blockActionRequestId(), c.actions) << c.what;
  }
  // The last move taken was k, so the direction is back; the last action taken was a.
  EXPECT_EQ(pane->blockFocusMoveDirection(), -1);
  EXPECT_EQ(pane->blockActionKind(), ReaderBlockActionKind::askAi);

  // Three presses, three requests.
  focus("");
  // The table left the move counter at 2, so three more presses bring it to 5. None of them may be
  // merged with another, although they ask for the same direction.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(press(Qt::Key_J, Qt::NoModifier, "j"));
  EXPECT_EQ(pane->blockFocusMoveRequestId(), 5);
  EXPECT_EQ(pane->blockFocusMoveDirection(), 1);

  // e completes once; a second e finds the article completed and changes nothing.
  EXPECT_TRUE(press(Qt::Key_E, Qt::NoModifier, "e"));
  ASSERT_TRUE(test::waitUntil([this] { return pane->isCompleted(); }));
  // Kept to show that the second press does not write a new time.
  const auto completedAt = pane->article()->completedAt;
  EXPECT_TRUE(press(Qt::Key_E, Qt::NoModifier, "e"));
  // A second write would have to land before the store is read, or the comparison could pass too
  // early.
  pane->waitForStoreWork();
  EXPECT_EQ(graph->articles->get(pane->article()->id)->completedAt, completedAt);
}

// The focus is where the keys would otherwise work, so the missing article alone makes the presses
// pass through with both counters at 0.
TEST_F(ReaderKeyFilterTest, NoArticleNoKeys) {
  focus("");
  EXPECT_FALSE(press(Qt::Key_J, Qt::NoModifier, "j"));
  EXPECT_FALSE(press(Qt::Key_H, Qt::NoModifier, "h"));
  EXPECT_EQ(pane->blockFocusMoveRequestId(), 0);
  EXPECT_EQ(pane->blockActionRequestId(), 0);
}

// The platform name is passed in, so the rules for xcb and wayland can be checked on whatever
// platform runs the tests.
TEST(ReaderKeyModifiers, CapsLockCountsWhereThePlatformTellsIt) {
  struct Case {
    const char* platform;
    Qt::Key key;
    QString text;
    quint32 nativeModifiers;
    bool modifiers;
  };
  // The same native value 0x2 counts on xcb and wayland but not on offscreen, where only the text
  // can tell. There the capital "J" counts as a modifier, while the capital "É" does not.
  const Case cases[] = {
      {"xcb", Qt::Key_J, "j", 0x0, false},
      {"xcb", Qt::Key_J, "j", 0x2, true},        // the xkb Lock bit, even where the text stays small
      {"xcb", Qt::Key_J, "j", 0x10, false},      // Num Lock is no modifier of the shortcuts
      {"wayland", Qt::Key_K, "k", 0x2, true},
      {"offscreen", Qt::Key_J, "j", 0x2, false},  // native bits mean nothing here
      {"offscreen", Qt::Key_J, "J", 0x0, true},   // a capital without Shift
      {"offscreen", Qt::Key_1, "1", 0x0, false},
      {"offscreen", Qt::Key_Eacute, "É", 0x0, false},
  };
  for (const Case& c : cases) {
    // Qt's own modifiers stay empty in every row, so the answer can come only from the native
    // bits, the key and the text.
    QKeyEvent event(QEvent::KeyPress, c.key, Qt::NoModifier, 0, 0, c.nativeModifiers, c.text);
    EXPECT_EQ(ReaderBlockShortcutMonitor::hasModifiers(event, QString::fromLatin1(c.platform)), c.modifiers)
        << c.platform << " " << c.text.toStdString() << " " << c.nativeModifiers;
  }
}

}  // namespace
}  // namespace ls
