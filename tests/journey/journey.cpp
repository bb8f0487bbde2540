#include "tests/journey/journey.h"

#include <QQuickItem>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QTest>

#include <algorithm>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <vector>

#include "app/library/library_sidebar_model.h"
#include "app/onboarding/beta_onboarding_state_machine.h"
#include "app/reader/reader_pane_model.h"
#include "app/shell/program_entry.h"
#include "channel/distribution_channel.h"
#include "core/defaults/user_defaults.h"
#include "tests/support/test_paths.h"

namespace ls::test {

namespace {

void collect(QQuickItem* from, const QString& name, std::vector<QQuickItem*>& found) {
  if (!from) return;
  if (from->objectName() == name) found.push_back(from);
  for (QQuickItem* child : from->childItems()) collect(child, name, found);
}

QQuickItem* first(QQuickItem* from, const QString& name) {
  std::vector<QQuickItem*> found;
  collect(from, name, found);
  return found.empty() ? nullptr : found.front();
}

}  // namespace

void Journey::SetUp() {
  // A user who has been through the onboarding once: its tour would cover the window.
  UserDefaults::shared(std::string(DistributionChannel::current().bundleIdentifier()))
      ->set(BetaOnboardingStateMachine::statusKey, Json("completed"));
  LarkspanApplication::Environment environment;
  environment.bundle = bundle.empty() ? bundleContentsDir().parent_path() : bundle;
  app_ = std::make_unique<LarkspanApplication>(environment);
  ASSERT_NE(app_->window(), nullptr);
  ASSERT_NE(app_->services(), nullptr) << app_->main().launchText().toStdString();
  // Before the window's first frame, which schedules the loops.
  app_->services()->setAutoImportSleep([skips = autoImportWaitsToSkip](double, std::stop_token stop) {
    if (skips->fetch_sub(1) > 0) return;
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    stopped.wait(lock, stop, [] { return false; });
  });
  app_->window()->resize(1280, 860);
  app_->window()->requestActivate();
  ASSERT_TRUE(waitUntil([this] { return mainWindowSettled(*app_->window(), app_->main()) && app_->window()->isActive(); }));
  // The user has unfolded the low-recommendation group, where new articles without a known topic
  // or reading history often land.
  root().library()->setLowRecommendationExpanded(true);
}

void Journey::TearDown() { app_.reset(); }

void FounderJourney::SetUp() {
  UserDefaults::shared(std::string(DistributionChannel::current().bundleIdentifier()))
      ->set("ls.beta.founderFeaturesEnabled", Json(true));
  Journey::SetUp();
}

QQuickItem* Journey::item(const char* name) const { return first(window().contentItem(), QString::fromUtf8(name)); }

QQuickItem* Journey::shownItem(const char* name) const {
  std::vector<QQuickItem*> found;
  collect(window().contentItem(), QString::fromUtf8(name), found);
  for (QQuickItem* candidate : found) {
    if (candidate->isVisible() && candidate->width() > 0 && candidate->height() > 0) return candidate;
  }
  return nullptr;
}

QQuickItem* Journey::restingItem(const char* name) {
  // Shown inside the window and at rest: a sliding drawer's button is clicked where it stops.
  QPointF last(-1, -1);
  const bool ready = waitUntil([&] {
    QQuickItem* target = shownItem(name);
    if (!target) return false;
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    const bool resting = centre == last && window().contentItem()->contains(centre);
    last = centre;
    return resting;
  });
  if (!ready) {
    ADD_FAILURE() << "no " << name << " shows";
    return nullptr;
  }
  return shownItem(name);
}

bool Journey::click(const char* name) {
  QQuickItem* target = restingItem(name);
  if (target) clickAt(target);
  return target != nullptr;
}

void Journey::clickAt(QQuickItem* target) {
  const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
  QTest::mouseClick(static_cast<QWindow*>(&window()), Qt::LeftButton, Qt::NoModifier, centre);
}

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
  clickAt(shownRowTitle(title));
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
  return waitUntil([this] { return shownItem("pasteRepairMenuItem") != nullptr; });
}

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

}  // namespace ls::test
