/*
 * Starts the application inside the test process and works its window as a user would: items are
 * found by object name among the visual children, waited for until they stand still, and then sent
 * mouse, key and input-method events. launch() builds the application the other helpers work on
 * and returns once its window is settled and active, or with a fatal failure. A named click passes
 * through restingItem(), which waits and checks for cover, and then clickAt(), which sends the
 * press. The helpers for the reader's page run scripts in its web surface and wait for the
 * asynchronous answer. Further helpers read what a screen reader hears, set up a local AI provider
 * and catch what would be opened on the desktop.
 */
#include "tests/journey/journey.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QRectF>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QQuickItem>
#include <QInputMethodEvent>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <functional>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

#include "app/library/library_sidebar_model.h"
#include "app/onboarding/beta_onboarding_state_machine.h"
#include "app/reader/reader_pane_model.h"
#include "app/reader/reader_web_surface.h"
#include "app/reader/reader_web_view_host.h"
#include "app/services/service_graph.h"
#include "app/shell/program_entry.h"
#include "core/channel/distribution_channel.h"
#include "core/ai/claude_config.h"
#include "core/defaults/user_defaults.h"
#include "core/json/json.h"
#include "core/knowledge/knowledge_base_store.h"
#include "tests/core/ai/claude_sse.h"
#include "tests/support/test_paths.h"

