#pragma once

// A reader's sanctuary on sample data, for the views' tests and screenshots: in-memory stores on
// a standing clock, a controller whose delayed steps never run, and shortcuts into its states.

#include <cstdint>
#include <functional>
#include <memory>

#include <QObject>

#include "core/records/app_local_data_write_barrier.h"
#include "core/time/clock.h"

class QQmlEngine;
class QQuickItem;

namespace ls {

struct FocusSanctuaryStores;
class ReaderSanctuaryController;

class SanctuarySampleScene : public QObject {
  Q_OBJECT

 public:
  SanctuarySampleScene(bool collectionVisible, QObject* parent = nullptr);
  ~SanctuarySampleScene() override;

  ReaderSanctuaryController& controller() { return *controller_; }
  FocusSanctuaryStores& stores() { return *stores_; }

  // Rounds completed by hand and claimed, one creature each from the pool, a day apart.
  void adopt(int count);
  // A round of 25 minutes with three excerpts and one distraction, completed and revealed.
  void revealHarvest();
  void openCollection(const std::string& creatureId = {});
  void openChief();

  // The reader's sanctuary layer over the controller, parented to nothing.
  QQuickItem* loadLayer(QQmlEngine& engine);

 private:
  void completeRound(std::int64_t articleId);

  bool collectionVisible_;
  std::shared_ptr<ManualClock> clock_;
  AppLocalDataWriteBarrier barrier_;
  std::unique_ptr<FocusSanctuaryStores> stores_;
  std::int64_t highlights_ = 0;
  std::function<void()> runDelays_;
  ReaderSanctuaryController* controller_ = nullptr;
};

}  // namespace ls
