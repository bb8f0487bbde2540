/*
 * Drives a mascot's pose from a clock and turns the pose into rig and layer transforms for a view.
 * A 500 ms timer calls advanceTo, which ticks the driver and recomputes the frame through
 * updateFrame; window frames reach updateFrame through frameAt, which thins them out. The driver's
 * changed callback reports its changes as stateChanged. Reduce motion stops the timer and holds
 * the idle figure at progress zero.
 */
#include "app/sanctuary/tindrel_presence_model.h"

#include <chrono>

#include <QVariantMap>

#include "core/time/clock.h"

namespace ls {

TindrelPresenceModel::TindrelPresenceModel(std::uint64_t seed, Now now, std::optional<TindrelLayerArtwork> artwork,
                                           bool autoRun, QObject* parent)
    : QObject(parent), driver_(seed, now()), now_(std::move(now)), artwork_(std::move(artwork)), autoRun_(autoRun) {
  // Fills the layers from a default frame before the first tick, so the list properties hold real
  // transforms from the start.
  for (std::size_t i = 0; i < layers_.size(); ++i) layers_[i] = TindrelRigPoseFrame{}.transform(kTindrelLayerSlots[i]);
  driver_.changed = [this] {
    updateTimers();
    emit stateChanged();
  };
  tickTimer_.setInterval(500);
  connect(&tickTimer_, &QTimer::timeout, this, [this] { advanceTo(now_()); });
  if (autoRun_) {
    // start() returns at once when autoRun_ is set, so the flag is cleared first to let it do the
    // first advance and start the timer.
    autoRun_ = false;
    start();
  }
}

void TindrelPresenceModel::start() {
  if (autoRun_) return;
  autoRun_ = true;
  advanceTo(now_());
  updateTimers();
}

TindrelPresenceModel* TindrelPresenceModel::chief(QObject* parent) {
  return new TindrelPresenceModel(ChiefTindrelPresence::driverSeed, [] { return SystemClock::shared()->now(); },
                                  ChiefTindrelPresence::cachedArtwork(), true, parent);
}

void TindrelPresenceModel::setReduceMotion(bool reduce) {
  if (reduce == reduceMotion_) return;
  reduceMotion_ = reduce;
  // advanceTo does nothing under reduce motion, so the still figure is computed here directly.
  updateFrame(now_());
  updateTimers();
  if (autoRun_ && !reduce) advanceTo(now_());
  emit stateChanged();
}

bool TindrelPresenceModel::breathing() const {
  return !reduceMotion_ && driver_.activePose() == TindrelRigPose::idle && artwork_ && artwork_->isComplete();
}

void TindrelPresenceModel::advanceTo(Timestamp at) {
  if (reduceMotion_) return;
  driver_.tick(at);
  updateFrame(at);
}

void TindrelPresenceModel::updateTimers() {
  if (!autoRun_) return;
  if (reduceMotion_) {
    tickTimer_.stop();
  } else if (!tickTimer_.isActive()) {
    tickTimer_.start();
  }
}

void TindrelPresenceModel::frame() { frameAt(now_()); }

void TindrelPresenceModel::frameAt(Timestamp at) {
  if (!moving()) return;
  // A 60 Hz display's every other frame arrives a hair early; it still counts as a thirtieth.
  constexpr auto minimumInterval = std::chrono::microseconds(1'000'000 / 30 - 4'000);
  // The limit is 33,333 - 4,000 = 29,333 microseconds: a frame 16,667 after the last is dropped,
  // one 33,333 after passes. A time before the last frame also passes, so a clock set back cannot
  // freeze the pose.
  if (lastFrameAt_ && at - *lastFrameAt_ < minimumInterval && at >= *lastFrameAt_) return;
  updateFrame(at);
}

void TindrelPresenceModel::updateFrame(Timestamp at) {
  const TindrelRigPoseFrame frame{reduceMotion_ ? TindrelRigPose::idle : driver_.activePose(),
                                  reduceMotion_ ? 0.0 : driver_.poseProgress(at), !reduceMotion_};
  const auto rig = frame.rigTransform();
  std::array<TindrelLayerTransform, 5> next{};
  for (std::size_t i = 0; i < next.size(); ++i) next[i] = frame.transform(kTindrelLayerSlots[i]);
  // Noted even when nothing changed, so the interval in frameAt runs from the last computation,
  // not the last visible change.
  lastFrameAt_ = at;
  if (rig == rig_ && next == layers_) return;
  rig_ = rig;
  layers_ = next;
  ++frames_;
  emit frameChanged();
}

QVariantList TindrelPresenceModel::layers() const {
  QVariantList result;
  for (auto slot : kTindrelLayerSlots) {
    QVariantMap layer;
    layer["slot"] = QString::fromUtf8(rawValue(slot).data());
    if (artwork_) {
      const auto& asset = artwork_->assets.at(slot);
      layer["url"] = sanctuaryArtUrl(asset.image);
      layer["anchorX"] = asset.anchor.x;
      layer["anchorY"] = asset.anchor.y;
    }
    result.push_back(layer);
  }
  return result;
}

QVariantList TindrelPresenceModel::layerRotations() const {
  QVariantList result;
  for (const auto& t : layers_) result.push_back(t.rotationDegrees);
  return result;
}

QVariantList TindrelPresenceModel::layerOpacities() const {
  QVariantList result;
  for (const auto& t : layers_) result.push_back(t.opacity);
  return result;
}

}  // namespace ls