namespace ls::test {

namespace {

// Depth first, a parent before what it holds. Hidden items are collected too, so callers filter
// for visibility. A null start adds nothing, which lets a caller pass on the result of a lookup
// that found no item.
void collect(QQuickItem* from, const QString& name, std::vector<QQuickItem*>& found) {
  if (!from) return;
  if (from->objectName() == name) found.push_back(from);
  for (QQuickItem* child : from->childItems()) collect(child, name, found);
}

// The item a press at a scene point reaches first, as Qt Quick delivers it: the topmost visible,
// enabled item in paint order that takes mouse buttons, never outside a clipping parent. The
// target and what it holds count as taking them, so that a label can be found uncovered too.
// Popups' overlay passes presses on unless a popup's own item takes them; tooltips never do.
QQuickItem* topmostAt(QQuickItem* item, QPointF scene, const QQuickItem* target, bool inTarget) {
  if (!item->isVisible() || !item->isEnabled()) return nullptr;
  if (item->parent() && item->parent()->inherits("QQuickToolTip")) return nullptr;
  const bool inside = item->contains(item->mapFromScene(scene));
  // Without clipping, children may show and take presses outside their parent's bounds, so a point
  // outside `item` ends the search only when it clips.
  if (item->clip() && !inside) return nullptr;
  // Handed down to the children, so everything inside the target counts as a hit even when it
  // takes no mouse buttons itself.
  inTarget = inTarget || item == target;
  QList<QQuickItem*> children = item->childItems();
  // The stable sort keeps siblings of equal z in their own order, and the walk from the back then
  // meets the last painted first: A, B, C with z 0, 1, 0 sort to A, C, B and are tried as B, C, A.
  std::stable_sort(children.begin(), children.end(), [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
  for (auto child = children.rbegin(); child != children.rend(); ++child)
    if (QQuickItem* hit = topmostAt(*child, scene, target, inTarget)) return hit;
  const bool takesPresses = (item->acceptedMouseButtons() & Qt::LeftButton) && !item->inherits("QQuickOverlay");
  return inside && (inTarget || takesPresses) ? item : nullptr;
}

// The hit may be a part of the target, such as a button's label, so its parents are climbed until
// the target turns up. A hit on something lying over the target climbs another branch and ends in
// false, as does no hit at all.
bool uncovered(QQuickItem* root, const QQuickItem* target, QPointF scene) {
  for (QQuickItem* hit = topmostAt(root, scene, target, false); hit; hit = hit->parentItem())
    if (hit == target) return true;
  return false;
}

QQuickItem* first(QQuickItem* from, const QString& name) {
  std::vector<QQuickItem*> found;
  collect(from, name, found);
  return found.empty() ? nullptr : found.front();
}

}  // namespace

// Read-only fields do not count: their text is content that is shown, and collectUnheard() must
// still check it.
bool editableText(const QQuickItem* item) {
  return (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) && !item->property("readOnly").toBool();
}

namespace {

// What a text says, as letters and digits: its markup, a mnemonic's mark and signs such as a
// tick before a button's word are not what is compared.
QString wordsOf(QString text, bool markup) {
  // The mnemonic goes while its tags still mark it; after the conversion its letter would count as
  // part of the text. "Open(<u>O</u>)" thus gives "Open", not "OpenO".
  if (markup) {
    text.remove(QRegularExpression(QStringLiteral("\\(<u>.</u>\\)")));
    text = QTextDocumentFragment::fromHtml(text).toPlainText();
  }
  text.removeIf([](QChar c) { return !c.isLetterOrNumber(); });
  return text;
}

// The attached accessibility object is a QObject child of its item and its class is private to Qt,
// so it is found by class name and read through its property.
bool ignoredByScreenReaders(const QQuickItem* item) {
  for (const QObject* child : item->children())
    if (child->inherits("QQuickAccessibleAttached") && child->property("ignored").toBool()) return true;
  return false;
}

// The texts that show under `item` that a screen reader does not hear: neither as a text of its
// own nor within the name or description of a node round it (a button is named by its text). A
// field's own text and its placeholder are its value and its hint, a tooltip tells what its
// control is named by; marks without a letter or a digit (an arrow, an emoji) are left out.
void collectUnheard(QQuickItem* item, const QString& around, QStringList& unheard) {
  // Each of these conditions leaves out the whole subtree, so a child of a transparent or ignored
  // item is not examined either.
  if (!item->isVisible() || item->opacity() <= 0 || ignoredByScreenReaders(item)) return;
  if (item->parent() && item->parent()->inherits("QQuickToolTip")) return;
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
  const QString name = node ? node->text(QAccessible::Name) : QString();
  // `heard` grows on the way down, so a text is compared with the names of all the nodes round it.
  // The bar keeps neighbouring names apart: "ab" and "cd" become "ab|cd|", in which "bc" is not
  // found. wordsOf() strips bars from the texts, so none can match the separator.
  QString heard = around + wordsOf(name, false) + QLatin1Char('|');
  if (node) heard += wordsOf(node->text(QAccessible::Description), false) + QLatin1Char('|');
  if (item->inherits("QQuickAbstractButton")) heard += wordsOf(item->property("text").toString(), false) + QLatin1Char('|');
  const bool field = item->inherits("QQuickPlaceholderText") || editableText(item);
  if ((item->inherits("QQuickText") || item->inherits("QQuickTextEdit")) && !field) {
    const bool markup = item->property("textFormat").toInt() != Qt::PlainText;
    const QString shown = wordsOf(item->property("text").toString(), markup);
    // A text node with a blank name is not heard, so the role alone does not settle it.
    const bool ownText = node && node->role() == QAccessible::StaticText && !name.trimmed().isEmpty();
    if (!shown.isEmpty() && !ownText && !heard.contains(shown)) unheard << item->property("text").toString().trimmed();
  }
  for (QQuickItem* child : item->childItems()) collectUnheard(child, heard, unheard);
}

}  // namespace

void Journey::SetUp() {
  // A user who has been through the onboarding once: its tour would cover the window.
  UserDefaults::shared(std::string(DistributionChannel::current().bundleIdentifier()))
      ->set(BetaOnboardingStateMachine::statusKey, Json("completed"));
  launch();
  // A failed ASSERT in launch() only returns from launch() itself. Without this check the next
  // lines would go on with an application that did not start.
  if (HasFatalFailure()) return;
  // The user has unfolded the low-recommendation group, where new articles without a known topic
  // or reading history often land.
  root().library()->setLowRecommendationExpanded(true);
}

void Journey::launch() {
  LarkspanApplication::Environment environment;
  environment.bundle = bundle.empty() ? bundleContentsDir().parent_path() : bundle;
  app_ = std::make_unique<LarkspanApplication>(environment);
  ASSERT_NE(app_->window(), nullptr);
  ASSERT_NE(app_->services(), nullptr) << app_->main().launchText().toStdString();
  // Before the window's first frame, which schedules the loops.
  app_->services()->setAutoImportSleep([skips = autoImportWaitsToSkip](double, std::stop_token stop) {
    // fetch_sub returns the value before the subtraction: with a count of 2 the first two waits
    // return at once, and the third sees 0 and blocks. Later waits see negative numbers and block
    // as well.
    if (skips->fetch_sub(1) > 0) return;
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    // The predicate is never true, so only a stop request ends this wait. The loop stays parked
    // for the rest of the test and can still be stopped.
    stopped.wait(lock, stop, [] { return false; });
  });
  app_->window()->resize(1280, 860);
  app_->window()->requestActivate();
  // Activity matters as well as layout: type() and replaceText() send their text to the
  // application's focus object, which exists only while a window has the focus.
  ASSERT_TRUE(waitUntil([this] { return mainWindowSettled(*app_->window(), app_->main()) && app_->window()->isActive(); }));
}

void Journey::TearDown() { app_.reset(); }

void enableFounderFeatures() {
  UserDefaults::shared(std::string(DistributionChannel::current().bundleIdentifier()))
      ->set("ls.beta.founderFeaturesEnabled", Json(true));
}

// The flag is stored before the base class launches the application, so it is already set when the
// application starts.
void FounderJourney::SetUp() {
  enableFounderFeatures();
  Journey::SetUp();
}

// Leaves out the base class's SetUp() on purpose: the onboarding is not marked as completed and
// the low-recommendation group is not unfolded.
void FirstStartJourney::SetUp() { launch(); }

QQuickItem* Journey::item(const char* name) const { return first(window().contentItem(), QString::fromUtf8(name)); }

// The first match that is visible and has an area. It may still be moving, covered or outside the
// window; restingItem() checks for that.
QQuickItem* Journey::shownItem(const char* name) const {
  std::vector<QQuickItem*> found;
  collect(window().contentItem(), QString::fromUtf8(name), found);
  for (QQuickItem* candidate : found) {
    if (candidate->isVisible() && candidate->width() > 0 && candidate->height() > 0) return candidate;
  }
  return nullptr;
}

namespace {

// Compares names along the whole chain of base types, because a type defined in QML carries a
// generated class name of its own and the Qt Quick classes looked for are private.
bool descendsFrom(const QMetaObject* type, const char* name) {
  for (; type; type = type->superClass())
    if (qstrcmp(type->className(), name) == 0) return true;
  return false;
}

// `holder` is the name of the nearest named item above, so an unnamed animation can be located:
// one inside an item named "spinner" is reported as its class name followed by " in spinner".
// Timers that fire once are left out, as they end by themselves.
void collectMotion(QObject* object, const QString& holder, QStringList& running) {
  auto* asItem = qobject_cast<QQuickItem*>(object);
  const QString named = asItem && !asItem->objectName().isEmpty() ? asItem->objectName() : holder;
  const QMetaObject* type = object->metaObject();
  const bool animation = descendsFrom(type, "QQuickAbstractAnimation") || descendsFrom(type, "QQuickFrameAnimation");
  const bool repeating = descendsFrom(type, "QQmlTimer") && object->property("repeat").toBool();
  if ((animation || repeating) && object->property("running").toBool())
    running << QString::fromUtf8(type->className()) + QStringLiteral(" in ") + named;
  for (QObject* child : object->children()) collectMotion(child, named, running);
  // A delegate's QObject parent may be elsewhere than the item it shows in.
  if (asItem)
    for (QQuickItem* child : asItem->childItems())
      if (child->parent() != asItem) collectMotion(child, named, running);
}

}  // namespace

// The window's object tree and its item tree overlap, so an animation may be met twice. Removing
// duplicates also merges separate animations of the same class under the same holder: the list
// tells where motion is, not how much.
QStringList Journey::runningMotion() const {
  QStringList running;
  collectMotion(&window(), QString(), running);
  collectMotion(window().contentItem(), QString(), running);
  running.removeDuplicates();
  return running;
}

void Journey::settleFrame() {
  // Layouts place their items when the next frame is prepared.
  bool drawn = false;
  const QMetaObject::Connection connection =
      QObject::connect(&window(), &QQuickWindow::frameSwapped, [&drawn] { drawn = true; });
  // An idle window draws nothing, so without this request the wait could run out although all is
  // well.
  window().update();
  if (!waitUntil([&] { return drawn; }, 5000)) ADD_FAILURE() << "the window draws no frame";
  // The connected lambda refers to the local `drawn`, so the connection must end before this
  // method returns, after a timeout too.
  QObject::disconnect(connection);
}

QQuickItem* Journey::shownItemWith(const char* name, const char* property, const QVariant& value) const {
  std::vector<QQuickItem*> found;
  collect(window().contentItem(), QString::fromUtf8(name), found);
  for (QQuickItem* candidate : found) {
    if (candidate->isVisible() && candidate->width() > 0 && candidate->height() > 0 &&
        candidate->property(property) == value)
      return candidate;
  }
  return nullptr;
}

// Gives the object name of the item focused after each press, empty for an item without one. The
// first press that leaves `inside` adds an entry starting with "outside: " and ends the run, so
// the list may be shorter than `presses`.
QStringList Journey::tabWithin(QQuickWindow& window, const QQuickItem* inside, int presses) {
  const auto inSheet = [&] {
    for (const QQuickItem* item = window.activeFocusItem(); item; item = item->parentItem())
      if (item == inside) return true;
    return false;
  };
  QStringList reached;
  for (int press = 0; press < presses; ++press) {
    QTest::keyClick(&window, Qt::Key_Tab);
    const bool stayed = waitUntil(inSheet, 5000);
    const QQuickItem* focused = window.activeFocusItem();
    const QString name = focused ? focused->objectName() : QStringLiteral("nothing");
    reached << (stayed ? name : QStringLiteral("outside: ") + name);
    if (!stayed) break;
  }
  return reached;
}

bool Journey::ringedRound(const QQuickItem* item) {
  if (!item || !item->window()) return false;
  return waitUntil(
      [&] {
        // Looked up anew at each try, in the item's own window, since the ring may appear or move
        // only after the focus has. It has to enclose the item and be at most 6 wider and higher
        // in all: an item of 100 by 30 accepts a ring up to 106 by 36.
        QQuickItem* ring = shownItemIn(item->window()->contentItem(), "keyboardFocusRing");
        if (!ring) return false;
        const QRectF around = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
        const QRectF within = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return around.contains(within) && around.width() <= within.width() + 6 &&
               around.height() <= within.height() + 6;
      },
      5000);
}

QStringList Journey::heardDialog(QQuickItem* inside) {
  // The tree's parents are there only while the bridge is on, as it is for a screen reader.
  const bool wasActive = QAccessible::isActive();
  QAccessible::setActive(true);
  // Climbs from the given item to the nearest dialog node. The result starts with the dialog's
  // name, followed by the texts within it; it is empty when no dialog surrounds the item.
  QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(inside);
  while (dialog && dialog->role() != QAccessible::Dialog) dialog = dialog->parent();
  auto* item = dialog ? qobject_cast<QQuickItem*>(dialog->object()) : nullptr;
  const QStringList heard = item ? QStringList{dialog->text(QAccessible::Name)} + heardTexts(item) : QStringList{};
  QAccessible::setActive(wasActive);
  return heard;
}

// An empty result means that every text shown within the item is heard, so a test can compare with
// "" and a failure prints the texts concerned.
std::string Journey::unheardTexts(QQuickItem* within) {
  QStringList unheard;
  collectUnheard(within, QString(), unheard);
  return unheard.join(QStringLiteral(" | ")).toStdString();
}

QStringList Journey::heardTexts(QQuickItem* within) {
  QStringList heard;
  // By the items: one that is no node of the accessible tree itself may still hold nodes.
  const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    if (!item->isVisible()) return;
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
    if (node && node->role() == QAccessible::StaticText) heard << node->text(QAccessible::Name);
    for (QQuickItem* child : item->childItems()) walk(child);
  };
  walk(within);
  return heard;
}

// Like shownItem(), but below a given item, so it also serves part of a window or a window other
// than the main one.
QQuickItem* Journey::shownItemIn(QQuickItem* within, const char* name) {
  std::vector<QQuickItem*> found;
  collect(within, QString::fromUtf8(name), found);
  for (QQuickItem* candidate : found) {
    if (candidate->isVisible() && candidate->width() > 0 && candidate->height() > 0) return candidate;
  }
  return nullptr;
}

QQuickItem* Journey::restingItem(const char* name) {
  settleFrame();
  // Shown inside the window, enabled, at rest and uncovered: a sliding drawer's button is clicked
  // where it stops, a button that waits for something (the AI route) once it is ready, and a
  // sheet's button once the drawer sliding away over it has gone.
  QPointF last(-1, -1);
  // At rest means the same centre in two tries running: centres at x 400, 320 and 320 pass on the
  // third. `last` starts at a point outside the window, so a single look is never enough.
  const bool ready = waitUntil([&] {
    QQuickItem* target = shownItem(name);
    if (!target || !target->isEnabled()) return false;
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    const bool resting = centre == last && window().contentItem()->contains(centre) &&
                         uncovered(window().contentItem(), target, centre);
    last = centre;
    return resting;
  });
  if (!ready) {
    ADD_FAILURE() << "no " << name << " shows";
    return nullptr;
  }
  return shownItem(name);
}

// True says that the press was sent, not that it had an effect; a caller waits for the effect
// itself. When no item comes to rest, restingItem() has already recorded the failure.
bool Journey::click(const char* name) {
  QQuickItem* target = restingItem(name);
  if (target) clickAt(target);
  return target != nullptr;
}

void Journey::clickAt(QQuickItem* target) {
  // Where it shows once it stops moving: a panel built over several frames still lays itself out.
  QPointer<QQuickItem> watched(target);
  QPointF centre(-1, -1);
  // Each round draws a frame and so runs events, in which the item may be destroyed; the QPointer
  // then turns null and ends the loop. An item still moving after 60 frames is clicked at the last
  // centre measured.
  for (int frame = 0; frame < 60 && watched; ++frame) {
    const QPointF now = watched->mapToScene(QPointF(watched->width() / 2, watched->height() / 2));
    if (now == centre) break;
    centre = now;
    settleFrame();
  }
  if (!watched) {
    ADD_FAILURE() << "the item to click went away";
    return;
  }
  QTest::mouseClick(static_cast<QWindow*>(&window()), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

bool Journey::choose(const char* comboBox, const QString& entry) {
  if (!click(comboBox)) return false;
  // The open list's entries are buttons in a popup.
  QQuickItem* choice = nullptr;
  const bool shown = waitUntil([&] {
    std::function<QQuickItem*(QQuickItem*, bool)> find = [&](QQuickItem* from, bool inPopup) -> QQuickItem* {
      if (!from->isVisible()) return nullptr;
      // Handed down to the children, so that a button with the same text elsewhere in the window
      // is not taken for the list's entry.
      inPopup = inPopup || from->inherits("QQuickPopupItem");
      if (inPopup && from->inherits("QQuickAbstractButton") && from->property("text").toString() == entry &&
          from->width() > 0)
        return from;
      for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = find(child, inPopup)) return found;
      return nullptr;
    };
    choice = find(window().contentItem(), false);
    return choice != nullptr;
  });
  if (!shown) {
    ADD_FAILURE() << comboBox << " offers no " << entry.toStdString();
    return false;
  }
  // The list may still be opening: click where it has come to rest.
  QPointF last(-1, -1);
  waitUntil([&] {
    const QPointF centre = choice->mapToScene(QPointF(choice->width() / 2, choice->height() / 2));
    const bool resting = centre == last;
    last = centre;
    return resting;
  });
  clickAt(choice);
  return true;
}

void Journey::press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(static_cast<QWindow*>(&window()), key, modifiers);
}

// The click gives the field its focus. The text goes in at the cursor and what the field already
// holds stays; replaceText() is there for overwriting.
bool Journey::type(const char* field, const QString& text) {
  if (!click(field)) return false;
  // As an input method commits text: Chinese is not typed key by key.
  QObject* focused = QGuiApplication::focusObject();
  if (!focused) {
    ADD_FAILURE() << field << " took no focus";
    return false;
  }
  QInputMethodEvent commit;
  commit.setCommitString(text);
  QCoreApplication::sendEvent(focused, &commit);
  return true;
}

// Matches the exact text and takes the first row found, so a title should be unique among the rows
// shown.
QQuickItem* Journey::shownRowTitle(const QString& title) const {
  std::vector<QQuickItem*> titles;
  collect(item("libraryList"), QStringLiteral("rowTitle"), titles);
  for (QQuickItem* row : titles) {
    if (row->isVisible() && row->property("text").toString() == title) return row;
  }
  return nullptr;
}

bool Journey::openArticle(const Article& article) {
  const QString title = QString::fromStdString(article.title);
  if (!waitUntilShown(title)) {
    ADD_FAILURE() << "the list does not show " << article.title;
    return false;
  }
  // Pressed once the row is at rest: after a start the list may still be settling.
  QPointF last(-1, -1);
  QQuickItem* row = nullptr;
  const bool resting = waitUntil([&] {
    row = shownRowTitle(title);
    if (!row) return false;
    const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
    const bool still = centre == last && window().contentItem()->contains(centre);
    last = centre;
    return still;
  });
  if (!resting) {
    ADD_FAILURE() << "the row of " << article.title << " never comes to rest in the window";
    return false;
  }
  clickAt(row);
  // Success means the reader's model reports the article by its title. The page itself may still
  // be loading; waitUntilPageShown() waits for that.
  return waitUntil([&] {
    ReaderPaneModel* reader = root().reader();
    return reader && reader->property("hasArticle").toBool() && reader->property("title").toString() == title;
  });
}

bool Journey::openRowMenu(const QString& title) {
  if (!waitUntilShown(title)) {
    ADD_FAILURE() << "the list does not show " << title.toStdString();
    return false;
  }
  QQuickItem* row = shownRowTitle(title);
  const QPoint centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint();
  QTest::mouseClick(static_cast<QWindow*>(&window()), Qt::RightButton, Qt::NoModifier, centre);
  // The menu counts as open once this one entry of it shows.
  return waitUntil([this] { return shownItem("pasteRepairMenuItem") != nullptr; });
}

// Moves the pointer onto the resting item and leaves it there without pressing, so that what
// depends on hovering can appear.
bool Journey::hover(const char* name) {
  QQuickItem* target = restingItem(name);
  if (!target) return false;
  const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
  QTest::mouseMove(static_cast<QWindow*>(&window()), centre);
  return true;
}

QStringList Journey::shownPopupTexts() const {
  std::vector<QQuickItem*> everything;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* from) {
    everything.push_back(from);
    for (QQuickItem* child : from->childItems()) walk(child);
  };
  walk(window().contentItem());
  QStringList texts;
  for (QQuickItem* popup : everything) {
    if (!popup->inherits("QQuickPopupItem") || !popup->isVisible()) continue;
    std::function<void(QQuickItem*)> read = [&](QQuickItem* from) {
      if (!from->isVisible()) return;
      // Read from any item with a `text` property, so a button and the label inside it may both
      // contribute the same words.
      const QString text = from->property("text").toString();
      if (!text.isEmpty()) texts << text;
      for (QQuickItem* child : from->childItems()) read(child);
    };
    read(popup);
  }
  return texts;
}

QStringList Journey::shownTitles() const {
  std::vector<QQuickItem*> titles;
  collect(item("libraryList"), QStringLiteral("rowTitle"), titles);
  titles.erase(std::remove_if(titles.begin(), titles.end(), [](QQuickItem* title) { return !title->isVisible(); }),
               titles.end());
  // The order of the child items need not be the order on screen, so the titles are sorted by
  // their height in the scene, topmost first.
  std::sort(titles.begin(), titles.end(), [](QQuickItem* a, QQuickItem* b) {
    return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
  });
  QStringList texts;
  for (QQuickItem* title : titles) texts << title->property("text").toString();
  return texts;
}

bool Journey::waitUntilShown(const QString& title, int limitMs) const {
  return waitUntil([&] { return shownTitles().contains(title); }, limitMs);
}

// Two stages: first the host must have finished navigating, then the page's own script must have
// defined its function. Until then `typeof` answers "undefined", and a click or selection in the
// page could come too early.
bool Journey::waitUntilPageShown() {
  const bool loaded = waitUntil([this] {
    ReaderPaneModel* reader = root().reader();
    return reader && reader->webviewVisible() && reader->host() && !reader->host()->isNavigating();
  });
  return loaded && waitUntil([this] {
    return evaluateInPage(QStringLiteral("typeof window.larkspanRestoreScrollPct")).toString() == "function";
  });
}

QVariant Journey::evaluateInPage(const QString& script) {
  ReaderPaneModel* reader = root().reader();
  if (!reader || !reader->host()) return {};
  // Shared with the callback because the answer may arrive after the wait has given up, when a
  // local variable would be gone. The optional tells no answer yet from an answer of null; the
  // caller gets an invalid QVariant for both.
  auto result = std::make_shared<std::optional<QVariant>>();
  reader->host()->surface().runJavaScript(script, [result](const QVariant& value) { *result = value; });
  if (!waitUntil([&] { return result->has_value(); })) return {};
  return **result;
}

bool Journey::clickInPage(const QString& selector) {
  // Dumping the selector as JSON makes it a quoted and escaped script string, so quotes in it do
  // not break the script. An element that is not found yields null, hence an empty list, which the
  // size check below catches.
  const QVariantList box =
      evaluateInPage(QStringLiteral("(function (e) { if (!e) return null; e.scrollIntoView({block: 'center'});"
                                    " var r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })"
                                    "(document.querySelector(%1))")
                         .arg(QString::fromUtf8(Json(selector.toStdString()).dump())))
          .toList();
  QQuickItem* page = item("readerPage");
  QQuickItem* view = page ? page->property("item").value<QQuickItem*>() : nullptr;
  if (box.size() != 4 || !view) {
    ADD_FAILURE() << "the page shows no " << selector.toStdString();
    return false;
  }
  // The box is relative to the page's visible area, so the view maps its centre to the window: a
  // box of 10, 40, 100, 20 has its centre at 60, 50, and in a view placed at 300, 80 the press
  // goes to 360, 130.
  const QPointF centre(box[0].toDouble() + box[2].toDouble() / 2, box[1].toDouble() + box[3].toDouble() / 2);
  QTest::mouseClick(static_cast<QWindow*>(&window()), Qt::LeftButton, Qt::NoModifier,
                    view->mapToScene(centre).toPoint());
  return true;
}

// The passage must lie within one text node: words that run across a bold or linked part are not
// found. The first occurrence is taken. The script sends the mouseup itself, because a selection
// set by script causes none, and the method then waits until the reader's model holds exactly this
// text.
bool Journey::selectInPage(const QString& text) {
  const QVariant selected = evaluateInPage(
      QStringLiteral("(function (wanted) {"
                     " var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);"
                     " for (var node = walker.nextNode(); node; node = walker.nextNode()) {"
                     "  var at = node.data.indexOf(wanted); if (at < 0) continue;"
                     "  var range = document.createRange(); range.setStart(node, at); range.setEnd(node, at + wanted.length);"
                     "  var selection = window.getSelection(); selection.removeAllRanges(); selection.addRange(range);"
                     "  document.dispatchEvent(new MouseEvent('mouseup', {bubbles: true})); return true; }"
                     " return false; })(%1)")
          .arg(QString::fromUtf8(Json(text.toStdString()).dump())));
  if (!selected.toBool()) {
    ADD_FAILURE() << "the page has no passage " << text.toStdString();
    return false;
  }
  return waitUntil([&] { return root().reader()->selectedText() == text; });
}

bool Journey::replaceText(const char* field, const QString& text) {
  if (!click(field)) return false;
  // With everything selected, the committed text takes the place of the old content instead of
  // being inserted into it.
  press(Qt::Key_A, Qt::ControlModifier);
  QObject* focused = QGuiApplication::focusObject();
  if (!focused) return false;
  QInputMethodEvent commit;
  commit.setCommitString(text);
  QCoreApplication::sendEvent(focused, &commit);
  return true;
}

// Waits for an editor that already holds text, so it suits only an article whose note is not
// empty.
void Journey::openNotes() {
  ASSERT_TRUE(click("readerNotesButton"));
  ASSERT_TRUE(waitUntil([this] {
    QQuickItem* editor = shownItem("noteEditor");
    return editor && !editor->property("text").toString().isEmpty();
  }));
}

std::filesystem::path Journey::exportFromThePanel(const Article& article, bool replacing) {
  press(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
  // The order follows the panel: export, then confirm the overwriting if a file is being replaced,
  // then wait for the banner, after which the record is read. A step that fails has recorded its
  // failure in restingItem(), and the empty path tells the caller to stop.
  if (!click("exportButton") || (replacing && !click("overwriteConfirm")) || !restingItem("exportStatusBanner"))
    return {};
  const ServiceGraph& graph = services().graph();
  const auto entry = graph.knowledgeBase->get(article.id);
  const auto path = entry && entry->lastExportPackageId ? graph.knowledgeBase->latestExportPath(*entry->lastExportPackageId)
                                                        : std::nullopt;
  if (!path) ADD_FAILURE() << "the export recorded no file";
  return path.value_or("");
}

void Journey::useOwnAiProvider(LoopbackAiServer& provider, std::vector<std::string> answer) {
  // Frames the answer as one stream: start, a delta for each string, stop. An answer of two
  // strings is thus sent in four pieces.
  std::vector<std::string> pieces{claude_sse::kStart};
  for (const std::string& words : answer) pieces.push_back(claude_sse::delta(words));
  pieces.push_back(claude_sse::kStop);
  useOwnAiProvider(provider, [pieces](const httplib::Request&, httplib::Response& response) {
    LoopbackAiServer::streamPieces(response, pieces);
  });
}

void Journey::useOwnAiProvider(LoopbackAiServer& provider,
                               std::function<void(const httplib::Request&, httplib::Response&)> answer) {
  // The handler keeps a reference to `provider`, which must therefore outlive the requests, and
  // runs on a thread of the server, so `answer` must not touch the window. The request is recorded
  // before it is answered, so a test can inspect it while the answer is still streaming.
  provider.server().Post("/v1/messages", [&provider, answer](const httplib::Request& request, httplib::Response& response) {
    provider.record(request);
    answer(request, response);
  });
  provider.start();
  ClaudeConfig config;
  config.apiKey = "sk-journey";
  config.model = "journey-model";
  config.baseUrl = provider.base();
  runTask(services().saveClaudeConfig(config));
}

DesktopRequests::DesktopRequests(QStringList schemes) : schemes_(std::move(schemes)) {
  // From here on QDesktopServices::openUrl() calls this object's `open` for these schemes instead
  // of the desktop. Qt keeps one handler per scheme for the whole process, so two such objects for
  // the same scheme should not live at once.
  for (const QString& scheme : schemes_) QDesktopServices::setUrlHandler(scheme, this, "open");
}

DesktopRequests::~DesktopRequests() {
  // Qt keeps a pointer to the handler, so it has to be withdrawn before the object is gone.
  for (const QString& scheme : schemes_) QDesktopServices::unsetUrlHandler(scheme);
}

FileManagerRequests::FileManagerRequests()
    : DesktopRequests({QStringLiteral("file")}),
      bin_(std::filesystem::temp_directory_path() / ("ls-file-manager-" + std::to_string(QCoreApplication::applicationPid()))),
      path_(qgetenv("PATH")) {
  std::filesystem::create_directories(bin_);
  const auto script = bin_ / "xdg-open";
  // Stands in for the desktop's opener and appends its first argument to the file "opened", one
  // per line. The temporary stream closes the script at the end of this statement, before it is
  // made executable and can be run.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (bin_ / "opened").string() << "'\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // Put in front of the old path, so this xdg-open is found before the system's. The process id in
  // the folder's name keeps test processes running side by side apart.
  qputenv("PATH", QByteArray::fromStdString(bin_.string()) + ":" + path_);
}

FileManagerRequests::~FileManagerRequests() {
  qputenv("PATH", path_);
  // With an error code the removal does not throw for a file system error, which in a destructor
  // would end the program.
  std::error_code ignored;
  std::filesystem::remove_all(bin_, ignored);
}

// Lists the URLs caught within the process first, then those passed to the script, so the order
// between the two groups is not the order in time. If the script never ran there is no file and
// the loop adds nothing.
QList<QUrl> FileManagerRequests::folders() const {
  QList<QUrl> folders = opened;
  std::ifstream in(bin_ / "opened");
  for (std::string line; std::getline(in, line);) folders << QUrl(QString::fromStdString(line));
  return folders;
}

}  // namespace ls::test
