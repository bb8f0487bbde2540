#include "screenshots/sanctuary_sample_scene.h"

#include <chrono>
#include <map>

#include <QDebug>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariantMap>

#include "app/sanctuary/reader_sanctuary_controller.h"
#include "core/sanctuary/focus_sanctuary_stores.h"

namespace ls {

namespace {
// Keeps delayed steps until the scene lets them all run at once.
class HeldScheduler final : public SanctuaryScheduler {
 public:
  Handle after(double, std::function<void()> action) override {
    pending_[++next_] = std::move(action);
    return next_;
  }
  void cancel(Handle handle) override { pending_.erase(handle); }
  void runAll() {
    for (int round = 0; round < 8 && !pending_.empty(); ++round) {
      auto due = std::move(pending_);
      pending_.clear();
      for (auto& [handle, action] : due) action();
    }
  }

 private:
  Handle next_ = 0;
  std::map<Handle, std::function<void()>> pending_;
};
}  // namespace

SanctuarySampleScene::SanctuarySampleScene(bool collectionVisible, QObject* parent)
    : QObject(parent),
      collectionVisible_(collectionVisible),
      clock_(std::make_shared<ManualClock>(timestampFromSeconds(1'741'165'200.0))) {  // 2025-03-05 09:00 UTC
  stores_ = std::make_unique<FocusSanctuaryStores>(FocusSanctuaryStores::open(std::nullopt, barrier_, {}, clock_));
  ReaderSanctuaryEnvironment env;
  env.stores = stores_.get();
  env.clock = clock_;
  auto scheduler = std::make_shared<HeldScheduler>();
  runDelays_ = [scheduler] { scheduler->runAll(); };
  env.scheduler = scheduler;
  env.collectionVisible = [this] { return collectionVisible_; };
  env.pomodoroEnabled = [] { return true; };
  env.pomodoroMinutes = [] { return 25; };
  env.highlightCount = [this](std::int64_t) { return highlights_; };
  env.focusMetrics = [](std::int64_t) -> QCoro::Task<FocusMetrics> { co_return FocusMetrics{1500, 1}; };
  env.printLine = [](const std::string&) {};
  controller_ = new ReaderSanctuaryController(env, this);
}

SanctuarySampleScene::~SanctuarySampleScene() {
  delete controller_;
  controller_ = nullptr;
}

void SanctuarySampleScene::completeRound(std::int64_t articleId) {
  highlights_ = 0;
  controller_->startSanctuary(ReaderSanctuaryArticle{articleId, std::nullopt});
  highlights_ = 3;
  clock_->advance(std::chrono::minutes(25));
  controller_->completeSanctuaryForCurrentArticle(1);
  controller_->revealPendingSanctuaryHarvest();
  runDelays_();  // the ritual note and the banner have come and gone
}

void SanctuarySampleScene::adopt(int count) {
  const bool visible = collectionVisible_;
  collectionVisible_ = false;  // claiming opens no collection on the way
  for (int i = 0; i < count; ++i) {
    completeRound(1000 + i);
    controller_->claimSanctuaryReward();
    clock_->advance(std::chrono::hours(24));
  }
  collectionVisible_ = visible;
  controller_->refreshSanctuaryState();
}

void SanctuarySampleScene::revealHarvest() { completeRound(2000 + 5); }

void SanctuarySampleScene::openCollection(const std::string& creatureId) {
  controller_->openZoo(QString::fromStdString(creatureId));
}

void SanctuarySampleScene::openChief() { controller_->openChiefFromTopBar(); }

QQuickItem* SanctuarySampleScene::loadLayer(QQmlEngine& engine) {
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tindrel/Sanctuary/SanctuaryReaderLayer.qml")));
  if (!component.isReady()) {
    qWarning("sanctuary layer: %s", qPrintable(component.errorString()));
    return nullptr;
  }
  QObject* object = component.createWithInitialProperties(
      QVariantMap{{QStringLiteral("controller"), QVariant::fromValue<QObject*>(controller_)}});
  if (!object) qWarning("sanctuary layer: %s", qPrintable(component.errorString()));
  return qobject_cast<QQuickItem*>(object);
}

}  // namespace ls
