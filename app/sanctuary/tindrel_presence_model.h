#pragma once

// The chief mascot as its views draw it: a presence driver ticked every 0.5 s, and the pose's
// layer transforms recomputed on the window's frames (at most 30 a second) only while a pose
// moves, so a resting or settled mascot costs no redraws. Under reduce motion nothing ticks and
// the plain figure is drawn. One per opening of a page, so the motion starts afresh each time.

#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>
#include <QTimer>

#include "app/sanctuary/focus_creature_art.h"
#include "app/sanctuary/tindrel_layer_rig.h"

namespace ls {

class TindrelPresenceModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY stateChanged FINAL)
  Q_PROPERTY(QString activePose READ activePose NOTIFY stateChanged FINAL)
  Q_PROPERTY(bool breathing READ breathing NOTIFY stateChanged FINAL)
  Q_PROPERTY(bool moving READ moving NOTIFY stateChanged FINAL)
  // Fallen asleep: the page around the mascot lets its own pulse rest too.
  Q_PROPERTY(bool asleep READ asleep NOTIFY stateChanged FINAL)
  Q_PROPERTY(bool hasArtwork READ hasArtwork CONSTANT FINAL)
  // Per slot ("tail", "body", "ear-left", "ear-right", "eyelids"): url, anchorX, anchorY.
  Q_PROPERTY(QVariantList layers READ layers CONSTANT FINAL)
  // Per slot in the same order: rotation and opacity of the current frame.
  Q_PROPERTY(QVariantList layerRotations READ layerRotations NOTIFY frameChanged FINAL)
  Q_PROPERTY(QVariantList layerOpacities READ layerOpacities NOTIFY frameChanged FINAL)
  Q_PROPERTY(double rigOffsetX READ rigOffsetX NOTIFY frameChanged FINAL)
  Q_PROPERTY(double rigOffsetY READ rigOffsetY NOTIFY frameChanged FINAL)
  Q_PROPERTY(double rigRotation READ rigRotation NOTIFY frameChanged FINAL)
  Q_PROPERTY(double rigScaleY READ rigScaleY NOTIFY frameChanged FINAL)

 public:
  using Now = std::function<Timestamp()>;
  // Starts ticking at once unless `autoRun` is false (tests and benchmarks drive it with
  // advanceTo). The artwork defaults to the chief's cached layers.
  TindrelPresenceModel(std::uint64_t seed, Now now, std::optional<TindrelLayerArtwork> artwork, bool autoRun,
                       QObject* parent = nullptr);
  static TindrelPresenceModel* chief(QObject* parent);

  bool reduceMotion() const { return reduceMotion_; }
  void setReduceMotion(bool reduce);
  QString activePose() const { return QString::fromUtf8(rawValue(driver_.activePose()).data()); }
  bool breathing() const;
  bool moving() const { return !reduceMotion_ && driver_.needsFrameUpdates(); }
  bool asleep() const { return !reduceMotion_ && driver_.activePose() == TindrelRigPose::sleep; }
  bool hasArtwork() const { return artwork_.has_value(); }
  QVariantList layers() const;
  QVariantList layerRotations() const;
  QVariantList layerOpacities() const;
  double rigOffsetX() const { return rig_.offsetX; }
  double rigOffsetY() const { return rig_.offsetY; }
  double rigRotation() const { return rig_.rotationDegrees; }
  double rigScaleY() const { return rig_.scaleY; }

  // Starts the ticking of a model made without `autoRun`.
  void start();
  // One tick of the driver at the time, then the frame for that time.
  void advanceTo(Timestamp at);
  // A window frame while `moving`: the pose's transforms for now, unless the last ones are
  // younger than a thirtieth of a second.
  Q_INVOKABLE void frame();
  void frameAt(Timestamp at);
  const TindrelPresenceDriver& driver() const { return driver_; }
  // Frames recomputed so far (a redraw each when the view draws them).
  int frameCount() const { return frames_; }
  bool ticking() const { return tickTimer_.isActive(); }

 signals:
  void stateChanged();
  void frameChanged();

 private:
  void updateFrame(Timestamp at);
  void updateTimers();

  TindrelPresenceDriver driver_;
  Now now_;
  std::optional<TindrelLayerArtwork> artwork_;
  bool autoRun_;
  bool reduceMotion_ = false;
  QTimer tickTimer_;
  std::optional<Timestamp> lastFrameAt_;
  TindrelLayerTransform rig_;
  std::array<TindrelLayerTransform, 5> layers_{};
  int frames_ = 0;
};

}  // namespace ls
