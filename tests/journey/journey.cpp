#include "tests/journey/journey.h"

#include <QQuickItem>

#include <algorithm>
#include <vector>

#include "app/library/library_sidebar_model.h"
#include "app/shell/program_entry.h"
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
  LarkspanApplication::Environment environment;
  environment.bundle = bundleContentsDir().parent_path();
  app_ = std::make_unique<LarkspanApplication>(environment);
  ASSERT_NE(app_->window(), nullptr);
  ASSERT_NE(app_->services(), nullptr) << app_->main().launchText().toStdString();
  app_->window()->resize(1280, 860);
  ASSERT_TRUE(waitUntil([this] { return mainWindowSettled(*app_->window(), app_->main()); }));
  // The user has unfolded the low-recommendation group, where new articles without a known topic
  // or reading history often land.
  root().library()->setLowRecommendationExpanded(true);
}

void Journey::TearDown() { app_.reset(); }

QQuickItem* Journey::item(const char* name) const { return first(window().contentItem(), QString::fromUtf8(name)); }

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
